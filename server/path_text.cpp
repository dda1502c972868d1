// Percent-decoding, UTF-8 checks and log escaping for untrusted request text.
#include "server/path_text.hpp"

#include "engine/platform/hex_digit.hpp"

namespace server {
namespace {

using engine::HexValue;

// Length of the UTF-8 sequence starting at text[i], or 0 when it is malformed.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) return 1;
    // min_cp is the smallest code point that needs this many bytes. The check at the end uses it
    // to refuse overlong forms: C0 AF decodes to 0x2F, which is below 0x80.
    std::size_t len;
    unsigned min_cp;
    unsigned cp;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, min_cp = 0x80, cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, min_cp = 0x800, cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, min_cp = 0x10000, cp = b0 & 0x07;
    } else {
        // A continuation byte (80..BF) or F8 and above cannot start a sequence.
        return 0;
    }
    // Must come before the loop, which would otherwise read past the end of a cut-off sequence.
    if (i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min_cp || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// U+0080..U+009F (C1 controls, among them NEL) and U+2028/U+2029: line ends to some readers.
bool IsLineBreakLike(std::string_view seq) {
    // Expects one whole, well-formed sequence, as measured by Utf8SequenceLength; an empty one
    // must not be passed.
    const auto b0 = static_cast<unsigned char>(seq[0]);
    if (seq.size() == 2) return b0 == 0xC2 && static_cast<unsigned char>(seq[1]) < 0xA0;
    return seq.size() == 3 && b0 == 0xE2 && static_cast<unsigned char>(seq[1]) == 0x80 &&
           (static_cast<unsigned char>(seq[2]) == 0xA8 || static_cast<unsigned char>(seq[2]) == 0xA9);
}

}  // namespace

// One pass over the input, never over its own output: "%2541" becomes "%41" and not "A". The
// result may hold any byte, NUL and '/' included, so it still has to be checked as text.
std::optional<std::string> DecodePathSegment(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            out.push_back(raw[i]);
            continue;
        }
        if (i + 2 >= raw.size()) return std::nullopt;
        const int hi = HexValue(raw[i + 1]);
        const int lo = HexValue(raw[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Skips the two digits; the loop's own step skips the '%'.
        i += 2;
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = Utf8SequenceLength(text, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

bool IsValidCode(std::string_view code) {
    // The size test comes before the UTF-8 scan, so an overlong code is refused without being
    // read.
    if (code.empty() || code.size() > kMaxCodeBytes || !IsValidUtf8(code)) return false;
    std::size_t chars = 0;
    for (char c : code) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return false;
        // Counts the bytes that are not continuation bytes, which is one per character because the
        // text is already known to be valid UTF-8.
        if ((b & 0xC0) != 0x80) ++chars;
    }
    return chars <= kMaxCodeCharacters;
}

std::string EscapeForLog(std::string_view text, std::size_t max_bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() < max_bytes ? text.size() : max_bytes);
    for (std::size_t i = 0; i < text.size();) {
        // Tested before each piece, so pieces are not cut in half. The longest piece is 6 bytes,
        // so with a limit of 256 the result can reach 261 bytes plus the three dots.
        if (out.size() >= max_bytes) {
            out += "...";
            break;
        }
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t len = Utf8SequenceLength(text, i);
        // The backslash is escaped too, so a literal "\x0A" sent by a client shows as "\x5Cx0A"
        // and cannot be mistaken for an escaped line feed. A malformed sequence gives up one byte
        // at a time, and reading resumes at the next.
        if (len == 0 || b < 0x20 || b == 0x7F || b == '\\') {
            out += "\\x";
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
            i += 1;
        } else if (len >= 2 && IsLineBreakLike(text.substr(i, len))) {
            // C2 85 gives (2 << 6) | 5 = 0x85. In the three-byte case only the last byte differs,
            // A8 or A9, giving 0x2028 or 0x2029.
            const unsigned cp = len == 2
                                    ? ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu)
                                    : 0x2028u + ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) - 0x28u);
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(cp >> shift) & 0xF]);
            i += len;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

}  // namespace server
