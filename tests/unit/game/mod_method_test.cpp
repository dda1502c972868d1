// Mod_方法: time stamps through the wall clock, colours, countdown texts, random split and roll.
#include "game/services/mod_method.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "engine/time/wall_clock.hpp"

namespace {

// Both the wall clock and the random generator behind these static methods are shared by the whole
// process. This guard's destructor resets the clock even when a failed assertion leaves the test
// early, so a frozen time can't leak into later tests.
struct WallClockReset {
    ~WallClockReset() { engine::WallClock::Reset(); }
};

TEST(ModMethodTime, StampsRoundHalvesToEven) {
    WallClockReset reset;
    // A tie goes to the even second: …000.5 stays at …000, while …001.5 goes up to …002. The
    // milliseconds are rounded from the full time, not from the rounded seconds.
    struct Case {
        double now;
        std::int64_t seconds, millis;
    } cases[] = {
        {1700000000.4, 1700000000, 1700000000400},    {1700000000.5, 1700000000, 1700000000500},
        {1700000001.5, 1700000002, 1700000001500},    {1700000000.6, 1700000001, 1700000000600},
        {1700000000.0005, 1700000000, 1700000000000},
    };
    for (const Case& k : cases) {
        engine::WallClock::Freeze(k.now);
        EXPECT_EQ(Mod_方法::Fun_获取时间戳(true), k.seconds) << k.now;
        EXPECT_EQ(Mod_方法::Fun_获取时间戳(false), k.millis) << k.now;
    }
    // The shift adds to the last frozen time: 1700000000.0005 plus 3600 rounds to 1700003600.
    engine::WallClock::Shift(3600);
    EXPECT_EQ(Mod_方法::Fun_获取时间戳(true), 1700003600);
}

TEST(ModMethodColor, ParsesHexColours) {
    // Three or four digits are a short form with each digit doubled, so F80 reads as FF 88 00.
    // Without alpha digits the colour is opaque.
    struct Case {
        const char* text;
        int r, g, b, a;
    } cases[] = {
        {"E53C3C", 0xE5, 0x3C, 0x3C, 255},
        {"b7d92c", 0xB7, 0xD9, 0x2C, 255},
        {"D99C2C80", 0xD9, 0x9C, 0x2C, 0x80},
        {"F80", 0xFF, 0x88, 0x00, 255},
        {"F808", 0xFF, 0x88, 0x00, 0x88},
        // not a colour: opaque white
        {"", 255, 255, 255, 255},
        {"#E53C3C", 255, 255, 255, 255},
        {"E53C3", 255, 255, 255, 255},
        {"GG0000", 255, 255, 255, 255},
        {"red", 255, 255, 255, 255},
    };
    for (const Case& k : cases) {
        const Color c = Mod_方法::Fun_转换颜色(k.text);
        EXPECT_FLOAT_EQ(c.r, k.r / 255.0f) << k.text;
        EXPECT_FLOAT_EQ(c.g, k.g / 255.0f) << k.text;
        EXPECT_FLOAT_EQ(c.b, k.b / 255.0f) << k.text;
        EXPECT_FLOAT_EQ(c.a, k.a / 255.0f) << k.text;
    }
}

TEST(ModMethodTime, CountdownText) {
    // Parts are not zero-padded and hours run past 23. The sign shows on every part, as truncating
    // division gives it: -3725 is -1 hour, -2 minutes, -5 seconds.
    struct Case {
        int seconds;
        const char* text;
    } cases[] = {
        {0, "0：0：0"},        {59, "0：0：59"},      {60, "0：1：0"},       {3725, "1：2：5"},
        {360000, "100：0：0"}, {86399, "23：59：59"}, {-3725, "-1：-2：-5"}, {2147483647, "596523：14：7"},
    };
    for (const Case& k : cases) EXPECT_EQ(Mod_方法::Fun_转换时间(k.seconds), k.text) << k.seconds;
}

TEST(ModMethodRandom, SplitGivesPositivePartsWithTheSum) {
    Mod_方法::SetRandomSeed(7);
    struct Case {
        int number, copies;
    } cases[] = {{10, 3}, {3, 2}, {10, 9}, {1000, 999}, {1000, 2}, {2000000000, 5}, {10000, 6000}, {7, 1}};
    for (const Case& k : cases) {
        for (int round = 0; round < 20; ++round) {
            const auto parts = Mod_方法::Fun_随机拆分N份(k.number, k.copies);
            // Stops the test before an empty result is dereferenced below.
            ASSERT_TRUE(parts.has_value()) << k.number << "/" << k.copies;
            ASSERT_EQ(parts->size(), std::size_t(k.copies));
            // The 64-bit start value keeps a wrong, too large sum from overflowing and hiding the
            // error.
            EXPECT_EQ(std::accumulate(parts->begin(), parts->end(), std::int64_t(0)), k.number);
            for (int p : *parts) EXPECT_GE(p, 1);
        }
    }
    // Every way to cut 4 into 3 parts shows up: the cuts are random, not fixed.
    std::set<std::vector<int>> seen;
    // Three positive parts of 4 must be two 1s and one 2, so only the place of the 2 varies.
    for (int round = 0; round < 200; ++round) seen.insert(*Mod_方法::Fun_随机拆分N份(4, 3));
    EXPECT_EQ(seen, (std::set<std::vector<int>>{{1, 1, 2}, {1, 2, 1}, {2, 1, 1}}));
}

TEST(ModMethodRandom, SplitRefusesImpossibleCounts) {
    struct Case {
        // 10 into 10 is refused although ten 1s would fit. The last case has enough units for its
        // parts, so the count itself is also limited.
        int number, copies;
    } cases[] = {{10, 10}, {5, 7}, {0, 2}, {1, 2}, {-5, 2}, {10, 0}, {10, -3}, {2000000000, 2000000}};
    for (const Case& k : cases)
        EXPECT_FALSE(Mod_方法::Fun_随机拆分N份(k.number, k.copies)) << k.number << "/" << k.copies;
}

TEST(ModMethodRandom, PercentRoll) {
    Mod_方法::SetRandomSeed(11);
    int hits = 0;
    for (int k = 0; k < 2000; ++k) {
        EXPECT_TRUE(Mod_方法::Fun_随机概率_单_整(100));
        EXPECT_TRUE(Mod_方法::Fun_随机概率_单_整(250));
        EXPECT_FALSE(Mod_方法::Fun_随机概率_单_整(0));
        EXPECT_FALSE(Mod_方法::Fun_随机概率_单_整(-4));
        hits += Mod_方法::Fun_随机概率_单_整(1) ? 1 : 0;
    }
    // At 1 %, 2000 rolls average 20 hits, so both bounds leave wide room.
    EXPECT_GT(hits, 0);    // 1 % is possible …
    EXPECT_LT(hits, 100);  // … and rare
    // The seed fixes the sequence.
    auto draws = [] {
        std::vector<int> v;
        for (int k = 0; k < 16; ++k) v.push_back(Mod_方法::RandomRange(1, 100));
        return v;
    };
    Mod_方法::SetRandomSeed(3);
    const auto first = draws();
    Mod_方法::SetRandomSeed(3);
    EXPECT_EQ(draws(), first);
    for (int v : first) {
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 100);
    }
    EXPECT_EQ(Mod_方法::RandomRange(5, 5), 5);
    // With the bounds reversed, the first argument comes back.
    EXPECT_EQ(Mod_方法::RandomRange(9, 2), 9);
    // The width of this range doesn't fit in an int. The result is unchecked; the call only has to
    // return.
    Mod_方法::RandomRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

}  // namespace
