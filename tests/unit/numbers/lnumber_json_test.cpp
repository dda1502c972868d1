// Stored form of LNumber: field names and order, exact round trip, damaged values.
#include "game/numbers/lnumber_json.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using json = nlohmann::ordered_json;

TEST(LNumberJson, WritesBothFieldsInOrder) {
    // One step of magnitude stands for a factor of 10000: 12345 is 1.2345 * 10000, so the
    // magnitude is 1.
    EXPECT_EQ(json(LNumber(12345)).dump(), R"({"coefficient":1.2345,"magnitude":1})");
    EXPECT_EQ(json(LNumber::zero).dump(), R"({"coefficient":0.0,"magnitude":0})");
    // The fields are set directly to get a NaN with a magnitude. It is written as plain zero, and
    // the 4 is dropped as well.
    LNumber broken;
    broken.coefficient = std::numeric_limits<double>::quiet_NaN();
    broken.magnitude = 4;
    EXPECT_EQ(json(broken).dump(), R"({"coefficient":0.0,"magnitude":0})");
}

TEST(LNumberJson, PlainJsonTooAndInsideContainers) {
    // Plain json sorts its keys, and "coefficient" comes before "magnitude" alphabetically, so the
    // text equals the ordered form.
    const nlohmann::json plain = LNumber(12345);
    EXPECT_EQ(plain.dump(), R"({"coefficient":1.2345,"magnitude":1})");
    EXPECT_EQ(plain.get<LNumber>().magnitude, 1);
    const json list = std::vector<LNumber>{LNumber(1), LNumber(2, 3)};
    const auto back = list.get<std::vector<LNumber>>();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].magnitude, 3);
}

TEST(LNumberJson, RoundTripIsExact) {
    // Includes a fraction with no finite binary form, a negative value, and negative and large
    // magnitudes. Fields are compared with exact equality, so a digit lost in the text would show.
    for (const LNumber& x :
         {LNumber(1.0 / 3, 7), LNumber(-9999.99999, -2), LNumber(0.1, 40), LNumber::zero}) {
        const LNumber back = json::parse(json(x).dump()).get<LNumber>();
        EXPECT_EQ(back.coefficient, x.coefficient);
        EXPECT_EQ(back.magnitude, x.magnitude);
    }
}

TEST(LNumberJson, ReadsLooseAndRejectsDamagedValues) {
    // Reading also normalises: 12345 with magnitude 0 becomes 1.2345 with magnitude 1. A null or
    // zero coefficient gives zero, whatever magnitude is stored.
    struct Good {
        const char* text;
        double c;
        int m;
    } good[] = {
        {R"({"coefficient":5,"magnitude":2})", 5, 2},
        {R"({"magnitude":2,"coefficient":2.5})", 2.5, 2},
        {R"({"coefficient":null,"magnitude":3})", 0, 0},
        {R"({"coefficient":12345,"magnitude":0})", 1.2345, 1},
        {R"({"coefficient":0,"magnitude":9})", 0, 0},
    };
    for (const Good& g : good) {
        const LNumber x = json::parse(g.text).get<LNumber>();
        EXPECT_DOUBLE_EQ(x.coefficient, g.c) << g.text;
        EXPECT_EQ(x.magnitude, g.m) << g.text;
    }
    // The two huge magnitudes don't fit an int. Narrowed to 32 bits, 4294967296 would become 0 and
    // 18446744073709551615 would become -1, so they must be refused before conversion.
    for (const char* bad :
         {R"({"coefficient":5})", R"({"magnitude":1})", R"({"coefficient":"5","magnitude":1})",
          R"({"coefficient":5,"magnitude":1.5})", R"({"coefficient":5,"magnitude":4294967296})",
          R"({"coefficient":5,"magnitude":18446744073709551615})", R"([5,1])", "7"}) {
        EXPECT_THROW(json::parse(bad).get<LNumber>(), json::exception) << bad;
    }
}

}  // namespace
