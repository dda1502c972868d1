// Stock operations, conversions and update events of the warehouse, and the shortage prompt.
#include "tests/unit/state/state_fixture.hpp"

namespace state_test {
namespace {

// Drives the warehouse singleton through adding, removing, checking, converting and notifying,
// then reads the stock back as plain doubles. The base SetUp has to run first, because it resets
// the managers and would otherwise wipe the three priced rows added here. Those made-up rows,
// priced 3, 4 and 4, keep the expected conversions independent of the real configuration, which
// only the last test loads.
class Warehouse : public StateTest {
  protected:
    void SetUp() override {
        StateTest::SetUp();
        auto& table = w().Dict_仓库配置;
        table["甲"] = Zdy_仓库配置{"甲", "测试", 3};
        table["乙"] = Zdy_仓库配置{"乙", "测试", 4};
        table["丙"] = Zdy_仓库配置{"丙", "测试", 4};
    }
    static Date_仓库数据& w() { return Date_仓库数据::GetInstance(); }
    double Amount(const std::string& name) { return w().Fun_获取资源数量(name).Fun_返回双精度小数(); }
};

TEST_F(Warehouse, UnknownNamesReadZeroWithoutCreatingEntries) {
    EXPECT_DOUBLE_EQ(Amount("从未见过"), 0);
    // Even a need of zero fails for a name with no entry, so absence is not treated as a stock of
    // zero here.
    EXPECT_FALSE(w().Fun_是否拥有这么多资源("从未见过", LNumber(0), true));
    EXPECT_TRUE(w().Dict_仓库数据.empty());
    // Unlike the reads above, a removal creates the entry, held at zero rather than -3.
    w().Fun_资源减少("从未见过", LNumber(3));
    ASSERT_EQ(w().Dict_仓库数据.count("从未见过"), 1u);
    EXPECT_DOUBLE_EQ(Amount("从未见过"), 0);
}

TEST_F(Warehouse, RemovingNeverGoesBelowZeroButANegativeNetChangeShowsUntilTheNextAddition) {
    w().Fun_资源增加("能源", LNumber(5));
    w().Fun_资源减少("能源", LNumber(8));
    EXPECT_DOUBLE_EQ(Amount("能源"), 0);

    w().Fun_资源增加("粮食", LNumber(5));
    // Adding a negative amount is not clamped: 5 - 8 leaves -3. The next addition starts from
    // zero, so adding 10 gives 10 and not 7.
    w().Fun_资源增加("粮食", LNumber(-8));
    EXPECT_DOUBLE_EQ(Amount("粮食"), -3);
    w().Fun_资源增加("粮食", LNumber(10));
    EXPECT_DOUBLE_EQ(Amount("粮食"), 10);
}

TEST_F(Warehouse, CheckAndTake) {
    w().Fun_资源增加("能源", LNumber(100));
    EXPECT_FALSE(w().Fun_是否拥有这么多资源("能源", LNumber(101), true));
    EXPECT_DOUBLE_EQ(Amount("能源"), 100);
    // The last argument decides whether a successful check also deducts; a failed one takes
    // nothing either way.
    EXPECT_TRUE(w().Fun_是否拥有这么多资源("能源", LNumber(60), false));
    EXPECT_DOUBLE_EQ(Amount("能源"), 100);
    EXPECT_TRUE(w().Fun_是否拥有这么多资源("能源", LNumber(100), true));
    EXPECT_DOUBLE_EQ(Amount("能源"), 0);
}

TEST_F(Warehouse, ConversionByPriceRatioCutToWholeUnits) {
    struct Case {
        const char *from, *to;
        double amount, result;
    };
    // 10 * 3 / 4 = 7.5 is cut to 7, and 10 * 4 / 3 = 13.33 to 13. A name without a price on either
    // side yields 0.
    const Case cases[] = {
        {"甲", "乙", 10, 7}, {"乙", "甲", 10, 13}, {"乙", "丙", 2.9, 2},
        {"甲", "无", 10, 0}, {"无", "甲", 10, 0},  {"甲", "甲", 1e20, 1e20},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(w().Fun_比列转化(c.from, c.to, LNumber(c.amount)).Fun_返回双精度小数(), c.result)
            << c.from << "->" << c.to;
    EXPECT_TRUE(w().Dict_仓库数据.empty());
}

TEST_F(Warehouse, UpdateEventsOnlyWhileTheHomePageIsActive) {
    std::vector<std::string> keys;
    Hooks().发送仓库更新 = [&](const Event_仓库更新& e) {
        keys.push_back(e.key);
        EXPECT_TRUE(e.每秒增加效率.empty());
    };
    bool homeActive = false;
    Hooks().对象是否激活 = [&](std::string_view path) { return homeActive && path == "Canvas/Bot/游戏首页"; };
    w().Fun_资源增加("能源", LNumber(1));
    EXPECT_TRUE(keys.empty());
    homeActive = true;
    w().Fun_资源增加("能源", LNumber(1));
    // Removing from a resource that has no stock still sends an event.
    w().Fun_资源减少("粮食", LNumber(1));
    EXPECT_EQ(keys, (std::vector<std::string>{"能源", "粮食"}));
}

TEST_F(Warehouse, GrantOfAHundredThousandWalksThePriceTable) {
    w().Fun_增加十万();
    EXPECT_EQ(w().Dict_仓库数据.size(), 3u);
    for (const char* name : {"甲", "乙", "丙"}) EXPECT_DOUBLE_EQ(Amount(name), 100000);
}

TEST_F(Warehouse, ShortagePromptNamesHeldNeededAndGap) {
    // The gap is 20000 - 12345 = 7655, below 万 (10,000) and so printed without a unit.
    w().Fun_资源增加("能源", LNumber(12345));
    Date_全局数据::Fun_资源不足提示("能源", LNumber(20000));
    ASSERT_EQ(infoBoxes.size(), 1u);
    EXPECT_EQ(
        infoBoxes[0],
        "抱歉，你的【能源】不足，检测到您的仓库内【能源】只有【1.2345 万】，而此次操作需要的【能源】为：【2 "
        "万】，两者相差【7655】，建议可【升级】该资源对应的设施，或者前往【星际掠夺】或者【肝帝】获得大量资源"
        "，"
        "或者前往商城兑换该资源。");
    // A caller that shows it without a failed check gets a negative gap.
    EXPECT_NE(Date_全局数据::Fun_资源不足文本("能源", LNumber(345)).find("两者相差【-1.2 万】"),
              std::string::npos);
}

TEST_F(Warehouse, RealPriceTableListsEveryResourceInOrder) {
    // Drops the made-up rows so that the closing loop judges loaded ones.
    w().Dict_仓库配置.clear();
    w().Fun_数据初始化();
    ASSERT_FALSE(w().List_所有资源.empty());
    EXPECT_EQ(w().List_所有资源.front(), "能源");
    for (const char* name :
         {"能源", "粮食", "仿生人", "铜精", "耀银", "魔金", "圣银", "陨铁", "耀金", "黑铁", "暗铜", "金矿"})
        EXPECT_EQ(w().Dict_仓库配置.count(name), 1u) << name;
    for (const auto& [name, row] : w().Dict_仓库配置) {
        EXPECT_EQ(row.资源名称, name);
        // The target's ratio is the divisor in a conversion, so it must not be zero.
        EXPECT_GT(row.转化比列, 0) << name;
    }
}

}  // namespace
}  // namespace state_test
