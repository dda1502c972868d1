// TextFormat: placeholders, the default texts of each argument kind, numeric formats, and
// malformed patterns coming back unchanged.
#include "game/numbers/text_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "game/numbers/number_text.hpp"

namespace {

// Compares finished strings with the exact text expected. The tests of TextFormat go from pattern
// parsing, through the text an argument gets without a format, to the numeric formats; the last
// two call numtext::WriteCoefficient directly with a caller's buffer, first on chosen values and
// then on random ones read back as numbers. A pattern that cannot be parsed yields itself, so a
// mistake in a text shows up on screen and does not stop the program.
TEST(TextFormat, PlaceholdersAndBraces) {
    EXPECT_EQ(TextFormat("{0}：{1}", "能源", 42), "能源：42");
    EXPECT_EQ(TextFormat("{1}{0}{1}", 'a', "b"), "bab");
    EXPECT_EQ(TextFormat("无参数"), "无参数");
    EXPECT_EQ(TextFormat("{{0}} = {0}", 5), "{0} = 5");
    EXPECT_EQ(TextFormat("+{0}/s", LNumber(12345)), "+1.2345 万/s");
    // A positive width pads on the left, a negative one on the right. Width counts characters, not
    // bytes: 仓库 is two characters in six UTF-8 bytes and still gets one space to reach 3.
    EXPECT_EQ(TextFormat("[{0,4}][{0,-4}][{1,3}]", 7, "仓库"), "[   7][7   ][ 仓库]");
    const std::string owned = "粮食";
    const std::string_view view = "仿生人";
    // A null C string counts as empty text.
    EXPECT_EQ(TextFormat("{0}{1}{2}", owned, view, static_cast<const char*>(nullptr)), "粮食仿生人");
}

TEST(TextFormat, MalformedPatternsComeBackUnchanged) {
    // With two arguments {2} is one past the end, and 99999999999 does not fit in a 32-bit index.
    // One bad placeholder spoils the whole pattern, so nothing is replaced.
    for (const char* bad : {"{", "}", "{0", "{x}", "{2}", "a}b", "{0,}", "{0,x}", "{-1}", "{99999999999}"}) {
        EXPECT_EQ(TextFormat(bad, 1, 2), bad);
    }
}

TEST(TextFormat, DefaultTextsOfArgumentKinds) {
    // Floating-point values get the shortest digits that read back as the same value in their own
    // type: 0.1f is 0.1, while the double 0.1 + 0.2 needs 17 digits. Doubles change to exponent
    // form at 1E+15 and at 1E-05; a float does so earlier, as 1e7f shows, though 12345678.0f is
    // still written out. Negative zero loses its sign.
    struct Case {
        std::string got;
        const char* expect;
    } cases[] = {
        {TextFormat("{0}", 42.0), "42"},
        {TextFormat("{0}", 42.0f), "42"},
        {TextFormat("{0}", 0.5), "0.5"},
        {TextFormat("{0}", 0.1f), "0.1"},
        {TextFormat("{0}", 0.1 + 0.2), "0.30000000000000004"},
        {TextFormat("{0}", -1.25), "-1.25"},
        {TextFormat("{0}", 1e14), "100000000000000"},
        {TextFormat("{0}", 1e15), "1E+15"},
        {TextFormat("{0}", 1.5e300), "1.5E+300"},
        {TextFormat("{0}", 123456789012345680.0), "1.2345678901234568E+17"},
        {TextFormat("{0}", 0.0001), "0.0001"},
        {TextFormat("{0}", 0.00001), "1E-05"},
        {TextFormat("{0}", 1.5e-7f), "1.5E-07"},
        {TextFormat("{0}", 1e7f), "1E+07"},
        {TextFormat("{0}", 12345678.0f), "12345678"},
        {TextFormat("{0}", -0.0), "0"},
        {TextFormat("{0}", std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {TextFormat("{0}", -std::numeric_limits<double>::infinity()), "-Infinity"},
        {TextFormat("{0}", 2147483647), "2147483647"},
        {TextFormat("{0}", -9223372036854775807LL - 1), "-9223372036854775808"},
        {TextFormat("{0}", 18446744073709551615ULL), "18446744073709551615"},
        {TextFormat("{0}", static_cast<short>(-3)), "-3"},
        {TextFormat("{0}/{1}", true, false), "True/False"},
        {TextFormat("{0}", LNumber(0.5)), "0.5"},
    };
    for (const Case& k : cases) EXPECT_EQ(k.got, k.expect);
}

TEST(TextFormat, NumericFormats) {
    // Halves round away from zero, and on the decimal digits rather than the binary value: the
    // double 2.675 lies slightly below its decimal form, yet F2 gives 2.68. A result that rounds
    // to zero drops its minus sign, as -0.001 does. D3 counts digits without the sign, so -7
    // becomes -007, and F without a number means two decimals.
    struct Case {
        std::string got;
        const char* expect;
    } cases[] = {
        {TextFormat("{0:F2}", 3.14159), "3.14"},
        {TextFormat("{0:F0}", 2.5), "3"},
        {TextFormat("{0:F0}", -2.5), "-3"},
        {TextFormat("{0:F2}", 2.675), "2.68"},
        {TextFormat("{0:F2}", 1.005), "1.01"},
        {TextFormat("{0:F2}", 0.125), "0.13"},
        {TextFormat("{0:F2}", 999.996), "1000.00"},
        {TextFormat("{0:F2}", 0.004), "0.00"},
        {TextFormat("{0:F1}", 0.05), "0.1"},
        {TextFormat("{0:F3}", 0.0), "0.000"},
        {TextFormat("{0:F0}", 0.4), "0"},
        {TextFormat("{0:F0}", 1e20), "100000000000000000000"},
        {TextFormat("{0:F2}", 1e-20), "0.00"},
        {TextFormat("{0:N2}", 123456789.123), "123,456,789.12"},
        {TextFormat("{0:F1}", 7), "7.0"},
        {TextFormat("{0:f}", 1.0f), "1.00"},
        {TextFormat("{0:F2}", -0.001), "0.00"},
        {TextFormat("{0:N0}", 1234567), "1,234,567"},
        {TextFormat("{0:N1}", -1234.56), "-1,234.6"},
        {TextFormat("{0:D3}", 7), "007"},
        {TextFormat("{0:D3}", -7), "-007"},
        {TextFormat("{0:D}", 12345), "12345"},
        {TextFormat("{0:P0}", 0.25), "25 %"},
        {TextFormat("{0:D2}", 1.5), "1.5"},      // not an integer: default text
        {TextFormat("{0:0.00}", 1.5), "1.5"},    // unknown format: default text
        {TextFormat("{0:F2}", "文字"), "文字"},  // texts ignore formats
    };
    for (const Case& k : cases) EXPECT_EQ(k.got, k.expect);
}

TEST(NumberText, CoefficientTextTruncatesAfterFifteenDigits) {
    // The number is first rounded to fifteen significant digits and only then cut after four
    // decimals. Cutting alone would turn 2.9999999999999996 into 2.9999 instead of 3. The rounding
    // also shows in large values: the sixteen digits of 4503599627370497 become 4503599627370500.
    struct Case {
        double x;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1234.56789, "1234.5678"},
        {1.2345, "1.2345"},
        {0.30000000000000004, "0.3"},
        {2.9999999999999996, "3"},
        {9999.99999999999, "9999.9999"},
        {-7.00009, "-7"},
        {0.00005, "0"},
        {123.4, "123.4"},
        {1e20, "100000000000000000000"},
        {-1e-30, "-0"},
        {4503599627370497.0, "4503599627370500"},
        // every length of the whole part, every count of trailing zeros dropped
        {5, "5"},
        {10, "10"},
        {100.5, "100.5"},
        {1000.25, "1000.25"},
        {9999.125, "9999.125"},
        {12.0625, "12.0625"},
        {10000.5, "10000.5"},
        {123456789012.25, "123456789012.25"},  // fewer than four decimals of the fifteen digits
        {0.0123456, "0.0123"},
        {-4321.1, "-4321.1"},
    };
    char buf[numtext::kMaxText];
    for (const Case& k : cases) {
        // The text is written while the constructor's arguments are evaluated, so the buffer is
        // filled before the string copies from it.
        EXPECT_EQ(std::string(buf, numtext::WriteCoefficient(k.x, buf)), k.text) << k.x;
    }
}

// Over twenty decades the text is the number cut after four decimals: at most 10^-4 below it
// (plus the rounding to fifteen digits), never above, with no more than four decimals.
TEST(NumberText, CoefficientTextIsTheNumberCutAfterFourDecimals) {
    std::mt19937_64 g(7);
    // Drawing the exponent gives each decade from 1e-6 to 1e15 the same share of samples.
    std::uniform_real_distribution<double> exponent(-6, 15);
    char buf[numtext::kMaxText];
    for (int k = 0; k < 20000; ++k) {
        const double x = std::pow(10.0, exponent(g));
        const std::string text(buf, numtext::WriteCoefficient(x, buf));
        const double read = std::strtod(text.c_str(), nullptr);
        // Rounding to fifteen digits moves a number by at most 5e-15 of itself, so 1e-14 covers
        // that and the errors of reading back.
        const double slack = x * 1e-14;
        ASSERT_LE(read, x + slack) << text << " for " << x;
        // Strict, because cutting loses less than one unit of the fourth decimal. For x below 1e-4
        // the text may be 0, which still passes.
        ASSERT_GT(read, x - 1e-4 - slack) << text << " for " << x;
        const std::size_t point = text.find('.');
        // For 1234.5678 the size is 9 and the point is at 4, leaving 9 - 4 - 1 = 4 decimals. A
        // text without a point is fine as well.
        ASSERT_TRUE(point == std::string::npos || text.size() - point - 1 <= 4) << text;
    }
}

}  // namespace
