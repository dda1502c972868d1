// LNumber speed on one fixed set of operands, read from bench/data/lnumber_operands.bin (50 000
// pairs log-uniform over 1e-3 … 1e300, "wide", and 50 000 pairs within a factor of 1000 of each
// other, "near", as in stock += income). Too many pairs for the caches to hold the operands and the
// results, and too random for the branch predictor to learn them.
//
// Each operation runs over all pairs of a distribution, the implementations taking turns in every
// round, and the table shows the median round in M ops/s for:
//   double    plain doubles (what the hardware does without a wide range)
//   reference a minimal type of the same design (coefficient × 10000^magnitude) written below
//   frozen    LNumber's code as it was before the current tuning, kept here
//   LNumber   the game's type
// The results are kept (written to an array or folded into a checksum, printed at the end) so
// that nothing can be optimised away; "allocs" counts heap allocations of LNumber per operation.
//
// Usage: lnumber_bench [--rounds N] [--operands FILE]
//        lnumber_bench --generate FILE   (writes the operand file; done once, the file is in the repo)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "game/numbers/lnumber.hpp"
#include "game/numbers/number_text.hpp"

#include "counting_allocator.hpp"

namespace {

// ---- operand file ------------------------------------------------------------------------------
// "GIOPND1\n", then the pair count of each distribution as two little-endian uint32, then the wide
// pairs and the near pairs as little-endian IEEE doubles a0 b0 a1 b1 ….
constexpr char kMagic[8] = {'G', 'I', 'O', 'P', 'N', 'D', '1', '\n'};
// Sets the size of a newly generated file only; Read takes its counts from the file header, so a
// file with other counts still loads.
constexpr std::uint32_t kPairs = 50000;

// Parallel arrays: a[k] and b[k] are the two operands of pair k, so both must keep the same
// length.
struct Pairs {
    std::vector<double> a, b;
};

// Draws the exponent uniformly rather than the value, so each decade is equally likely. For 1e-3
// to 1e300 the exponent runs from -3 to 300; a uniform draw of the value itself would land almost
// entirely in the top few decades. Both bounds must be positive for log10.
double LogUniform(std::mt19937_64& g, double lo, double hi) {
    std::uniform_real_distribution<double> d(std::log10(lo), std::log10(hi));
    return std::pow(10.0, d(g));
}

// Builds both distributions in one flat vector, wide pairs first, a and b interleaved, which is
// the order Read expects. The fixed seed repeats the engine's sequence, but the standard leaves
// the algorithm of uniform_real_distribution open, so another standard library may produce
// different operands.
int Generate(const char* file) {
    std::mt19937_64 g(20261224);
    std::vector<double> out;
    for (int near = 0; near < 2; ++near) {
        for (std::uint32_t k = 0; k < kPairs; ++k) {
            const double a = LogUniform(g, 1e-3, 1e300);
            // A near b is a times a factor between 1e-3 and 1e3. With a up to 1e300 the product
            // stays around 1e303 at most, which a double still holds.
            const double b = near ? a * LogUniform(g, 1e-3, 1e3) : LogUniform(g, 1e-3, 1e300);
            out.push_back(a);
            out.push_back(b);
        }
    }
    std::ofstream f(file, std::ios::binary);
    const std::uint32_t counts[2] = {kPairs, kPairs};
    f.write(kMagic, sizeof kMagic);
    f.write(reinterpret_cast<const char*>(counts), sizeof counts);
    f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size() * sizeof(double)));
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", file);
        return 1;
    }
    std::printf("wrote %u + %u pairs to %s\n", kPairs, kPairs, file);
    return 0;
}

// Appends to wide and near, so both should come in empty. A short file or a wrong magic returns
// false, and wide may already be filled when the near part turns out to be short; main then stops
// without using either.
bool Read(const char* file, Pairs& wide, Pairs& near) {
    std::ifstream f(file, std::ios::binary);
    char magic[8];
    std::uint32_t counts[2];
    // The order of the conditions matters: magic is compared only once its 8 bytes have been read,
    // and the counts are read from the position just after it.
    if (!f.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 ||
        !f.read(reinterpret_cast<char*>(counts), sizeof counts))
        return false;
    for (int d = 0; d < 2; ++d) {
        Pairs& p = d ? near : wide;
        std::vector<double> v(std::size_t(counts[d]) * 2);
        if (!f.read(reinterpret_cast<char*>(v.data()), std::streamsize(v.size() * sizeof(double))))
            return false;
        for (std::size_t k = 0; k < v.size(); k += 2) {
            p.a.push_back(v[k]);
            p.b.push_back(v[k + 1]);
        }
    }
    return true;
}

// ---- the reference type ------------------------------------------------------------------------
// The same representation written plainly: normalise by loops, align through a power table,
// compare sign, then magnitude, then coefficient; text by integer truncation and a name table.
struct Ref {
    // After RefNorm either c and m are both zero or 1 <= |c| < 10000, which gives each value one
    // representation; RefCompare depends on that when it decides by magnitude first.
    double c = 0;
    int m = 0;
};

constexpr double kRefPow[16] = {1e0,  1e4,  1e8,  1e12, 1e16, 1e20, 1e24, 1e28,
                                1e32, 1e36, 1e40, 1e44, 1e48, 1e52, 1e56, 1e60};

inline Ref RefNorm(double c, std::int64_t m) {
    if (c == 0 || !std::isfinite(c)) return {};
    while (std::fabs(c) >= 1e4) {
        c /= 1e4;
        ++m;
    }
    while (std::fabs(c) < 1) {
        c *= 1e4;
        --m;
    }
    // m is 64 bits wide so that sums and differences of two int magnitudes cannot overflow on the
    // way in; beyond the int range the magnitude saturates and the coefficient is kept.
    if (m > std::numeric_limits<int>::max()) m = std::numeric_limits<int>::max();
    if (m < std::numeric_limits<int>::min()) m = std::numeric_limits<int>::min();
    return {c, int(m)};
}
inline Ref RefOf(double v) {
    return RefNorm(v, 0);
}
// After the swap a has the larger magnitude, so d is never negative and b is scaled down to a's
// magnitude. 5 with m = 1 plus 2500 with m = 0 gives 5 + 0.25 = 5.25 with m = 1, that is 52500.
// From d = 16 on b is dropped, which also keeps the index inside kRefPow.
inline Ref RefAdd(Ref a, Ref b) {
    if (a.m < b.m) std::swap(a, b);
    const std::int64_t d = std::int64_t(a.m) - b.m;
    return RefNorm(d < 16 ? a.c + b.c / kRefPow[d] : a.c, a.m);
}
inline Ref RefSub(Ref a, Ref b) {
    b.c = -b.c;
    return RefAdd(a, b);
}
// Two normalised coefficients multiply to less than 1e8, so RefNorm has at most one step to take.
inline Ref RefMul(Ref a, Ref b) {
    return RefNorm(a.c * b.c, std::int64_t(a.m) + b.m);
}
// The quotient of two normalised coefficients lies between 1e-4 and 1e4, so one upward step is
// enough. A zero divisor gives infinity or NaN, which RefNorm turns into zero.
inline Ref RefDiv(Ref a, Ref b) {
    return RefNorm(a.c / b.c, std::int64_t(a.m) - b.m);
}
inline int RefCompare(Ref a, Ref b) {
    const int sa = (a.c > 0) - (a.c < 0), sb = (b.c > 0) - (b.c < 0);
    if (sa != sb) return sa < sb ? -1 : 1;
    // With equal signs the larger magnitude wins for positive numbers and loses for negative ones.
    // For -5 with m = 0 against -5 with m = 1, a.m < b.m is true and sa > 0 is false, so the
    // result is 1: -5 is above -50000.
    if (a.m != b.m) return (a.m < b.m) == (sa > 0) ? -1 : 1;
    return (a.c > b.c) - (a.c < b.c);
}

// Names are stored at their own magnitude. Index 0 stays empty, and index 1001 serves every
// magnitude above 1000.
struct RefNames {
    std::string names[1002];
    RefNames() {
        for (int m = 1; m <= 1001; ++m) names[m] = std::string(LNumber::GetLargeNumberName(m));
    }
};
// Built on the first call; main makes that call before timing so that the first text pass does not
// pay for it.
const RefNames& RefNameTable() {
    static const RefNames t;
    return t;
}

// Writes no terminating zero and returns the length, so the caller must supply a buffer large
// enough for sign, digits and name.
inline std::size_t RefText(Ref x, char* buf) {
    char* p = buf;
    double c = x.c;
    if (c < 0) {
        *p++ = '-';
        c = -c;
    }
    // Scaling by 10000 and truncating keeps four decimals in one integer: 12.3456789 gives 123456,
    // then whole = 12 and frac = 3456.
    const std::uint64_t v = std::uint64_t(c * 10000.0);
    const std::uint64_t whole = v / 10000;
    std::uint64_t frac = v % 10000;
    char tmp[20];
    int n = 0;
    // Digits come out lowest first, so they are collected in tmp and copied back in reverse. The
    // do loop runs at least once, which is what prints a 0 for zero.
    std::uint64_t w = whole;
    do {
        tmp[n++] = char('0' + w % 10);
        w /= 10;
    } while (w);
    while (n) *p++ = tmp[--n];
    if (frac) {
        *p++ = '.';
        int digits = 4;
        // Drops trailing zeros while digits keeps count of the places left: 500 becomes 5 with
        // digits = 2, and the loop below then writes 05, zero included. A frac of 0 would never
        // leave this loop, hence the test around it.
        while (frac % 10 == 0) {
            frac /= 10;
            --digits;
        }
        for (int k = digits - 1; k >= 0; --k) {
            p[k] = char('0' + frac % 10);
            frac /= 10;
        }
        p += digits;
    }
    if (x.m > 0) {
        const std::string& name = RefNameTable().names[x.m > 1000 ? 1001 : x.m];
        *p++ = ' ';
        std::memcpy(p, name.data(), name.size());
        p += name.size();
    }
    return std::size_t(p - buf);
}

// ---- frozen LNumber code -----------------------------------------------------------------------
// LNumber's code as it stood before the current tuning, for a same-run comparison.
namespace frozen {

constexpr double kPowers[16] = {1e0,  1e4,  1e8,  1e12, 1e16, 1e20, 1e24, 1e28,
                                1e32, 1e36, 1e40, 1e44, 1e48, 1e52, 1e56, 1e60};

// Stands in for a coefficient scaled by a power beyond the table. CompareTo needs just the sign
// and a size no ordinary coefficient reaches, and zero stays zero.
inline double Huge(double c) {
    if (c > 0) return std::numeric_limits<double>::max();
    if (c < 0) return -std::numeric_limits<double>::max();
    return 0;
}

// Settles opposite signs first, then scales the coefficient of the larger magnitude up to the
// smaller one and compares plain doubles. 2 with magnitude 1 against 3000 with magnitude 0
// compares 20000 with 3000 and returns 1.
inline int CompareTo(const LNumber& a, const LNumber& b) {
    double c1 = a.coefficient, c2 = b.coefficient;
    if (c2 <= 0 && c1 > 0) return 1;
    if (c2 >= 0 && c1 < 0) return -1;
    const std::int64_t d = std::int64_t(a.magnitude) - b.magnitude;
    if (d > 0) {
        c1 = d < 16 ? c1 * kPowers[d] : Huge(c1);
    } else if (d < 0) {
        c2 = -d < 16 ? c2 * kPowers[-d] : Huge(c2);
    }
    if (c2 < c1) return 1;
    if (c1 < c2) return -1;
    return 0;
}

// Arithmetic as it stood, on the same (coefficient, magnitude) pair.
inline void Fix(double& c, std::int64_t& m) {
    // Zero would never reach 10000 in the first loop. That loop first overshoots and the second
    // comes back, so even a coefficient in range makes the trip: 5 with m = 0 goes to 50000 with m
    // = -1 and returns. Each step may round, so skipping it for such values could change the last
    // bit, which SameAsFrozen compares.
    if (c == 0) return;
    while (std::fabs(c) < 10000) {
        --m;
        c *= 10000;
    }
    while (std::fabs(c) >= 10000) {
        ++m;
        c /= 10000;
    }
}
inline int Clamp(std::int64_t m) {
    if (m > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (m < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return int(m);
}
// Filters out zero and non-finite coefficients before Fix, whose second loop would not end on
// infinity. Such results, a division by zero among them, come back as a default-constructed
// LNumber.
inline LNumber Make(double c, std::int64_t m) {
    LNumber r;
    if (c == 0 || !std::isfinite(c)) return r;
    Fix(c, m);
    r.coefficient = c;
    r.magnitude = Clamp(m);
    return r;
}
inline LNumber Add(const LNumber& a, const LNumber& b) {
    if (a.magnitude == b.magnitude) return Make(a.coefficient + b.coefficient, a.magnitude);
    const bool aLarger = a.magnitude > b.magnitude;
    const LNumber& big = aLarger ? a : b;
    const LNumber& small = aLarger ? b : a;
    const std::int64_t d = std::int64_t(big.magnitude) - small.magnitude;
    double c = big.coefficient;
    if (d < 16) c += small.coefficient / kPowers[d];
    return Make(c, big.magnitude);
}
// Rounds c to a grid of 15 significant digits of scale, not of c itself. For 5.3 - 5.2 the
// difference is 0.09999999999999964 and the scale 5.3, so inv is 1e14, q rounds to 1e13 and the
// result is 0.1.
inline double RoundBelowPrecision(double c, double scale) {
    if (c == 0 || !std::isfinite(scale)) return c;
    double inv;
    if (scale >= 1 && scale < 10000) {
        inv = scale < 10 ? 1e14 : scale < 100 ? 1e13 : scale < 1000 ? 1e12 : 1e11;
    } else {
        // The general form of the table above: a scale of 20000 has the decade 4 and gives 1e10.
        // For extreme scales the power overflows or vanishes, and c is then returned unrounded.
        inv = std::pow(10.0, 14 - std::floor(std::log10(scale)));
        if (!std::isfinite(inv) || inv == 0) return c;
    }
    const double q = c * inv;
    // Near 2^52, about 4.5036e15, doubles have no fraction left to round. The negated comparison
    // also sends a NaN out here.
    if (!(std::fabs(q) < 4.5e15)) return c;
    return std::nearbyint(q) / inv;
}
// Brings both operands to the larger magnitude, replacing the smaller one by 0 when it lies 16 or
// more magnitudes below.
inline LNumber Sub(const LNumber& a, const LNumber& b) {
    double x, y;
    int m;
    if (a.magnitude == b.magnitude) {
        x = a.coefficient;
        y = b.coefficient;
        m = a.magnitude;
    } else if (a.magnitude > b.magnitude) {
        const std::int64_t d = std::int64_t(a.magnitude) - b.magnitude;
        x = a.coefficient;
        y = d < 16 ? b.coefficient / kPowers[d] : 0;
        m = a.magnitude;
    } else {
        const std::int64_t d = std::int64_t(b.magnitude) - a.magnitude;
        x = d < 16 ? a.coefficient / kPowers[d] : 0;
        y = b.coefficient;
        m = b.magnitude;
    }
    // The scale is the larger operand, because when nearly equal values cancel, the operands'
    // rounding errors move into the leading digits of the difference; scaling by the difference
    // would keep them.
    return Make(RoundBelowPrecision(x - y, std::fmax(std::fabs(x), std::fabs(y))), m);
}
inline LNumber Mul(const LNumber& a, const LNumber& b) {
    return Make(a.coefficient * b.coefficient, std::int64_t(a.magnitude) + b.magnitude);
}
inline LNumber Div(const LNumber& a, const LNumber& b) {
    return Make(a.coefficient / b.coefficient, std::int64_t(a.magnitude) - b.magnitude);
}

constexpr double kPow10[81] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16,
    1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32, 1e33,
    1e34, 1e35, 1e36, 1e37, 1e38, 1e39, 1e40, 1e41, 1e42, 1e43, 1e44, 1e45, 1e46, 1e47, 1e48, 1e49, 1e50,
    1e51, 1e52, 1e53, 1e54, 1e55, 1e56, 1e57, 1e58, 1e59, 1e60, 1e61, 1e62, 1e63, 1e64, 1e65, 1e66, 1e67,
    1e68, 1e69, 1e70, 1e71, 1e72, 1e73, 1e74, 1e75, 1e76, 1e77, 1e78, 1e79, 1e80};
// 10^19 is the largest power of ten that fits in 64 bits, which is why users of this table test
// their index against 20.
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

// Needs k >= 0. ToDecimal15 asks for at most 28 when scaling up, but for huge doubles it divides
// by powers up to about 10^294, past the table.
inline double Pow10(int k) {
    return k <= 80 ? kPow10[k] : std::pow(10.0, k);
}

// Finds mant and power with a close to mant / 10^power, mant having about 15 digits. For 1234.5,
// exp is 11, the estimated decade 3 and power 11, so mant is 123450000000000. Expects a
// non-negative finite value; false means that it is to be printed as zero.
inline bool ToDecimal15(double a, std::uint64_t& mant, int& power) {
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    // With this bias a normal a lies in [2^(exp-1), 2^exp). Zero and subnormals have exponent bits
    // of 0 and so leave at the next test.
    const int exp = int((bits >> 52) & 0x7FF) - 1022;
    if (exp < -94) return false;
    constexpr int kMaxScale = 28;
    // 19728 / 65536 approximates log10(2), so the shift turns the binary exponent into a decimal
    // one without calling log10. The estimate can be one too high, which is corrected below.
    power = 14 - ((exp * 19728) >> 16);
    double dbl = a;
    if (power >= 0) {
        if (power > kMaxScale) power = kMaxScale;
        dbl *= Pow10(power);
    } else if (power != -1 || dbl >= 1e15) {
        // The exception for power -1 is a value below 1e15: its integer part already has 15
        // digits, so it is left undivided with power 0.
        dbl /= Pow10(-power);
    } else {
        power = 0;
    }
    // Repairs an estimate that left 14 digits: 9 has exp 4, an estimated decade of 1 and power 13,
    // giving 9e13, which becomes 9e14 with power 14.
    if (dbl < 1e14 && power < kMaxScale) {
        dbl *= 10;
        ++power;
    }
    mant = std::uint64_t(std::nearbyint(dbl));
    return mant != 0;
}

inline char* WriteUnsigned(std::uint64_t v, char* out) {
    char tmp[20];
    int n = 0;
    do {
        tmp[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) *out++ = tmp[--n];
    return out;
}

inline std::size_t WriteCoefficient(double x, char* out) {
    // ToDecimal15 reads the exponent bits as those of a finite number, so infinities and NaN must
    // not reach it.
    if (!std::isfinite(x)) return numtext::WriteCoefficient(x, out);
    char* p = out;
    if (x < 0) *p++ = '-';
    std::uint64_t mant = 0;
    int power = 0;
    if (!ToDecimal15(std::fabs(x), mant, power)) {
        *p++ = '0';
        return std::size_t(p - out);
    }
    // The value has more than 15 integer digits: 1.5e16 gives mant 150000000000000 with power -2,
    // and two zeros follow the digits.
    if (power < 0) {
        p = WriteUnsigned(mant, p);
        for (int k = 0; k < -power; ++k) *p++ = '0';
        return std::size_t(p - out);
    }
    std::uint64_t whole = 0, rest = mant;
    // From power 20 on the divisor would not fit in 64 bits, and mant is far below it anyway, so
    // whole stays 0 and rest is all of mant.
    if (power < 20) {
        whole = mant / kPow10u[power];
        rest = mant % kPow10u[power];
    }
    std::uint64_t frac4;
    // Cuts the fraction to four decimals without rounding again. For 1234.5, whole is 1234, rest
    // is 50000000000 and power 11, so rest / 10^7 gives 5000, printed as .5.
    if (power >= 4)
        frac4 = power - 4 < 20 ? rest / kPow10u[power - 4] : 0;
    else
        frac4 = rest * kPow10u[4 - power];
    p = WriteUnsigned(whole, p);
    if (frac4 != 0) {
        *p++ = '.';
        char f[4];
        for (int k = 3; k >= 0; --k) {
            f[k] = char('0' + frac4 % 10);
            frac4 /= 10;
        }
        int n = 4;
        while (f[n - 1] == '0') --n;
        std::memcpy(p, f, std::size_t(n));
        p += n;
    }
    return std::size_t(p - out);
}

const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v(1001);
        for (int m = 1; m <= 1000; ++m) v[std::size_t(m)] = std::string(LNumber::GetLargeNumberName(m));
        return v;
    }();
    return names;
}

inline std::string_view Name(int base) {
    if (base < 1) return {};
    if (base > 1000) return "Humongous!";
    return Names()[std::size_t(base)];
}

// Returns the length and adds no terminating zero. The name index is the magnitude, and the buffer
// must hold LNumber::kTextCapacity characters as the callers provide.
inline std::size_t WriteText(const LNumber& x, char* buf) {
    if (x.magnitude == 0) return WriteCoefficient(x.coefficient, buf);
    if (x.magnitude > 0) {
        std::size_t n = WriteCoefficient(x.coefficient, buf);
        buf[n++] = ' ';
        const std::string_view name = Name(x.magnitude);
        std::memcpy(buf + n, name.data(), name.size());
        return n + name.size();
    }
    // Negative magnitudes run LNumber's present code, so for them the frozen and LNumber columns
    // time the same writer and the text check in SameAsFrozen compares it with itself.
    return x.WriteText(buf);  // below one: unchanged code path
}

}  // namespace frozen

// ---- timing ------------------------------------------------------------------------------------

std::uint64_t Bits(double d) {
    // Copying the bits lets checksums and comparisons see the last bit of a result and tell 0 from
    // -0, which == would not.
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// The same operands in three representations, index k being the same pair in each, with one result
// array per representation and cmp shared by the comparison rows.
struct Data {
    const char* label;
    std::vector<double> a, b, out;
    std::vector<Ref> ra, rb, rout;
    std::vector<LNumber> xa, xb, xout;
    std::vector<int> cmp;
};

Data Prepare(const char* label, const Pairs& p) {
    Data d;
    d.label = label;
    d.a = p.a;
    d.b = p.b;
    const std::size_t n = p.a.size();
    // Results are sized here, so the passes assign into existing elements and do not grow a vector
    // inside the timed region.
    d.out.resize(n);
    d.rout.resize(n);
    d.xout.resize(n);
    d.cmp.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        d.ra.push_back(RefOf(p.a[k]));
        d.rb.push_back(RefOf(p.b[k]));
        d.xa.emplace_back(p.a[k]);
        d.xb.emplace_back(p.b[k]);
    }
    return d;
}

std::uint64_t g_checksum = 0;

// One implementation of one operation: a pass over every pair, returning a checksum of its results.
struct Variant {
    // Must match one of the column names in main exactly; a median under another name would not be
    // shown.
    const char* column;
    // The indirect call happens once per pass, not per pair; the per-pair function is a template
    // argument inside the pass.
    std::function<std::uint64_t(Data&)> pass;
    bool countAllocs = false;
};

struct Row {
    const char* op;
    std::vector<Variant> variants;
};

template <class F>
std::uint64_t Numbers(Data& d, F f) {
    const std::size_t n = d.xa.size();
    for (std::size_t k = 0; k < n; ++k) d.xout[k] = f(d.xa[k], d.xb[k]);
    std::uint64_t s = 0;
    // Folding the results is part of the timed pass for each implementation. A negative magnitude
    // converts to unsigned modulo 2^64, which is well defined.
    for (const LNumber& r : d.xout) s = s * 31 + Bits(r.coefficient) + std::uint64_t(r.magnitude);
    return s;
}
template <class F>
std::uint64_t Refs(Data& d, F f) {
    const std::size_t n = d.ra.size();
    for (std::size_t k = 0; k < n; ++k) d.rout[k] = f(d.ra[k], d.rb[k]);
    std::uint64_t s = 0;
    for (const Ref& r : d.rout) s = s * 31 + Bits(r.c) + std::uint64_t(r.m);
    return s;
}
template <class F>
std::uint64_t Doubles(Data& d, F f) {
    const std::size_t n = d.a.size();
    for (std::size_t k = 0; k < n; ++k) d.out[k] = f(d.a[k], d.b[k]);
    std::uint64_t s = 0;
    for (double r : d.out) s = s * 31 + Bits(r);
    return s;
}
template <class T, class F>
std::uint64_t Compares(Data& d, const std::vector<T>& a, const std::vector<T>& b, F f) {
    const std::size_t n = a.size();
    for (std::size_t k = 0; k < n; ++k) d.cmp[k] = f(a[k], b[k]);
    std::uint64_t s = 0;
    // Adding 1 maps -1, 0 and 1 to 0, 1 and 2, so each result acts as a base-3 digit and swapped
    // results change the sum.
    for (int r : d.cmp) s = s * 3 + std::uint64_t(r + 1);
    return s;
}
template <class T, class F>
std::uint64_t Texts(const std::vector<T>& a, F f) {
    // One buffer is reused for each text of the pass, so f must stay within kTextCapacity and must
    // return at least 1, since the last character is read at len - 1.
    char buf[LNumber::kTextCapacity];
    std::uint64_t s = 0;
    for (const T& x : a) {
        const std::size_t len = f(x, buf);
        s = s * 31 + len + std::uint8_t(buf[0]) + std::uint8_t(buf[len - 1]);
    }
    return s;
}

// Variants run in the order listed here. To add an operation, push a row whose passes return a
// checksum; a column without a variant is printed as a dash.
std::vector<Row> Rows() {
    std::vector<Row> rows;
    rows.push_back(
        {"add",
         {{"double", [](Data& d) { return Doubles(d, [](double a, double b) { return a + b; }); }},
          {"reference", [](Data& d) { return Refs(d, RefAdd); }},
          {"frozen", [](Data& d) { return Numbers(d, frozen::Add); }},
          {"LNumber",
           [](Data& d) { return Numbers(d, [](const LNumber& a, const LNumber& b) { return a + b; }); },
           true}}});
    rows.push_back(
        {"sub",
         {{"double", [](Data& d) { return Doubles(d, [](double a, double b) { return a - b; }); }},
          {"reference", [](Data& d) { return Refs(d, RefSub); }},
          {"frozen", [](Data& d) { return Numbers(d, frozen::Sub); }},
          {"LNumber",
           [](Data& d) { return Numbers(d, [](const LNumber& a, const LNumber& b) { return a - b; }); },
           true}}});
    rows.push_back(
        {"mul",
         {{"double", [](Data& d) { return Doubles(d, [](double a, double b) { return a * b; }); }},
          {"reference", [](Data& d) { return Refs(d, RefMul); }},
          {"frozen", [](Data& d) { return Numbers(d, frozen::Mul); }},
          {"LNumber",
           [](Data& d) { return Numbers(d, [](const LNumber& a, const LNumber& b) { return a * b; }); },
           true}}});
    rows.push_back(
        {"div",
         {{"double", [](Data& d) { return Doubles(d, [](double a, double b) { return a / b; }); }},
          {"reference", [](Data& d) { return Refs(d, RefDiv); }},
          {"frozen", [](Data& d) { return Numbers(d, frozen::Div); }},
          {"LNumber",
           [](Data& d) { return Numbers(d, [](const LNumber& a, const LNumber& b) { return a / b; }); },
           true}}});
    rows.push_back({"compare",
                    {{"double",
                      [](Data& d) {
                          return Compares(d, d.a, d.b, [](double a, double b) { return (a > b) - (a < b); });
                      }},
                     {"reference", [](Data& d) { return Compares(d, d.ra, d.rb, RefCompare); }},
                     {"frozen", [](Data& d) { return Compares(d, d.xa, d.xb, frozen::CompareTo); }},
                     {"LNumber",
                      [](Data& d) {
                          return Compares(d, d.xa, d.xb,
                                          [](const LNumber& a, const LNumber& b) { return a.CompareTo(b); });
                      },
                      true}}});
    rows.push_back(
        {"less",
         {{"double",
           [](Data& d) { return Compares(d, d.a, d.b, [](double a, double b) { return int(a < b); }); }},
          {"reference",
           [](Data& d) {
               // The reference and frozen code have no separate less-than, so they derive it from
               // their three-way comparison, while double and LNumber use operator<.
               return Compares(d, d.ra, d.rb, [](Ref a, Ref b) { return int(RefCompare(a, b) < 0); });
           }},
          {"frozen",
           [](Data& d) {
               return Compares(d, d.xa, d.xb, [](const LNumber& a, const LNumber& b) {
                   return int(frozen::CompareTo(a, b) < 0);
               });
           }},
          {"LNumber",
           [](Data& d) {
               return Compares(d, d.xa, d.xb, [](const LNumber& a, const LNumber& b) { return int(a < b); });
           },
           true}}});
    rows.push_back(
        {"text into buffer",
         {{"double",
           [](Data& d) { return Texts(d.a, [](double x, char* b) { return numtext::WriteDouble(x, b); }); }},
          {"reference", [](Data& d) { return Texts(d.ra, RefText); }},
          {"frozen", [](Data& d) { return Texts(d.xa, frozen::WriteText); }},
          {"LNumber",
           [](Data& d) { return Texts(d.xa, [](const LNumber& x, char* b) { return x.WriteText(b); }); },
           true}}});
    rows.push_back({"text as std::string",
                    {{"LNumber",
                      [](Data& d) {
                          // The time covers building the string and copying it into the shared
                          // buffer for the checksum. Heap allocations show up when the text is too
                          // long for the string's internal storage.
                          return Texts(d.xa, [](const LNumber& x, char* b) {
                              const std::string s = x.ToString();
                              std::memcpy(b, s.data(), s.size());
                              return s.size();
                          });
                      },
                      true}}});
    return rows;
}

// The tuned code must compute, print and order exactly as the frozen code did.
bool SameAsFrozen(const Data& d) {
    char x[LNumber::kTextCapacity], y[LNumber::kTextCapacity];
    for (std::size_t k = 0; k < d.xa.size(); ++k) {
        for (const LNumber* v : {&d.xa[k], &d.xb[k]}) {
            const std::size_t n = v->WriteText(x), m = frozen::WriteText(*v, y);
            if (n != m || std::memcmp(x, y, n) != 0) {
                std::printf("text differs for %s: '%.*s' vs frozen '%.*s'\n", v->ToValuesString().c_str(),
                            int(n), x, int(m), y);
                return false;
            }
        }
        const LNumber &a = d.xa[k], &b = d.xb[k];
        const LNumber pairs[4][2] = {{a + b, frozen::Add(a, b)},
                                     {a - b, frozen::Sub(a, b)},
                                     {a * b, frozen::Mul(a, b)},
                                     {a / b, frozen::Div(a, b)}};
        for (int op = 0; op < 4; ++op) {
            // Compares bits, not values, so a difference in the last place counts as a mismatch.
            if (Bits(pairs[op][0].coefficient) != Bits(pairs[op][1].coefficient) ||
                pairs[op][0].magnitude != pairs[op][1].magnitude) {
                // Offsetting the literal by op and printing one character selects the operator's
                // sign.
                std::printf("%.1s differs for %s, %s: %s vs frozen %s\n", "+-*/" + op,
                            a.ToValuesString().c_str(), b.ToValuesString().c_str(),
                            pairs[op][0].ToValuesString().c_str(), pairs[op][1].ToValuesString().c_str());
                return false;
            }
        }
        if (d.xa[k].CompareTo(d.xb[k]) != frozen::CompareTo(d.xa[k], d.xb[k])) {
            std::printf("compare differs for %s vs %s\n", d.xa[k].ToValuesString().c_str(),
                        d.xb[k].ToValuesString().c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    std::string file = GI_BENCH_DIR "/data/lnumber_operands.bin";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes effect as soon as it is met: earlier options are ignored and later ones are not
        // read.
        if (arg == "--generate" && i + 1 < argc) return Generate(argv[i + 1]);
        // atoi returns 0 for text that is not a number, and max raises that to 1; the median below
        // needs at least one sample.
        if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        if (arg == "--operands" && i + 1 < argc) file = argv[++i];
    }
    Pairs wide, near;
    if (!Read(file.c_str(), wide, near)) {
        std::fprintf(stderr, "cannot read the operand file %s\n", file.c_str());
        return 1;
    }
    std::vector<Data> sets;
    sets.push_back(Prepare("wide", wide));
    sets.push_back(Prepare("near", near));
    for (const Data& d : sets) {
        if (!SameAsFrozen(d)) return 1;
    }
    // Fills both name tables now, so that their string building falls outside the timed passes and
    // the allocation counts.
    RefNameTable();
    frozen::Names();

    std::printf("%zu + %zu operand pairs, %d rounds, median M ops/s (higher is faster)\n", wide.a.size(),
                near.a.size(), rounds);
    std::printf("%-20s %-5s %10s %10s %10s %10s %8s %8s %7s\n", "operation", "dist", "double", "reference",
                "frozen", "LNumber", "vs ref", "vs frozen", "allocs");
    using Clock = std::chrono::steady_clock;
    for (const Row& row : Rows()) {
        for (Data& d : sets) {
            std::vector<std::vector<double>> seconds(row.variants.size());
            long allocs = 0;
            for (int r = 0; r < rounds; ++r) {
                // Taking turns within a round spreads slow changes of machine speed over all
                // variants instead of charging them to one.
                for (std::size_t v = 0; v < row.variants.size(); ++v) {
                    const long before = g_allocations.load();
                    const auto t0 = Clock::now();
                    // frozen and LNumber return equal checksums for the arithmetic rows, and a
                    // plain xor would cancel them; adding the variant index keeps them apart.
                    g_checksum ^= row.variants[v].pass(d) + v;
                    const auto t1 = Clock::now();
                    // Read before the push_back below, whose vector growth also goes through the
                    // counting operator new.
                    if (row.variants[v].countAllocs) allocs += g_allocations.load() - before;
                    seconds[v].push_back(std::chrono::duration<double>(t1 - t0).count());
                }
            }
            double mops[4] = {0, 0, 0, 0};  // double, reference, frozen, LNumber
            const char* columns[4] = {"double", "reference", "frozen", "LNumber"};
            for (std::size_t v = 0; v < row.variants.size(); ++v) {
                std::vector<double>& s = seconds[v];
                // A partial sort is enough for the middle element: of 15 rounds it is index 7, the
                // eighth fastest; for an even count it is the upper of the two middle ones.
                std::nth_element(s.begin(), s.begin() + std::ptrdiff_t(s.size() / 2), s.end());
                const double median = s[s.size() / 2];
                // Places the speed by column name. 50000 pairs in a median of 0.0005 s give 100 M
                // ops/s; a column with no variant keeps 0.
                for (int c = 0; c < 4; ++c)
                    if (std::strcmp(columns[c], row.variants[v].column) == 0)
                        mops[c] = double(d.xa.size()) / median / 1e6;
            }
            // Returns a pointer into four rotating static buffers, because one printf below uses
            // four cells at once; a fifth call in the same statement would overwrite the first.
            auto cell = [](double v) {
                static char b[4][16];
                static int i = 0;
                char* s = b[i++ % 4];
                if (v > 0)
                    std::snprintf(s, 16, "%.1f", v);
                else
                    std::snprintf(s, 16, "-");
                return s;
            };
            // Divides speeds, so a value above 1 means x is faster. Two buffers match the two
            // ratios printed per line.
            auto ratio = [](double x, double y) {
                static char b[2][16];
                static int i = 0;
                char* s = b[i++ % 2];
                if (x > 0 && y > 0)
                    std::snprintf(s, 16, "%.2fx", x / y);
                else
                    std::snprintf(s, 16, "-");
                return s;
            };
            // allocs is summed over all rounds, so dividing by rounds and pairs gives the average
            // per single operation.
            std::printf("%-20s %-5s %10s %10s %10s %10s %8s %8s %7.2f\n", row.op, d.label, cell(mops[0]),
                        cell(mops[1]), cell(mops[2]), cell(mops[3]), ratio(mops[3], mops[1]),
                        ratio(mops[3], mops[2]), double(allocs) / double(rounds) / double(d.xa.size()));
        }
    }
    // Printing the folded results makes them observable output, so the compiler cannot discard the
    // passes that produced them.
    std::printf("checksum %016llx\n", static_cast<unsigned long long>(g_checksum));
    return 0;
}
