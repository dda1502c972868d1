// Reading the raw request target: percent-decoding one path segment, checking that a redeem code is
// sane text, and making untrusted bytes safe to write into a one-line log.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/platform/online_limits.hpp"

namespace server {

// The longest redeem code: as many characters as the game's code field takes.
inline constexpr std::size_t kMaxCodeCharacters = engine::online::kMaxCodeCharacters;
inline constexpr std::size_t kMaxCodeBytes = engine::online::kMaxCodeBytes;

// Decodes "%XX" escapes exactly once; every other byte stays as it is ('+' is a plus in a path).
// A '%' not followed by two hex digits makes the whole segment invalid.
std::optional<std::string> DecodePathSegment(std::string_view raw);

// True for well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// A redeem code is 1 to kMaxCodeCharacters characters of valid UTF-8 without control characters.
bool IsValidCode(std::string_view code);

// Escapes control bytes, backslashes and invalid UTF-8 as \xNN, and the characters some readers
// take for line ends (U+0080..U+009F, U+2028, U+2029) as \uNNNN, and cuts the result to about
// max_bytes, so a hostile path cannot split or forge log lines.
std::string EscapeForLog(std::string_view text, std::size_t max_bytes = 256);

}  // namespace server
