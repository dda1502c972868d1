// Plain-number texts: the coefficient text of LNumber and the default double/float texts.
#include "game/numbers/number_text.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace numtext {
namespace {

// Nearest doubles to the powers of ten the decimal conversion scales by.
constexpr double kPow10[81] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16,
    1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32, 1e33,
    1e34, 1e35, 1e36, 1e37, 1e38, 1e39, 1e40, 1e41, 1e42, 1e43, 1e44, 1e45, 1e46, 1e47, 1e48, 1e49, 1e50,
    1e51, 1e52, 1e53, 1e54, 1e55, 1e56, 1e57, 1e58, 1e59, 1e60, 1e61, 1e62, 1e63, 1e64, 1e65, 1e66, 1e67,
    1e68, 1e69, 1e70, 1e71, 1e72, 1e73, 1e74, 1e75, 1e76, 1e77, 1e78, 1e79, 1e80};
constexpr std::uint64_t kPow10u[20] = {1ull,
                                       10ull,
                                       100ull,
                                       1000ull,
                                       10000ull,
                                       100000ull,
                                       1000000ull,
                                       10000000ull,
                                       100000000ull,
                                       1000000000ull,
                                       10000000000ull,
                                       100000000000ull,
                                       1000000000000ull,
                                       10000000000000ull,
                                       100000000000000ull,
                                       1000000000000000ull,
                                       10000000000000000ull,
                                       100000000000000000ull,
                                       1000000000000000000ull,
                                       10000000000000000000ull};

// "00" … "99": two digits per table read.
constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// v / 10^k for v < 2^50 and 1 <= k <= 18 as a multiply-high by the rounded-up reciprocal
// 2^(64+s) / 10^k, s = floor(log2 10^k): exact for every such v, as v × the reciprocal's excess
// stays below 2^(64+s). A hardware division by a divisor known only at run time costs many times more.
struct Reciprocal {
    std::uint64_t multiplier;
    int shift;
};
constexpr Reciprocal MakeReciprocal(int k) {
    std::uint64_t d = 1;
    for (int i = 0; i < k; ++i) d *= 10;
    int s = 0;
    while ((d >> (s + 1)) != 0) ++s;
    // ceil(2^(64+s) / d) without 128-bit constants: 2^(64+s) = q·d + r computed by long division.
    std::uint64_t q = 0, r = 1;  // r: running remainder of 2^bits / d
    for (int bit = 0; bit < 64 + s; ++bit) {
        // r < d <= 10^18, so r·2 stays within 64 bits.
        r <<= 1;
        q <<= 1;
        if (r >= d) {
            r -= d;
            q |= 1;
        }
    }
    return {q + (r != 0 ? 1 : 0), s};
}
constexpr std::array<Reciprocal, 19> kReciprocals = [] {
    std::array<Reciprocal, 19> a{};  // 10^0 needs no division
    for (int k = 1; k < 19; ++k) a[std::size_t(k)] = MakeReciprocal(k);
    return a;
}();

__extension__ typedef unsigned __int128 Wide;

inline std::uint64_t DivPow10(std::uint64_t v, int k) {
    if (k == 0) return v;
    if (k > 18) return v / kPow10u[k];
    const Reciprocal& r = kReciprocals[std::size_t(k)];
    return std::uint64_t((Wide(v) * r.multiplier) >> 64) >> r.shift;
}

// Up to four digits of v < 10 000 without leading zeros. All four are formed and the leading
// zeros shifted out: the digit count of a displayed number is as random as the
// number, and a branch on it would mostly guess wrong.
inline char* WriteSmall(std::uint32_t v, char* out) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first character is the lowest byte");
    std::uint16_t hi, lo;
    std::memcpy(&hi, kDigitPairs + 2 * (v / 100), 2);
    std::memcpy(&lo, kDigitPairs + 2 * (v % 100), 2);
    const int n = 1 + (v >= 10) + (v >= 100) + (v >= 1000);
    const std::uint32_t four = (std::uint32_t(hi) | std::uint32_t(lo) << 16) >> (8 * (4 - n));
    std::memcpy(out, &four, 4);
    return out + n;
}

double Pow10(int k) {
    return k <= 80 ? kPow10[k] : std::pow(10.0, k);
}

std::size_t WriteSpecial(double x, char* out) {
    const char* text = std::isnan(x) ? "NaN" : (x > 0 ? "Infinity" : "-Infinity");
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return n;
}

// |x| as mant × 10^-power with mant a whole number of (about) 15 digits, the way a runtime
// converts a double to a decimal: scale by a power of ten estimated from the binary exponent,
// then round half to even. Returns false when the value rounds to zero.
bool ToDecimal15(double a, std::uint64_t& mant, int& power) {
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int exp = int((bits >> 52) & 0x7FF) - 1022;
    if (exp < -94) return false;
    constexpr int kMaxScale = 28;
    power = 14 - ((exp * 19728) >> 16);
    double dbl = a;
    if (power >= 0) {
        if (power > kMaxScale) power = kMaxScale;
        dbl *= Pow10(power);
    } else if (power != -1 || dbl >= 1e15) {
        dbl /= Pow10(-power);
    } else {
        power = 0;
    }
    if (dbl < 1e14 && power < kMaxScale) {
        dbl *= 10;
        ++power;
    }
    mant = std::uint64_t(std::nearbyint(dbl));
    return mant != 0;
}

char* WriteUnsigned(std::uint64_t v, char* out) {
    char tmp[20];
    int n = 0;
    do {
        tmp[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) *out++ = tmp[--n];
    return out;
}

// Significant decimal digits (no leading or trailing zeros) and the decimal exponent of the
// first one: 0.00123 -> "123", -3.
struct Digits {
    char d[40];
    int n = 0;
    int exp = 0;
    bool negative = false;
};

// Reads fmt's text of a finite non-zero number, fixed ("0.0001") or exponent ("1.5e+300").
Digits ParseDigits(const char* s, std::size_t len) {
    Digits r;
    char raw[400];
    int nraw = 0, intDigits = 0, e10 = 0;
    bool afterPoint = false;
    std::size_t i = 0;
    if (i < len && s[i] == '-') {
        r.negative = true;
        ++i;
    }
    for (; i < len; ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            if (nraw < int(sizeof raw)) raw[nraw++] = c;
            if (!afterPoint) ++intDigits;
        } else if (c == '.') {
            afterPoint = true;
        } else if (c == 'e' || c == 'E') {
            int sign = 1, v = 0;
            ++i;
            if (i < len && (s[i] == '+' || s[i] == '-')) sign = s[i++] == '-' ? -1 : 1;
            for (; i < len && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
            e10 = sign * v;
            break;
        }
    }
    int lead = 0;
    while (lead < nraw && raw[lead] == '0') ++lead;
    int end = nraw;
    while (end > lead && raw[end - 1] == '0') --end;
    r.exp = intDigits + e10 - 1 - lead;
    for (int k = lead; k < end && r.n < int(sizeof r.d); ++k) r.d[r.n++] = raw[k];
    return r;
}

// General format: fixed-point unless the exponent reaches sciFrom or falls below -4; the
// exponent is written with a sign and at least two digits ("1E+15", "1.5E-05").
std::size_t Layout(const Digits& g, int sciFrom, char* out) {
    char* p = out;
    if (g.negative) *p++ = '-';
    if (g.exp >= sciFrom || g.exp < -4) {
        *p++ = g.d[0];
        if (g.n > 1) {
            *p++ = '.';
            for (int k = 1; k < g.n; ++k) *p++ = g.d[k];
        }
        *p++ = 'E';
        *p++ = g.exp < 0 ? '-' : '+';
        const int e = g.exp < 0 ? -g.exp : g.exp;
        if (e < 10) *p++ = '0';
        p = WriteUnsigned(std::uint64_t(e), p);
    } else if (g.exp >= 0) {
        for (int k = 0; k <= g.exp; ++k) *p++ = k < g.n ? g.d[k] : '0';
        if (g.n > g.exp + 1) {
            *p++ = '.';
            for (int k = g.exp + 1; k < g.n; ++k) *p++ = g.d[k];
        }
    } else {
        *p++ = '0';
        *p++ = '.';
        for (int k = -1; k > g.exp; --k) *p++ = '0';
        for (int k = 0; k < g.n; ++k) *p++ = g.d[k];
    }
    return std::size_t(p - out);
}

template <class T>
std::size_t WriteShortest(T v, int sciFrom, char* out) {
    if (!std::isfinite(v)) return WriteSpecial(double(v), out);
    if (v == 0) {
        out[0] = '0';
        return 1;
    }
    char buf[64];
    const auto r = fmt::format_to_n(buf, sizeof buf, "{}", v);
    const Digits g = ParseDigits(buf, r.size < sizeof buf ? r.size : sizeof buf);
    return Layout(g, g.n > sciFrom ? g.n : sciFrom, out);
}

}  // namespace

std::size_t WriteCoefficient(double x, char* out) {
    if (!std::isfinite(x)) return WriteSpecial(x, out);
    char* p = out;
    if (x < 0) *p++ = '-';
    std::uint64_t mant = 0;
    int power = 0;
    if (!ToDecimal15(std::fabs(x), mant, power)) {
        *p++ = '0';
        return std::size_t(p - out);
    }
    if (power < 0) {  // 10^15 and more: whole, the digits followed by zeros
        p = WriteUnsigned(mant, p);
        for (int k = 0; k < -power; ++k) *p++ = '0';
        return std::size_t(p - out);
    }
    // The value times 10 000, truncated: the whole part and the four decimals in one number.
    // mant is below 2^50 (at most 10^15), so mant × 10^4 fits 64 bits.
    std::uint64_t scaled;
    if (power >= 4)
        scaled = power - 4 < 20 ? DivPow10(mant, power - 4) : 0;
    else
        scaled = mant * kPow10u[4 - power];
    const std::uint64_t whole = scaled / 10000;
    const std::uint32_t frac4 = std::uint32_t(scaled % 10000);
    p = whole < 10000 ? WriteSmall(std::uint32_t(whole), p) : WriteUnsigned(whole, p);
    if (frac4 != 0) {
        *p = '.';
        std::memcpy(p + 1, kDigitPairs + 2 * (frac4 / 100), 2);
        std::memcpy(p + 3, kDigitPairs + 2 * (frac4 % 100), 2);
        // Trailing zeros dropped: all four digits are written, the length says how many count.
        p += frac4 % 1000 == 0 ? 2 : frac4 % 100 == 0 ? 3 : frac4 % 10 == 0 ? 4 : 5;
    }
    return std::size_t(p - out);
}

float ReadFloat(std::string_view text) {
    if (text == "NaN") return std::numeric_limits<float>::quiet_NaN();
    if (text == "Infinity") return std::numeric_limits<float>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<float>::infinity();
    bool negative = false, afterPoint = false;
    std::uint64_t whole = 0;
    int digits = 0, decimals = 0;
    double wide = 0;  // for texts too long for an exact integer (coefficients out of range)
    for (const char c : text) {
        if (c == '-') {
            negative = true;
        } else if (c == '.') {
            afterPoint = true;
        } else if (c >= '0' && c <= '9') {
            if (digits < 18) whole = whole * 10 + std::uint64_t(c - '0');
            wide = wide * 10 + (c - '0');
            ++digits;
            if (afterPoint) ++decimals;
        }
    }
    // For the texts of coefficients in range (at most eight digits) the integer is exact and the
    // quotient lies far closer to the text's value than to any float rounding boundary, so
    // converting it to float gives the nearest float.
    double v = digits <= 18 ? double(whole) : wide;
    if (decimals > 0) v /= kPow10[decimals];
    return float(negative ? -v : v);
}

std::size_t WriteFloatG7(float v, char* out) {
    if (!std::isfinite(v)) return WriteSpecial(double(v), out);
    if (v == 0) {
        out[0] = '0';
        return 1;
    }
    char buf[64];
    const auto r = fmt::format_to_n(buf, sizeof buf, "{:.6e}", double(v));
    const Digits g = ParseDigits(buf, r.size < sizeof buf ? r.size : sizeof buf);
    return Layout(g, 7, out);
}

std::size_t WriteDouble(double v, char* out) {
    return WriteShortest(v, 15, out);
}
std::size_t WriteFloat(float v, char* out) {
    return WriteShortest(v, 7, out);
}

void AppendDouble(std::string& out, double v) {
    char buf[kMaxText];
    out.append(buf, WriteDouble(v, buf));
}
void AppendFloat(std::string& out, float v) {
    char buf[kMaxText];
    out.append(buf, WriteFloat(v, buf));
}

}  // namespace numtext
