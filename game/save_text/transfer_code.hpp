// The transfer code that carries a save from one device to another through the game's server:
// 12 symbols from a 32-symbol alphabet (60 bits), shown in groups of four ("K7QM-3FXD-92WP") so
// it is easy to read out and type. The alphabet is the digits and the capital letters without
// I, L, O and U, so no two symbols look alike; a typed I, L, O or U is refused rather than taken
// for 1 or 0, since a guess would spend a failed try on the server anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace save_text {

inline constexpr const char* kTransferAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr std::size_t kTransferCodeSymbols = 12;
inline constexpr int kTransferCodeBits = 60;

// The largest export text a transfer carries. A late-game save exports to about 21 KB (the ten
// files with every facility, galaxy and list filled); this leaves room for several times that,
// far below the 16 MiB an import from a file accepts, so an upload costs the server little.
inline constexpr std::size_t kTransferMaxTextBytes = 256 * 1024;
// The download's answer: the text as a JSON string (each quote and backslash doubled at most)
// with the upload time around it.
inline constexpr std::size_t kTransferMaxAnswerBytes = 2 * kTransferMaxTextBytes + 1024;

// The code for the low 60 bits of `bits`, in its plain form (12 symbols, no dashes).
std::string TransferCodeFromBits(std::uint64_t bits);

// What a player typed, in its plain form: spaces, dashes (also the full-width ones an input
// method gives) and case do not matter. Nothing when anything else is in it, a symbol is not in
// the alphabet, or the count of symbols is not 12.
std::optional<std::string> ParseTransferCode(std::string_view typed);

// "K7QM-3FXD-92WP" for a plain code; anything else comes back unchanged.
std::string FormatTransferCode(std::string_view plain);

}  // namespace save_text
