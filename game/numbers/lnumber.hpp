// LNumber: the game's unbounded quantity, a double coefficient times 10 000 to an int power, so
// one step of the exponent is one Chinese myriad (万). Arithmetic is inline and allocation-free;
// the display texts (myriad units up to 极, Latin "illion" names beyond) live in lnumber.cpp.
#pragma once

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

struct LNumber {
    double coefficient = 0;  // signed mantissa, 1 <= |coefficient| < 10 000 unless the value is zero
    int magnitude = 0;       // exponent in steps of 10 000

    // ---- construction --------------------------------------------------------------------------
    constexpr LNumber() = default;
    LNumber(double value) : LNumber(value, 0) {}  // implicit on purpose: quantities start as plain numbers
    LNumber(double c, int m) {
        std::int64_t mag = m;
        if (c == 0 || !std::isfinite(c)) {  // 0, ±infinity and NaN (0 ÷ 0) all become zero
            c = 0;
            mag = 0;
        } else {
            Fix(c, mag);
        }
        coefficient = c;
        magnitude = ClampMagnitude(mag);
    }

    static const LNumber zero;                        // (0, 0)
    bool isZero() const { return coefficient == 0; }  // true exactly for zero

    // 10 000^k for k = 0 … 15; aligning two numbers further apart than that never uses the table.
    static constexpr double Powers[16] = {1e0,  1e4,  1e8,  1e12, 1e16, 1e20, 1e24, 1e28,
                                          1e32, 1e36, 1e40, 1e44, 1e48, 1e52, 1e56, 1e60};

    // ---- arithmetic ----------------------------------------------------------------------------
    // Sums and differences below 10^9 are rounded to whole millionths when that moves them by no
    // more than a billionth of themselves: a whole amount added to a stock above 10 000 is
    // aligned as a fraction of the stock's coefficient (24 as 0.0024 万), which binary cannot hold,
    // and those last bits would pile up over hours of seconds (a stock of 36 read back as
    // 35.999999998968). Whole amounts stay whole and short decimals short. Above 500 a millionth
    // is always that close, so amounts keep six decimals there; a small value with more digits
    // (a third) and anything from 10^9 up are left as they are.
    friend LNumber operator+(const LNumber& a, const LNumber& b) {
        if (a.magnitude == b.magnitude) return Settled(LNumber(a.coefficient + b.coefficient, a.magnitude));
        const bool aLarger = a.magnitude > b.magnitude;
        const LNumber& big = aLarger ? a : b;
        const LNumber& small = aLarger ? b : a;
        const std::int64_t d = std::int64_t(big.magnitude) - small.magnitude;
        double c = big.coefficient;
        if (d < 16) c += small.coefficient / Powers[d];
        return Settled(LNumber(c, big.magnitude));
    }

    // Subtraction keeps the difference to double precision: only what lies below 15 significant
    // digits of the larger aligned operand is rounded away (halves to even). That is the noise of
    // the last bits, so 0.3 − (0.1 + 0.2) is exactly zero, while a cost of 9 000 万 taken from
    // 1 京 is charged in full and 12 345 − 12 344.999999 leaves 0.000001.
    friend LNumber operator-(const LNumber& a, const LNumber& b) {
        double x, y;
        int m;
        if (a.magnitude == b.magnitude) {
            x = a.coefficient;
            y = b.coefficient;
            m = a.magnitude;
        } else if (a.magnitude > b.magnitude) {
            const std::int64_t d = std::int64_t(a.magnitude) - b.magnitude;
            x = a.coefficient;
            y = d < 16 ? b.coefficient / Powers[d] : 0;
            m = a.magnitude;
        } else {
            const std::int64_t d = std::int64_t(b.magnitude) - a.magnitude;
            x = d < 16 ? a.coefficient / Powers[d] : 0;
            y = b.coefficient;
            m = b.magnitude;
        }
        return Settled(LNumber(RoundBelowPrecision(x - y, std::fmax(std::fabs(x), std::fabs(y))), m));
    }

    friend LNumber operator*(const LNumber& a, const LNumber& b) {
        return FromWide(a.coefficient * b.coefficient, std::int64_t(a.magnitude) + b.magnitude);
    }
    friend LNumber operator/(const LNumber& a, const LNumber& b) {
        // A zero divisor gives ±infinity or NaN, which the constructor turns into zero.
        return FromWide(a.coefficient / b.coefficient, std::int64_t(a.magnitude) - b.magnitude);
    }

    // A plain number on either side: + and − convert it to LNumber first; × and ÷ by a plain
    // number scale the coefficient and keep the magnitude. Templates so that int, long and float
    // operands pick these instead of the built-in operators through the conversion to double.
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
    friend LNumber operator+(const LNumber& a, T b) {
        return a + LNumber(double(b));
    }
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
    friend LNumber operator+(T a, const LNumber& b) {
        return LNumber(double(a)) + b;
    }
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
    friend LNumber operator-(const LNumber& a, T b) {
        return a - LNumber(double(b));
    }
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
    friend LNumber operator-(T a, const LNumber& b) {
        return LNumber(double(a)) - b;
    }
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
    friend LNumber operator*(const LNumber& a, T b) {
        return LNumber(a.coefficient * double(b), a.magnitude);
    }
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
    friend LNumber operator*(T a, const LNumber& b) {
        return LNumber(b.coefficient * double(a), b.magnitude);
    }
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
    friend LNumber operator/(const LNumber& a, T b) {
        return LNumber(a.coefficient / double(b), a.magnitude);
    }
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
    friend LNumber operator/(T a, const LNumber& b) {
        return LNumber(double(a)) / b;
    }

    LNumber operator-() const {  // exact negation; a normal number stays normal
        LNumber r = *this;
        if (r.coefficient != 0) r.coefficient = -r.coefficient;
        return r;
    }

    template <class T>
    LNumber& operator+=(const T& b) {
        return *this = *this + b;
    }
    template <class T>
    LNumber& operator-=(const T& b) {
        return *this = *this - b;
    }
    template <class T>
    LNumber& operator*=(const T& b) {
        return *this = *this * b;
    }
    template <class T>
    LNumber& operator/=(const T& b) {
        return *this = *this / b;
    }

    // ---- comparison ----------------------------------------------------------------------------
    // Exact ordering: −1, 0 or 1. No tolerance, unlike Equals. Both numbers are in normal form
    // (every constructor, operator and the save reader make sure of it), so between two numbers
    // of one sign and different magnitudes the magnitude alone decides, and zero, whose magnitude
    // is 0, orders by its coefficient against everything.
    int CompareTo(const LNumber& other) const {
        const double c1 = coefficient, c2 = other.coefficient;
        const int byCoefficient = (c1 > c2) - (c1 < c2);
        const int byMagnitude = (magnitude > other.magnitude) - (magnitude < other.magnitude);
        // +1 both positive, −1 both negative, 0 when the signs differ or one is zero.
        const int sign = ((c1 > 0) & (c2 > 0)) - ((c1 < 0) & (c2 < 0));
        const int byMagnitudeUsed = (byMagnitude != 0) & (sign != 0);  // arithmetic, no branch to mispredict
        return byCoefficient + byMagnitudeUsed * (byMagnitude * sign - byCoefficient);
    }

    // Equality with a tolerance: the coefficients, aligned to the smaller magnitude when the two
    // differ by one step, must agree to the third decimal (compared as truncated thousandths).
    bool Equals(const LNumber& other) const {
        const std::int64_t d = std::int64_t(magnitude) - other.magnitude;
        if (d > 1 || d < -1) return false;
        double c1 = coefficient, c2 = other.coefficient;
        if (d == 1) c1 *= 10000;
        if (d == -1) c2 *= 10000;
        return TruncToInt32(c1 * 1000) == TruncToInt32(c2 * 1000);
    }

    // 23 × hash(coefficient) + 8993 + magnitude in wrapping 32-bit arithmetic, where the hash of a
    // double XORs the two halves of its bit pattern. Ignores the tolerance of Equals.
    int GetHashCode() const {
        std::uint64_t bits;
        std::memcpy(&bits, &coefficient, sizeof bits);
        const std::uint32_t h = std::uint32_t(bits) ^ std::uint32_t(bits >> 32);
        return int(std::uint32_t(23u * h + 8993u + std::uint32_t(magnitude)));
    }

    friend bool operator<(const LNumber& a, const LNumber& b) { return a.CompareTo(b) < 0; }
    friend bool operator<=(const LNumber& a, const LNumber& b) { return a.CompareTo(b) <= 0; }
    friend bool operator>(const LNumber& a, const LNumber& b) { return a.CompareTo(b) > 0; }
    friend bool operator>=(const LNumber& a, const LNumber& b) { return a.CompareTo(b) >= 0; }
    friend bool operator==(const LNumber& a, const LNumber& b) { return a.Equals(b); }
    friend bool operator!=(const LNumber& a, const LNumber& b) { return !a.Equals(b); }

#define LNUMBER_COMPARE_WITH_PLAIN(op)                                    \
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>> \
    friend bool operator op(const LNumber& a, T b) {                      \
        return a op LNumber(double(b));                                   \
    }                                                                     \
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>> \
    friend bool operator op(T a, const LNumber& b) {                      \
        return LNumber(double(a)) op b;                                   \
    }
    LNUMBER_COMPARE_WITH_PLAIN(<)
    LNUMBER_COMPARE_WITH_PLAIN(<=)
    LNUMBER_COMPARE_WITH_PLAIN(>)
    LNUMBER_COMPARE_WITH_PLAIN(>=)
    LNUMBER_COMPARE_WITH_PLAIN(==)
    LNUMBER_COMPARE_WITH_PLAIN(!=)
#undef LNUMBER_COMPARE_WITH_PLAIN

    // ---- conversion ----------------------------------------------------------------------------
    // The value as a double: infinite beyond the double range, 0 far below it.
    double Fun_返回双精度小数() const {
        if (magnitude == 0) return coefficient;
        if (coefficient == 0) return 0;
        return std::pow(10000.0, magnitude) * coefficient;
    }
    operator double() const {
        return Fun_返回双精度小数();
    }

    // The whole-number part, truncated toward zero. From 10^16 up every double is whole already.
    LNumber Fun_返回整数() const {
        if (coefficient == 0) return zero;
        if (magnitude >= 4) return *this;
        return LNumber(std::trunc(Fun_返回双精度小数()));
    }
    static LNumber Fun_返回整数(const LNumber& Num) {
        return Num.Fun_返回整数();
    }

    // ---- text ----------------------------------------------------------------------------------
    // Display text: "1.2345 万", "1234.5678 亿", "1.5 DuoDecillion", "0.5". Four decimals at most,
    // truncated, trailing zeros dropped.
    std::string ToString() const;
    // The same text written into buf without allocating; returns its length. buf needs
    // kTextCapacity bytes.
    static constexpr std::size_t kTextCapacity = 400;
    std::size_t WriteText(char* buf) const;
    // How ToString writes numbers of 1 万 and up: with the myriad unit names (the default), or in
    // scientific notation from the same four truncated decimals ("1.2345e52"), for players past
    // the Chinese units. One setting for the whole game (main thread).
    enum class Notation { Myriad, Scientific };
    static void SetNotation(Notation n);
    static Notation GetNotation();
    // "(c:{0} m:{1})" for logs.
    std::string ToValuesString() const;
    // Unit name of a magnitude ≥ 1: "万" … "极", then Latin names ("DuoDecillion"), then
    // "Humongous!" above 1000. Magnitudes below 1 have no name (empty text).
    static std::string_view GetLargeNumberName(int base);

  private:
    // The snap of + and − to whole millionths (see operator+). Only magnitudes −1 … 2 can hold a
    // value from 10^-4 to 10^9; anything else passes untouched at the cost of one comparison.
    static LNumber Settled(const LNumber& r) {
        if (r.magnitude < -1 || r.magnitude > 2) return r;
        const double v = r.magnitude == 0    ? r.coefficient
                         : r.magnitude == -1 ? r.coefficient / 10000
                                             : r.coefficient * Powers[r.magnitude];
        if (!(std::fabs(v) < 1e9)) return r;
        const double q = v * 1e6;
        // Below 2^52, adding and taking away 2^52 rounds to a whole number (halves to even).
        constexpr double kTwo52 = 4503599627370496.0;
        const double whole = std::copysign((std::fabs(q) + kTwo52) - kTwo52, q);
        if (whole == q || !(std::fabs(q - whole) <= std::fabs(q) * 1e-9)) return r;
        return LNumber(whole / 1e6);
    }

    // Brings |c| into [1, 10 000). A coefficient already in range is still multiplied by 10 000
    // and divided back once; the stored coefficient is the result of that round trip.
    static void Fix(double& c, std::int64_t& m) {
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
    static LNumber FromWide(double c, std::int64_t m) {
        LNumber r;
        if (c == 0 || !std::isfinite(c)) return r;
        Fix(c, m);
        r.coefficient = c;
        r.magnitude = ClampMagnitude(m);
        return r;
    }
    static int ClampMagnitude(std::int64_t m) {
        if (m > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
        if (m < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
        return int(m);
    }
    // Rounds the difference c to the 15th significant digit of scale, the larger operand it came
    // from (halves to even; the game never changes the rounding mode). Normal coefficients take
    // the table; anything else (a coefficient set by hand) works the digit out.
    static double RoundBelowPrecision(double c, double scale) {
        if (c == 0 || !std::isfinite(scale)) return c;
        double inv;  // 10^(14 − digit of the leading figure of scale)
        if (scale >= 1 && scale < 10000) {
            // Counted, not branched on: the digit count of a sum is as random as the sum.
            static constexpr double kInv[4] = {1e14, 1e13, 1e12, 1e11};
            inv = kInv[(scale >= 10) + (scale >= 100) + (scale >= 1000)];
        } else {
            inv = std::pow(10.0, 14 - std::floor(std::log10(scale)));
            if (!std::isfinite(inv) || inv == 0) return c;
        }
        const double q = c * inv;
        if (!(std::fabs(q) < 4.5e15)) return c;  // already below the rounding grain
        // Below 2^52, adding and taking away 2^52 rounds to a whole number, halves to even, as
        // nearbyint does, without a call into the math library.
        constexpr double kTwo52 = 4503599627370496.0;
        return std::copysign((std::fabs(q) + kTwo52) - kTwo52, q) / inv;
    }
    // Stand-in for a coefficient scaled by 16 or more magnitude steps: beyond every aligned one,
    // with its own sign (zero stays zero).
    static double Huge(double c) {
        if (c > 0) return std::numeric_limits<double>::max();
        if (c < 0) return -std::numeric_limits<double>::max();
        return 0;
    }
    // Truncation toward zero to a 32-bit int, saturating at its limits; NaN gives 0.
    static std::int32_t TruncToInt32(double x) {
        if (!(x == x)) return 0;
        if (x >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
        if (x <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
        return std::int32_t(x);
    }
};

inline constexpr LNumber LNumber::zero{};

// fmt::format("+{0}/s", x) prints x.ToString(); width and alignment specs work as for text.
template <>
struct fmt::formatter<LNumber> : fmt::formatter<std::string_view> {
    template <class FormatContext>
    auto format(const LNumber& x, FormatContext& ctx) const -> decltype(ctx.out()) {
        char buf[LNumber::kTextCapacity];
        const std::size_t n = x.WriteText(buf);
        return fmt::formatter<std::string_view>::format(std::string_view(buf, n), ctx);
    }
};
