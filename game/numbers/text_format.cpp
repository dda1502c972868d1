// The pattern walker behind TextFormat and the texts of its argument kinds.
#include "game/numbers/text_format.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/numbers/number_text.hpp"

namespace text_format_detail {
namespace {

// Result of ParseFormatCode, consumed by AppendFormatted. A letter of 0 makes AppendFormatted
// return false, and precision -1 keeps "F" (two decimals) distinct from "F0" (none).
struct FormatCode {
    char letter = 0;     // F, N, D, P (upper-cased); 0 for the default text
    int precision = -1;  // digits after the letter, -1 when none were given
};

// "F2" -> {F, 2}; anything that is not a letter followed by digits is the default text.
FormatCode ParseFormatCode(std::string_view s) {
    FormatCode code;
    if (s.empty()) return code;
    char c = s[0];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != 'F' && c != 'N' && c != 'D' && c != 'P') return code;
    // Collected in a local so that every early return leaves the letter at 0: "F2x" and "F100"
    // both give the default text, not a partly read code. The limit of 99 is tested after each
    // digit, so the product cannot overflow.
    int precision = -1;
    for (std::size_t k = 1; k < s.size(); ++k) {
        if (s[k] < '0' || s[k] > '9') return code;
        precision = (precision < 0 ? 0 : precision) * 10 + (s[k] - '0');
        if (precision > 99) return code;
    }
    code.letter = c;
    code.precision = precision;
    return code;
}

void AppendInteger(std::string& out, std::int64_t v) {
    // 24 bytes hold the longest 64-bit text (20 characters, sign included), so to_chars cannot run
    // out of room and its error code is not checked.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}
void AppendInteger(std::string& out, std::uint64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Inserts "," between groups of three digits of the integer part starting at `from`.
void GroupThousands(std::string& out, std::size_t from) {
    if (from < out.size() && out[from] == '-') ++from;
    std::size_t end = from;
    while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
    // Works from right to left, so an insertion never shifts the positions still to be visited:
    // 1234567 becomes 1234,567 and then 1,234,567. The strict comparison keeps "123" from getting
    // a leading comma.
    for (std::size_t k = end; k > from + 3; k -= 3) out.insert(k - 3, 1, ',');
}

// Fixed decimals the way players expect them: the value is first taken to 15 significant
// digits, then rounded half away from zero, so 2.675 gives "2.68" and 0.125 gives "0.13" even
// though their doubles lie a hair off those halves.
void AppendFixed(std::string& out, double v, int precision, bool grouped) {
    if (!std::isfinite(v)) {
        numtext::AppendDouble(out, v);
        return;
    }
    // digits = 0.d1 … d15 × 10^(exp + 1)
    char digits[24];
    int exp = 0;
    int n = 0;
    if (v != 0) {
        char buf[40];
        // One digit before the point and 14 after give the 15 significant digits. The absolute
        // value is formatted because the sign can only be decided after rounding. One byte is held
        // back for the terminator that the scan, strchr and atoi rely on.
        const auto r = fmt::format_to_n(buf, sizeof buf - 1, "{:.14e}", std::fabs(v));
        buf[r.size < sizeof buf ? r.size : sizeof buf - 1] = 0;
        for (const char* c = buf; *c && *c != 'e'; ++c)
            if (*c >= '0' && *c <= '9') digits[n++] = *c;
        exp = std::atoi(std::strchr(buf, 'e') + 1);
    }
    // Round at `keep` significant digits (possibly none, possibly all).
    const int keep = exp + 1 + precision;
    // 2.675 at two decimals keeps 3 of 267500000000000; the next digit is 5, so 267 becomes 268.
    // With keep 0 the first digit alone decides: 0.006 rounds up to 0.01, 0.004 drops to zero. A
    // negative keep means the value is below a tenth of the last decimal, so it never rounds up.
    if (keep < n) {
        const bool up = keep >= 0 && digits[keep] >= '5';
        n = keep < 0 ? 0 : keep;
        if (up) {
            int k = n - 1;
            while (k >= 0 && digits[k] == '9') digits[k--] = '0';
            if (k >= 0) {
                ++digits[k];
            } else {  // 9.99 -> 10.0, or nothing kept -> one unit of the last decimal
                // The nines have already become zeros, so the new 1 goes in front and the exponent
                // grows: 9.995 at two decimals goes from 999 to 000 to 1000 with exp 1, giving
                // "10.00". With nothing kept, the 1 is the only digit.
                std::memmove(digits + 1, digits, std::size_t(n));
                digits[0] = '1';
                ++n;
                ++exp;
            }
        }
        if (n == 0) exp = 0;
    }
    // Positions outside the stored digits read as zero. That supplies the zeros after the point in
    // 0.05 (exp -2, so the first decimal asks for position -1) and pads whatever lies beyond the
    // 15 digits.
    auto digit = [&](int pos) {
        return pos >= 0 && pos < n ? digits[pos] : '0';
    };  // pos: index from the first digit
    const std::size_t from = out.size();
    // A negative value that rounds away entirely loses its sign: -0.001 at two decimals is "0.00".
    bool nonZero = false;
    for (int k = 0; k < n; ++k) nonZero |= digits[k] != '0';
    if (v < 0 && nonZero) out += '-';
    if (exp < 0 || n == 0) {
        out += '0';
    } else {
        for (int k = 0; k <= exp; ++k) out += digit(k);
    }
    if (precision > 0) {
        out += '.';
        for (int k = 1; k <= precision; ++k) out += n == 0 ? '0' : digit(exp + k);
    }
    if (grouped) GroupThousands(out, from);
}

// Numeric formats applied to a value; false when the format does not apply (the caller then
// writes the default text).
bool AppendFormatted(std::string& out, const Arg& a, const FormatCode& code) {
    const bool integral = a.kind == Arg::kSigned || a.kind == Arg::kUnsigned;
    // F, N and P go through double and 15 significant digits, even for integers:
    // 1234567890123456789 with "F0" gives 1234567890123460000. D works on the integer itself and
    // stays exact.
    const double value = a.kind == Arg::kSigned     ? double(a.i)
                         : a.kind == Arg::kUnsigned ? double(a.u)
                         : a.kind == Arg::kFloat    ? double(a.f)
                                                    : a.d;
    const int precision = code.precision;
    switch (code.letter) {
        case 'D': {
            if (!integral) return false;
            const bool negative = a.kind == Arg::kSigned && a.i < 0;
            std::string digits;
            // The magnitude is formed by unsigned subtraction because the lowest 64-bit value has
            // no positive signed counterpart. Padding counts digits without the sign, so -5 with
            // "D3" is "-005".
            if (a.kind == Arg::kSigned)
                AppendInteger(digits, negative ? std::uint64_t(0) - std::uint64_t(a.i) : std::uint64_t(a.i));
            else
                AppendInteger(digits, a.u);
            if (negative) out += '-';
            if (precision > 0 && std::size_t(precision) > digits.size())
                out.append(std::size_t(precision) - digits.size(), '0');
            out += digits;
            return true;
        }
        case 'F':
            AppendFixed(out, value, precision < 0 ? 2 : precision, false);
            return true;
        case 'N':
            AppendFixed(out, value, precision < 0 ? 2 : precision, true);
            return true;
        case 'P':
            // Scaling comes before the rounding to 15 digits, which removes the error of the
            // product: 0.07 * 100 is slightly above 7 as a double but still prints "7.00 %".
            AppendFixed(out, value * 100, precision < 0 ? 2 : precision, true);
            out += " %";
            return true;
        default:
            return false;
    }
}

void AppendArg(std::string& out, const Arg& a, std::string_view format) {
    // These kinds return before the format is looked at, so a format code on them has no effect.
    switch (a.kind) {
        case Arg::kText:
        case Arg::kChar:
            out += a.s;
            return;
        case Arg::kBool:
            out += a.i ? "True" : "False";
            return;
        case Arg::kNumber: {
            char buf[LNumber::kTextCapacity];
            out.append(buf, a.n->WriteText(buf));
            return;
        }
        default:
            break;
    }
    if (!format.empty() && AppendFormatted(out, a, ParseFormatCode(format))) return;
    switch (a.kind) {
        case Arg::kSigned:
            AppendInteger(out, a.i);
            break;
        case Arg::kUnsigned:
            AppendInteger(out, a.u);
            break;
        case Arg::kFloat:
            numtext::AppendFloat(out, a.f);
            break;
        default:
            numtext::AppendDouble(out, a.d);
            break;
    }
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so a two-byte letter takes
// one column of the alignment width.
std::size_t CountCharacters(std::string_view s, std::size_t from) {
    std::size_t n = 0;
    for (std::size_t k = from; k < s.size(); ++k)
        if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) ++n;
    return n;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Expands the pattern in one pass. A malformed placeholder, a stray brace or an index without an
// argument returns the whole pattern unchanged, discarding what was already expanded. Unused
// arguments are ignored.
std::string Format(std::string_view p, const Arg* args, std::size_t count) noexcept {
    try {
        std::string out;
        out.reserve(p.size() + 16 * count);
        const std::size_t n = p.size();
        std::size_t i = 0;
        while (i < n) {
            const char c = p[i];
            if (c == '}') {
                if (i + 1 < n && p[i + 1] == '}') {
                    out += '}';
                    i += 2;
                    continue;
                }
                return std::string(p);
            }
            if (c != '{') {
                out += c;
                ++i;
                continue;
            }
            // Tested before the placeholder syntax, so "{{0}}" comes out as the literal "{0}".
            if (i + 1 < n && p[i + 1] == '{') {
                out += '{';
                i += 2;
                continue;
            }
            // {index[,alignment][:format]}
            ++i;
            if (i >= n || !IsDigit(p[i])) return std::string(p);
            std::size_t index = 0;
            while (i < n && IsDigit(p[i])) {
                index = index * 10 + std::size_t(p[i] - '0');
                // Checked inside the loop so that a long run of digits cannot overflow the index.
                if (index > 1000000) return std::string(p);
                ++i;
            }
            while (i < n && p[i] == ' ') ++i;
            long alignment = 0;
            if (i < n && p[i] == ',') {
                ++i;
                while (i < n && p[i] == ' ') ++i;
                const bool left = i < n && p[i] == '-';
                if (left) ++i;
                if (i >= n || !IsDigit(p[i])) return std::string(p);
                while (i < n && IsDigit(p[i])) {
                    alignment = alignment * 10 + (p[i] - '0');
                    // Bounds both the arithmetic and the amount of padding one placeholder can
                    // request.
                    if (alignment > 100000) return std::string(p);
                    ++i;
                }
                if (left) alignment = -alignment;
                while (i < n && p[i] == ' ') ++i;
            }
            std::string_view format;
            if (i < n && p[i] == ':') {
                // The format runs to the next brace of either kind; an opening one fails the check
                // below, so a format cannot contain braces. Spaces after the colon belong to it,
                // so "{0: F2}" gives the default text.
                const std::size_t start = ++i;
                while (i < n && p[i] != '}' && p[i] != '{') ++i;
                format = p.substr(start, i - start);
            }
            if (i >= n || p[i] != '}') return std::string(p);
            ++i;
            if (index >= count) return std::string(p);
            // Marks where this argument's text begins, so only that text is measured and padded.
            // Positive alignment pads on the left, negative on the right: "ab" with 4 is "  ab",
            // with -4 "ab  ". Longer text is never cut.
            const std::size_t from = out.size();
            AppendArg(out, args[index], format);
            const std::size_t width = std::size_t(alignment < 0 ? -alignment : alignment);
            const std::size_t chars = CountCharacters(out, from);
            if (chars < width) {
                if (alignment > 0)
                    out.insert(from, width - chars, ' ');
                else
                    out.append(width - chars, ' ');
            }
        }
        return out;
    } catch (...) {
        // Copying the pattern can itself run out of memory, and an exception leaving a noexcept
        // function would end the program; the empty string is the last resort.
        try {
            return std::string(p);
        } catch (...) {
            return {};
        }
    }
}

}  // namespace text_format_detail
