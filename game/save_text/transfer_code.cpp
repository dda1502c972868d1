// Making, reading and showing transfer codes.
#include "game/save_text/transfer_code.hpp"

#include <cstring>

namespace save_text {

// Converts transfer codes between a number, typed text and the grouped display form, with the
// plain 12 symbols as the common form. TransferCodeFromBits fills from the right, five bits per
// symbol, so 33 gives "000000000011" and the top four bits are ignored. ParseTransferCode drops
// separators and upper-cases letters before checking them, and FormatTransferCode only adds
// dashes.
std::string TransferCodeFromBits(std::uint64_t bits) {
    std::string out(kTransferCodeSymbols, '0');
    for (std::size_t i = kTransferCodeSymbols; i-- > 0;) {
        out[i] = kTransferAlphabet[bits & 31u];
        bits >>= 5;
    }
    return out;
}

std::optional<std::string> ParseTransferCode(std::string_view typed) {
    // Separators an input method may give: the ideographic space U+3000 and the full-width dash
    // U+FF0D, besides ASCII space, tab and '-'.
    static constexpr std::string_view kWideSpace = "\xE3\x80\x80", kWideDash = "\xEF\xBC\x8D";
    std::string out;
    for (std::size_t i = 0; i < typed.size();) {
        const std::string_view rest = typed.substr(i);
        if (rest.substr(0, 3) == kWideSpace || rest.substr(0, 3) == kWideDash) {
            i += 3;
            continue;
        }
        char c = typed[i++];
        if (c == ' ' || c == '\t' || c == '-') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // strchr also matches the terminating zero, so a NUL in the input has to be refused
        // explicitly.
        if (c == '\0' || !std::strchr(kTransferAlphabet, c)) return std::nullopt;
        // Checked before the append, so a thirteenth symbol ends the parse at once.
        if (out.size() == kTransferCodeSymbols) return std::nullopt;
        out.push_back(c);
    }
    if (out.size() != kTransferCodeSymbols) return std::nullopt;
    return out;
}

std::string FormatTransferCode(std::string_view plain) {
    if (plain.size() != kTransferCodeSymbols) return std::string(plain);
    std::string out;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Dashes go before symbols 4 and 8, never in front.
        if (i > 0 && i % 4 == 0) out.push_back('-');
        out.push_back(plain[i]);
    }
    return out;
}

}  // namespace save_text
