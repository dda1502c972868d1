// LNumber: normal form, alignment, subtraction precision, ordering vs. tolerant equality, whole
// parts, display texts and unit names.
#include "game/numbers/lnumber.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "tests/unit/numbers/notation_guard.hpp"

namespace {

// Pins down LNumber, a value held as a coefficient times 10 000 to the power of an int magnitude.
// Arithmetic results go through ExpectPair, which looks at the two raw fields, because the type's
// own == forgives small differences and its display text cuts digits. Random draws then check that
// operator results keep the normal form and that the ordering holds together. The notation used
// for texts is program-wide state, so the one test that changes it holds a NotationGuard while it
// runs.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The coefficient may be off by 4 ulps, which is what EXPECT_DOUBLE_EQ allows, but the magnitude
// must match exactly. A right value in the wrong form, such as 10000 at magnitude 0 in place of 1
// at magnitude 1, therefore fails.
void ExpectPair(const LNumber& x, double c, int m) {
    EXPECT_DOUBLE_EQ(x.coefficient, c) << x.ToValuesString();
    EXPECT_EQ(x.magnitude, m) << x.ToValuesString();
}

TEST(LNumberConstruct, NormalisesToMyriadSteps) {
    // A non-zero coefficient has to end up in [1, 10 000) in absolute value. 12345 is divided once
    // and gives 1.2345 at magnitude 1; 0.5 is multiplied once and gives 5000 at magnitude -1;
    // 9999.5 stays, while 10000 already moves up a step. Infinities and NaN become plain zero.
    struct Case {
        double value;
        double c;
        int m;
    } cases[] = {
        {0, 0, 0},           {kInf, 0, 0},       {-kInf, 0, 0},        {std::nan(""), 0, 0},
        {5, 5, 0},           {12345, 1.2345, 1}, {-12345, -1.2345, 1}, {0.5, 5000, -1},
        {9999.5, 9999.5, 0}, {10000, 1, 1},      {1e8, 1, 2},          {1.5e52, 1.5, 13},
    };
    for (const Case& k : cases) ExpectPair(LNumber(k.value), k.c, k.m);
    // With an explicit magnitude the steps are added to it: 123456 needs one division, so
    // magnitude 2 becomes 3, and 0.0001 needs one multiplication, so 3 becomes 2.
    ExpectPair(LNumber(123456, 2), 12.3456, 3);
    ExpectPair(LNumber(0.0001, 3), 1, 2);
    ExpectPair(LNumber(std::nan(""), 7), 0, 0);  // 0 ÷ 0 must never reach a save file
    ExpectPair(LNumber(), 0, 0);
    EXPECT_TRUE(LNumber::zero.isZero());
    // isZero has no tolerance: 1e-30 is tiny but is stored as 100 at magnitude -8.
    EXPECT_FALSE(LNumber(1e-30).isZero());
}

TEST(LNumberConstruct, CoefficientInRangeGoesThroughMultiplyAndDivide) {
    // The stored coefficient is (c × 10 000) ÷ 10 000 even when c was already in range.
    for (double c : {1.1, 3.3, 1234.5678, 0.7 * 3, 9999.999999}) {
        const double expect = (c * 10000) / 10000;
        // Compared with EXPECT_EQ, since a change in the last bit is exactly what this test looks
        // for; the 4 ulps of ExpectPair would hide it.
        EXPECT_EQ(LNumber(c).coefficient, expect) << c;
    }
}

TEST(LNumberArithmetic, AdditionAlignsToTheLargerMagnitude) {
    // The smaller operand is rescaled to the larger magnitude before adding: 1 becomes 0.0001 at
    // magnitude 1, so the sum is 1.0001.
    ExpectPair(LNumber(10000) + 1, 1.0001, 1);
    // The sum of 10000 leaves the range and has to be carried to the next magnitude.
    ExpectPair(LNumber(5000, 3) + LNumber(5000, 3), 1, 4);
    ExpectPair(LNumber(1, 20) + LNumber(9999, 4), 1, 20);  // 16 steps apart: dropped
    ExpectPair(LNumber(9999, 4) + LNumber(1, 20), 1, 20);
    // At 15 steps the small side weighs 1e-60, far below the last bit of 1, so the expected
    // coefficient is exactly 1 in a double.
    ExpectPair(LNumber(1, 19) + LNumber(1, 4), 1 + 1e-60, 19);
    ExpectPair(LNumber::zero + LNumber(3, 2), 3, 2);
    ExpectPair(2.5 + LNumber(1, 1), 1.00025, 1);
    // Opposite values must give the one stored form of zero, with magnitude 0 as well.
    ExpectPair(LNumber(-5) + 5, 0, 0);
}

TEST(LNumberArithmetic, SubtractionRoundsAwayOnlyTheLastBitsNoise) {
    const LNumber a(123.456, 7);
    ExpectPair(a - a, 0, 0);
    ExpectPair(LNumber(0.1 + 0.2) - 0.3, 0, 0);  // a few ulps of the operands: noise
    ExpectPair(LNumber(1.1, 9) - LNumber(3.3, 9) / 3, 0, 0);
    ExpectPair(LNumber(12345) - 12344, 1, 0);
    ExpectPair(LNumber(3, 2) - LNumber(1, 1), 2.9999, 2);
    ExpectPair(LNumber(1) - LNumber(1.234567891, 20), -1.234567891, 20);  // small side lost
    ExpectPair(LNumber(1, 20) - LNumber(1), 1, 20);
    ExpectPair(LNumber(2.000025, 0) - LNumber(1, 0), 1.000025, 0);
    ExpectPair(10.0 - LNumber(4), 6, 0);
    // A millionth survives: the difference is far above the 15th digit of 12 345.
    const LNumber tiny = LNumber(12345) - 12344.999999;
    EXPECT_NEAR(tiny.Fun_返回双精度小数(), 1e-6, 1e-15) << tiny.ToValuesString();
    // A one at the 14th and at the 15th significant digit of the larger side is kept whole:
    // 10 兆 − 1 and 100 兆 − 1 are not rounded back up to 10 兆 and 100 兆.
    const struct {
        double big, small, difference;
    } digits[] = {{1e13, 1, 9999999999999},
                  {1e14, 1, 99999999999999},
                  {1e14, 7, 99999999999993},
                  {5.5e14, 1, 549999999999999}};
    for (const auto& d : digits) {
        const LNumber left = LNumber(d.big) - LNumber(d.small);
        EXPECT_NEAR(left.Fun_返回双精度小数(), d.difference, 0.25)
            << d.big << " - " << d.small << " = " << left.ToValuesString();
        EXPECT_TRUE(left < LNumber(d.big)) << left.ToValuesString();
    }
}

// A purchase takes its cost from the stock as itself, whatever the stock's size, as long as the
// cost reaches the 15th significant digit of the stock.
TEST(LNumberArithmetic, CostIsChargedInFullFromAnyStock) {
    // Results are given in units of the stock's magnitude so that one tolerance rule fits values
    // up to 10^400, which a double could not hold. For example 1e9 is 10 at magnitude 2, and a
    // cost of 1234 is 1234 / 1e8 = 1.234e-5 of that unit, leaving 10 - 1.234e-5.
    struct Case {
        LNumber stock, cost;
        double remainingInStockUnits;  // expected result, in units of the stock's magnitude
    } cases[] = {
        {LNumber(1e16), LNumber(9e7), 1 - 9e-9},                  // 1 京 − 9000 万
        {LNumber(1e9), LNumber(1234), 10 - 1.234e-5},             // 10 亿 androids
        {LNumber(5e8), LNumber(1000), 5 - 1e-5},                  // 5 亿 − one draw
        {LNumber(1e40), LNumber(1e27), 1 - 1e-13},                // 13 digits down
        {LNumber(7.5, 25), LNumber(2.5, 22), 7.5 - 2.5e-12},      // 10^100 scale
        {LNumber(1.5, 100), LNumber(3, 97), 1.5 - 3e-12},         // 10^400 scale
        {LNumber(9999.99, 3), LNumber(5, 1), 9999.99 - 5e-8},     // just below a step
        {LNumber(1, 4), LNumber(1), 1},                           // 16 digits down: noise
        {LNumber(1000), LNumber(5e8), 1000 - 5e8},                // short of the cost
        {LNumber(2, 10), LNumber(2, 10) - LNumber(1, 7), 1e-12},  // nearly all of it
    };
    for (const Case& k : cases) {
        const auto inStockUnits = [&](const LNumber& x) {
            // The result may sit at a lower magnitude than the stock: 1e16 - 9e7 is 9999.99991 at
            // magnitude 3, which counts as 0.999999991 in units of magnitude 4. Converting to
            // double before subtracting keeps the exponent out of int arithmetic.
            return x.coefficient * std::pow(10000.0, double(x.magnitude) - k.stock.magnitude);
        };
        const LNumber left = k.stock - k.cost;
        // The allowance follows the larger of the stock and the result. For 1000 - 5e8 the result
        // is the larger, so it is about 1e-5; scaled by the stock alone it would be 2e-11, finer
        // than the digits kept of 5e8.
        const double tolerance =
            2e-14 * std::fmax(std::fabs(k.stock.coefficient), std::fabs(k.remainingInStockUnits));
        EXPECT_NEAR(inStockUnits(left), k.remainingInStockUnits, tolerance)
            << k.stock.ToValuesString() << " - " << k.cost.ToValuesString() << " = " << left.ToValuesString();
        // Taking the cost and giving it back lands on the stock again.
        const LNumber back = left + k.cost;
        EXPECT_NEAR(inStockUnits(back), k.stock.coefficient, tolerance) << back.ToValuesString();
    }
}

// A whole amount added to a stock above 10 000 is aligned as a fraction of the stock's coefficient
// (24 as 0.0024 万), which binary cannot hold exactly; sums and differences settle on whole
// millionths, so hours of seconds leave whole amounts whole and short decimals short. Small values
// with more digits (a third) and anything above 10^9 are left as they are.
TEST(LNumberArithmetic, WholeAmountsStayWholeOverHoursOfSeconds) {
    const int seconds = 6 * 3600;
    struct Case {
        double start, step;
        int times;
        double expect;
    } cases[] = {
        {0, 24, seconds, 518400},      // a farm's six hours
        {518400, -24, seconds, 0},     // and spent again
        {30036, -1, 30000, 36},        // down through 10 000 to a small stock
        {1e8 + 36, -5000, 20000, 36},  // from 亿 down
        {0, 0.6, 86400, 51840},        // a short decimal rate for a day
        {7, 0.1, 3, 7.3},              // 0.1 + 0.2 is 0.3 here
    };
    for (const Case& k : cases) {
        LNumber v(k.start);
        for (int i = 0; i < k.times; ++i) v = k.step < 0 ? v - LNumber(-k.step) : v + LNumber(k.step);
        const LNumber want(k.expect);
        EXPECT_EQ(v.coefficient, want.coefficient) << k.start << " " << k.step << ": " << v.ToValuesString();
        EXPECT_EQ(v.magnitude, want.magnitude) << k.start << " " << k.step;
    }
    // A stock saved with the noise of before comes back whole at the next change.
    EXPECT_EQ((LNumber(35.999999998968) + 0).coefficient, 36);
    // A small value that is not a short decimal keeps every digit.
    EXPECT_EQ((LNumber(1.0 / 3) + LNumber(0)).coefficient, LNumber(1.0 / 3).coefficient);
    // Above 500 a millionth is within a billionth of the value: six decimals are kept there.
    EXPECT_EQ((LNumber(12345.6789012) + 0).coefficient, LNumber(12345.678901).coefficient);
    EXPECT_EQ((LNumber(2.5e9 + 0.5) + 1).coefficient, LNumber(2.5e9 + 1.5).coefficient);
}

TEST(LNumberArithmetic, MultiplyAndDivide) {
    // Magnitudes add and the product is normalised afterwards: 5000 × 4 = 20000 becomes 2, with
    // magnitude 3 + 2 + 1 = 6. Division mirrors this, as 2 / 4 = 0.5 becomes 5000 with magnitude 6
    // - 2 - 1 = 3.
    ExpectPair(LNumber(5000, 3) * LNumber(4, 2), 2, 6);
    ExpectPair(LNumber(5000, 3) * 4, 2, 4);
    ExpectPair(4 * LNumber(5000, 3), 2, 4);
    ExpectPair(LNumber(5, 3) * LNumber(4, 2), 20, 5);
    ExpectPair(LNumber(2, 6) / LNumber(4, 2), 5000, 3);
    ExpectPair(LNumber(2, 6) / 4.0, 5000, 5);
    ExpectPair(1.0 / LNumber(4), 2500, -1);
    // Dividing by zero gives zero rather than an infinity, for an LNumber divisor and a plain one
    // alike.
    ExpectPair(LNumber(7, 3) / LNumber::zero, 0, 0);
    ExpectPair(LNumber(7, 3) / 0.0, 0, 0);
    ExpectPair(LNumber::zero / LNumber::zero, 0, 0);  // 0 ÷ 0
    ExpectPair(LNumber(7, 3) * kInf, 0, 0);
    // The compound operators work on one object in turn: 3 + 7 = 10, times 1 万 is 10 at magnitude
    // 1, minus 1 is 9.9999, and a third of that is 3.3333.
    LNumber x(3);
    x += 7;
    x *= LNumber(1, 1);
    x -= 1;
    x /= 3;
    ExpectPair(x, 3.3333, 1);  // (10 万 − 1) ÷ 3
    ExpectPair(-LNumber(2, 5), -2, 5);
}

TEST(LNumberArithmetic, MixesWithPlainNumbersOfEveryKind) {
    // The expressions feature code writes; each must pick the LNumber operators, not the
    // built-in ones through the conversion to double.
    LNumber stock = 5;
    const LNumber cost(2, 1);
    int level = 3;
    long long big = 40000;
    // 1.5 is exact in a float, so widening it adds no error: 20 005 × 1.5 / 2 is exactly 15
    // 003.75.
    float bonus = 1.5f;
    stock += cost * level;       // 60 005
    stock -= big;                // 20 005
    stock = stock * bonus / 2u;  // 15 003.75
    ExpectPair(stock, 1.500375, 1);
    EXPECT_TRUE(stock > 15000 && stock < 15004L && stock >= 1.5e4f && stock != 0);
    EXPECT_TRUE(LNumber::zero == 0 && !(cost <= level));
    const double asDouble = stock;
    EXPECT_DOUBLE_EQ(asDouble, 15003.75);
    // The cast to int cuts toward zero, so 7.9 gives 7.
    EXPECT_EQ(static_cast<int>(LNumber(7.9)), 7);
    // std::max needs both arguments to have the same type and compares them with operator<; 2 万
    // beats 15 003.75.
    ExpectPair(std::max(cost, stock), 2, 1);
}

TEST(LNumberArithmetic, MagnitudeSaturatesInsteadOfOverflowing) {
    const LNumber huge(1, std::numeric_limits<int>::max());
    // Adding the two magnitudes would pass the int limit, so the sum has to stop there instead of
    // wrapping to a negative one.
    EXPECT_EQ((huge * huge).magnitude, std::numeric_limits<int>::max());
    // The first division reaches -2147483647, which still fits with one step to spare; the second
    // would go far below and must stop at the minimum.
    EXPECT_EQ((LNumber(1) / huge / huge).magnitude, std::numeric_limits<int>::min());
    // The gap between these magnitudes is 4294967295. Worked out in 32 bits it would wrap to -1
    // and look like neighbours one step apart, with the wrong side as the larger.
    EXPECT_EQ((huge - LNumber(1, std::numeric_limits<int>::min())).magnitude,
              std::numeric_limits<int>::max());
}

TEST(LNumberCompare, OrderingIsExact) {
    // Magnitude decides first, with the sense turned round for negative numbers, and sign comes
    // before both. The row -9999 at magnitude 2 against -1 at magnitude 3 shows why coefficients
    // alone mislead: in the same unit it is -0.9999 against -1, so the first is larger.
    struct Case {
        LNumber a, b;
        int expect;
    } cases[] = {
        {LNumber(5, 1), LNumber(5000), 1},
        {LNumber(5000), LNumber(5, 1), -1},
        {LNumber(1.2341, 1), LNumber(1.2349, 1), -1},
        {LNumber(2, 3), LNumber(2, 3), 0},
        {LNumber(1, 30), LNumber(9999, 2), 1},  // 16+ steps apart
        {LNumber(9999, 2), LNumber(1, 30), -1},
        {LNumber(-1, 30), LNumber(-1), -1},  // negative numbers far apart keep their order
        {LNumber(-1), LNumber(-1, 30), 1},
        {LNumber(-3, 2), LNumber(-2, 2), -1},
        {LNumber(-1, 5), LNumber(-1, 3), -1},
        {LNumber(1, -3), LNumber::zero, 1},
        {LNumber::zero, LNumber(1, -30), -1},
        {LNumber::zero, LNumber(-1, -30), 1},
        {LNumber(-1, -3), LNumber::zero, -1},
        {LNumber::zero, LNumber::zero, 0},
        {LNumber(2), LNumber(-5, 9), 1},
        {LNumber(-9999, 2), LNumber(-1, 3), 1},  // one step apart, coefficients the other way round
        {LNumber(9999.5, 4), LNumber(1, 5), -1},
        {LNumber(1, std::numeric_limits<int>::max()), LNumber(9999, std::numeric_limits<int>::min()), 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.a.ToValuesString() + " vs " + k.b.ToValuesString());
        // CompareTo has to return exactly -1, 0 or 1, not just a value of the right sign; the four
        // operators must agree with it.
        EXPECT_EQ(k.a.CompareTo(k.b), k.expect);
        EXPECT_EQ(k.a < k.b, k.expect < 0);
        EXPECT_EQ(k.a <= k.b, k.expect <= 0);
        EXPECT_EQ(k.a > k.b, k.expect > 0);
        EXPECT_EQ(k.a >= k.b, k.expect >= 0);
    }
    EXPECT_TRUE(LNumber(3) > 2);
    EXPECT_TRUE(2 < LNumber(3));
    EXPECT_TRUE(LNumber(1, 1) >= 10000L);
    EXPECT_FALSE(LNumber(1, 1) < 9999.5f);
}

TEST(LNumberCompare, EqualityHasAThousandthTolerance) {
    // The rows fit a comparison of whole thousandths of the coefficient, cut toward zero. 1.2341
    // and 1.2349 both give 1234 and are equal, 1.2351 gives 1235 and is not; -2.5004 gives -2500,
    // the same as -2.5. The tolerance grows with the magnitude: at magnitude 1 a thousandth stands
    // for 10.
    struct Case {
        LNumber a, b;
        bool equal;
    } cases[] = {
        {LNumber(1.2341, 1), LNumber(1.2349, 1), true}, {LNumber(1.2341, 1), LNumber(1.2351, 1), false},
        {LNumber(5, 1), LNumber(5000), false},          {LNumber(1, 1), LNumber(10000), true},
        {LNumber(1, 1), LNumber(9999.9999, 0), false},  // aligned thousandths: 10 000 000 vs 9 999 999
        {LNumber(1, 3), LNumber(1, 1), false},          // more than one step apart
        {LNumber(-2.5, 2), LNumber(-2.5004, 2), true},  {LNumber(9000, 0), LNumber(1, 300), false},
        {LNumber(9999, 1), LNumber(9998, 1), false},    {LNumber::zero, LNumber::zero, true},
        {LNumber::zero, LNumber(5, -1), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.a.ToValuesString() + " vs " + k.b.ToValuesString());
        EXPECT_EQ(k.a.Equals(k.b), k.equal);
        EXPECT_EQ(k.b.Equals(k.a), k.equal);
        EXPECT_EQ(k.a == k.b, k.equal);
        EXPECT_EQ(k.a != k.b, !k.equal);
    }
    // These two are equal under ==, yet >= is false because the ordering ignores the tolerance.
    // Code must not assume that a == b implies a >= b.
    EXPECT_FALSE(LNumber(1.2341, 1) >= LNumber(1.2349, 1));
    EXPECT_TRUE(LNumber(5) == 5);
    EXPECT_TRUE(0 == LNumber::zero);
}

// Every operator result is in normal form and the ordering is a consistent total order, over
// operands from 1e-300 to 1e300 of both signs, zero, and magnitudes near the int limits.
TEST(LNumberProperties, ResultsStayNormalAndOrdered) {
    std::mt19937_64 g(5);
    std::uniform_real_distribution<double> exponent(-300, 300), unit(0, 1);
    // About one draw in twenty is zero and as many have a magnitude 647 steps from an int limit,
    // so that products and quotients run into saturation. The rest spread evenly over the
    // exponent, since a uniform draw of the value itself would give almost only huge numbers.
    auto draw = [&] {
        const double r = unit(g);
        if (r < 0.05) return LNumber::zero;
        if (r < 0.1) return LNumber(1 + unit(g) * 9998, r < 0.075 ? 2147483000 : -2147483000);
        const double v = std::pow(10.0, exponent(g));
        return LNumber(unit(g) < 0.3 ? -v : v);
    };
    // Zero has one form only: magnitude 0 and no minus sign. A NaN coefficient fails too, because
    // each comparison with it is false.
    auto normal = [](const LNumber& x) {
        const double a = std::fabs(x.coefficient);
        return x.coefficient == 0 ? x.magnitude == 0 && !std::signbit(x.coefficient) : a >= 1 && a < 10000;
    };
    for (int k = 0; k < 3000; ++k) {
        const LNumber a = draw(), b = draw(), c = draw();
        // Zero is among the draws, so a / b and 3.0 / a also go through division by zero here.
        for (const LNumber& r : {a + b, a - b, a * b, a / b, a * 0.37, 3.0 / a, a.Fun_返回整数()}) {
            ASSERT_TRUE(normal(r)) << a.ToValuesString() << " " << b.ToValuesString() << " -> "
                                   << r.ToValuesString();
        }
        ASSERT_EQ(a.CompareTo(b), -b.CompareTo(a)) << a.ToValuesString() << " " << b.ToValuesString();
        ASSERT_EQ(a.CompareTo(a), 0);
        // Transitivity can be checked only for draws that happen to form a rising chain; other
        // triples skip it.
        if (a < b && b < c) {
            ASSERT_TRUE(a < c);
        }
        ASSERT_EQ(a.Equals(b), b.Equals(a));
        EXPECT_FALSE(a.ToString().empty());
    }
}

// Fields are public: texts of values outside normal form must still be safe.
TEST(LNumberProperties, TextsOfOutOfRangeFieldsAreSafe) {
    for (double c : {1e300, -1.7976931348623157e308, 5e-324, std::nan(""), kInf, -0.0, 123456789.0}) {
        for (int m : {0, 3, -2, 5000, std::numeric_limits<int>::min()}) {
            // The fields are set one by one because the constructor would normalise these values
            // and turn the non-finite ones into zero.
            LNumber x;
            x.coefficient = c;
            x.magnitude = m;
            const std::string text = x.ToString();
            // Strictly less, so the longest text still leaves one place of the capacity unused.
            EXPECT_LT(text.size(), LNumber::kTextCapacity);
            EXPECT_EQ(fmt::format("{}", x), text);
        }
    }
}

TEST(LNumberHash, MixesCoefficientBitsAndMagnitude) {
    // 1.0 is 0x3FF00000_00000000: halves XOR to 0x3FF00000.
    EXPECT_EQ(LNumber(1).GetHashCode(), int(23u * 0x3FF00000u + 8993u));
    // The magnitude is simply added at the end, so two steps more raise the hash by 2.
    EXPECT_EQ(LNumber(1, 2).GetHashCode(), LNumber(1).GetHashCode() + 2);
    EXPECT_EQ(LNumber::zero.GetHashCode(), 8993);
    EXPECT_EQ(LNumber(-1, 5).GetHashCode(), LNumber(-1, 5).GetHashCode());
}

TEST(LNumberConvert, ToDoubleAndWholePart) {
    EXPECT_EQ(double(LNumber(1234)), 1234);
    EXPECT_DOUBLE_EQ(LNumber(1.5, 2).Fun_返回双精度小数(), 1.5e8);
    EXPECT_DOUBLE_EQ(double(LNumber(5, -1)), 0.0005);
    // 10^400 is beyond the range of a double and 10^-400 below it, so converting gives infinity
    // and zero. Values that large can be compared only as LNumber.
    EXPECT_EQ(double(LNumber(1, 100)), kInf);
    EXPECT_EQ(double(LNumber(1, -100)), 0);
    // The fraction is cut toward zero, so -2.5 gives -2 and -0.3 gives zero. How many decimals of
    // the coefficient belong to the whole part depends on the magnitude: 1.2345678912 at magnitude
    // 2 is 123 456 789.12, so eight decimals stay.
    struct Case {
        LNumber in;
        double c;
        int m;
    } cases[] = {
        {LNumber(3.99), 3, 0},           {LNumber(0.7), 0, 0},  {LNumber(-2.5), -2, 0},
        {LNumber(-1.5), -1, 0},          {LNumber(-0.3), 0, 0}, {LNumber(1.5e20), 1.5, 5},
        {LNumber(12345.678), 1.2345, 1}, {LNumber::zero, 0, 0}, {LNumber(1.2345678912, 2), 1.23456789, 2},
        {LNumber(3.7, 4), 3.7, 4},
    };
    for (const Case& k : cases) {
        ExpectPair(k.in.Fun_返回整数(), k.c, k.m);
        ExpectPair(LNumber::Fun_返回整数(k.in), k.c, k.m);
    }
}

TEST(LNumberText, DisplayTexts) {
    // From 1 upward the coefficient is cut after four decimals and trailing zeros go, so 7.00009
    // shows as 7. Below 1 the plain value is shown instead of the stored pair, as 0.5 rather than
    // 5000 at magnitude -1, and rounded to seven digits: 0.123456789 gives 0.1234568.
    struct Case {
        LNumber value;
        const char* text;
    } cases[] = {
        {LNumber(0), "0"},
        {LNumber(5), "5"},
        {LNumber(1234.56789), "1234.5678"},
        {LNumber(1.05), "1.05"},
        {LNumber(7.00009), "7"},
        {LNumber(0.5), "0.5"},
        {LNumber(10000), "1 万"},
        {LNumber(12345), "1.2345 万"},
        {LNumber(-12345), "-1.2345 万"},
        {LNumber(99999999), "9999.9999 万"},
        {LNumber(100000000), "1 亿"},
        {LNumber(123456789012), "1234.5678 亿"},
        {LNumber(1e48), "1 极"},
        {LNumber(1.5e52), "1.5 DuoDecillion"},
        {LNumber(1e52), "1 DuoDecillion"},
        {LNumber(1.2345, 0), "1.2345"},         // nearest double lies just below 1.2345
        {LNumber(2.9999999999999996, 0), "3"},  // a hair below 3
        {LNumber(1.23459999, 2), "1.2345 亿"},  // truncated, not rounded
        {LNumber(2, 1001), "2 Humongous!"},
        {LNumber(3, 5), "3 垓"},
        {LNumber(0.25), "0.25"},
        {LNumber(0.0001), "0.0001"},
        {LNumber(0.00001), "1E-05"},
        {LNumber(-0.5), "-0.5"},
        {LNumber(0.123456789), "0.1234568"},
        {LNumber(1, -30), "0"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.value.ToString(), k.text) << k.value.ToValuesString();
        EXPECT_EQ(fmt::format("{}", k.value), k.text);
    }
    EXPECT_EQ(fmt::format("+{0}/s", LNumber(12345)), "+1.2345 万/s");
}

// The scientific setting writes numbers of 1 万 and up with the same truncated figures as the unit
// text; smaller numbers and the stored values do not change.
TEST(LNumberText, ScientificNotation) {
    // The exponent is four times the magnitude plus the digits of the whole part less one: 1234.5
    // at magnitude 100 gives 400 + 3 = 403. At the largest magnitude it is 4 × 2147483647 =
    // 8589934588, which no longer fits in 32 bits.
    struct Case {
        LNumber value;
        const char* text;
    } cases[] = {
        {LNumber(5), "5"},
        {LNumber(1234.56789), "1234.5678"},
        {LNumber(0.5), "0.5"},
        {LNumber(10000), "1e4"},
        {LNumber(12345), "1.2345e4"},
        {LNumber(-12345), "-1.2345e4"},
        {LNumber(99999999), "9.9999e7"},  // truncated like 9999.9999 万
        {LNumber(123456789012), "1.2345e11"},
        {LNumber(1.5e52), "1.5e52"},
        {LNumber(1.23459999, 2), "1.2345e8"},
        {LNumber(2.9999999999999996, 3), "3e12"},
        {LNumber(1234.5, 100), "1.2345e403"},
        {LNumber(2, 1001), "2e4004"},
        {LNumber(7, std::numeric_limits<int>::max()), "7e8589934588"},
    };
    // Must be made before SetNotation, because it saves the setting on construction; its
    // destructor restores it however the test ends.
    NotationGuard restore;
    LNumber::SetNotation(LNumber::Notation::Scientific);
    for (const Case& k : cases) {
        EXPECT_EQ(k.value.ToString(), k.text) << k.value.ToValuesString();
        EXPECT_EQ(fmt::format("{}", k.value), k.text);
    }
    LNumber::SetNotation(LNumber::Notation::Myriad);
    EXPECT_EQ(LNumber(1.5e52).ToString(), "1.5 DuoDecillion");
}

TEST(LNumberText, UnitNames) {
    // From magnitude 13 on the name spells m - 1 as ones, tens and hundreds: 104 is 103, Tre and
    // Centillion; 111 is 110, Deci and Centillion. The prefix of a digit can change with what
    // follows, as 6 does in SeDecillion, SesVigintillion and SexCentillion, so the rows cover
    // several neighbours. Above 1000 one text serves for all, and magnitudes of 0 or less have no
    // unit.
    struct Case {
        int m;
        const char* name;
    } cases[] = {
        {1, "万"},
        {2, "亿"},
        {3, "兆"},
        {4, "京"},
        {5, "垓"},
        {6, "秭"},
        {7, "穰"},
        {8, "沟"},
        {9, "涧"},
        {10, "正"},
        {11, "载"},
        {12, "极"},
        {13, "DuoDecillion"},
        {14, "TreDecillion"},
        {17, "SeDecillion"},
        {18, "SeptenDecillion"},
        {20, "NovenDecillion"},
        {21, "Vigintillion"},
        {22, "UnVigintillion"},
        {24, "TresVigintillion"},
        {27, "SesVigintillion"},
        {28, "SeptemVigintillion"},
        {31, "Trigintillion"},
        {101, "Centillion"},
        {104, "TreCentillion"},
        {107, "SexCentillion"},
        {108, "SeptenCentillion"},
        {111, "DeciCentillion"},
        {201, "Ducentillion"},
        {1000, "NoveNonagintaNongentillion"},
        {1001, "Humongous!"},
        {std::numeric_limits<int>::max(), "Humongous!"},
        {0, ""},
        {-3, ""},
    };
    for (const Case& k : cases) EXPECT_EQ(LNumber::GetLargeNumberName(k.m), k.name) << k.m;
}

TEST(LNumberText, ValuesStringForLogs) {
    EXPECT_EQ(LNumber(12345).ToValuesString(), "(c:1.2345 m:1)");
    EXPECT_EQ(LNumber::zero.ToValuesString(), "(c:0 m:0)");
    // Shows the stored fields as they are: -0.5 is -5000 at magnitude -1, where the display text
    // would say -0.5.
    EXPECT_EQ(LNumber(-0.5).ToValuesString(), "(c:-5000 m:-1)");
}

}  // namespace
