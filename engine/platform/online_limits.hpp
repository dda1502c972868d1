// What the game and its server agree on: the largest answer, the longest redeem code and the
// header that carries the installation identifier with a redeem. Both sides include this header,
// so the limits cannot drift apart.
#pragma once

#include <cstddef>

namespace engine::online {

// The largest answer body the game takes; the server serves no text file larger than this.
inline constexpr std::size_t kMaxAnswerBytes = 256 * 1024;
// The longest redeem code, in characters (the settings window's code field stops there) and in
// UTF-8 bytes (four per character at most).
inline constexpr std::size_t kMaxCodeCharacters = 64;
inline constexpr std::size_t kMaxCodeBytes = 4 * kMaxCodeCharacters;
// Sent with a redeem: the installation identifier, 1 to 64 of A-Z a-z 0-9 - _.
inline constexpr const char* kInstallationHeader = "X-Galaxy-Installation";
inline constexpr std::size_t kMaxInstallationBytes = 64;

}  // namespace engine::online
