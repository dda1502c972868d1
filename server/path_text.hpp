// Reading the raw request target: percent-decoding one path segment, checking that a redeem code is
// sane text, and making untrusted bytes safe to write into a one-line log.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace server {

inline constexpr std::size_t kMaxCodeBytes = 256;  // longest redeem code accepted, in UTF-8 bytes

// Decodes "%XX" escapes exactly once; every other byte stays as it is ('+' is a plus in a path).
// A '%' not followed by two hex digits makes the whole segment invalid.
std::optional<std::string> DecodePathSegment(std::string_view raw);

// True for well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// A redeem code is 1 to kMaxCodeBytes bytes of valid UTF-8 without control characters.
bool IsValidCode(std::string_view code);

// Escapes control bytes, backslashes and invalid UTF-8 as \xNN and cuts the result to about
// max_bytes, so a hostile path cannot split or forge log lines.
std::string EscapeForLog(std::string_view text, std::size_t max_bytes = 256);

}  // namespace server
