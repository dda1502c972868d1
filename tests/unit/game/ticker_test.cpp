// The per-second ticker: the production accumulator, shortage handling and its ordering with the
// rate events, bonus timers, the plunder cycle and the colonisation hook.
#include <gtest/gtest.h>

#include <functional>

#include "facility_fixture.hpp"

namespace {

class TickerTest : public FacilityTest {
  protected:
    void SetUp() override {
        FacilityTest::SetUp();
        AllIdle();
        auto* go = engine::GameObject::Create("每秒重复执行");
        ticker = go->AddComponent<每秒重复执行>();
    }
    每秒重复执行* ticker = nullptr;
};

TEST_F(TickerTest, TimerTicksOncePerSecondOfFrameTime) {
    Run("太阳能帆板");
    const LNumber rate = At("太阳能帆板").每秒生产物资数量;
    Seconds(3.2);  // one second plus up to a frame between ticks
    EXPECT_EQ(库存("能源"), rate * 3);
    home->SetActive(false);  // the clock keeps going whatever page is shown
    Seconds(1.1);
    EXPECT_EQ(库存("能源"), rate * 4);
}

TEST_F(TickerTest, SameOutputAddsUpAndEveryResourceGetsOneRateEvent) {
    Run("太阳能帆板");
    Run("光伏阵列");
    const LNumber sum = At("太阳能帆板").每秒生产物资数量 + At("光伏阵列").每秒生产物资数量;
    ticker->Fun_执行一次();
    EXPECT_EQ(库存("能源"), sum);
    ASSERT_EQ(rates.size(), 仓库().Dict_仓库数据.size());
    EXPECT_EQ(rates[0], "能源=" + sum.ToString());
    EXPECT_EQ(rates[1], "粮食=0");  // idle resources show a rate of 0
}

TEST_F(TickerTest, InputIsTakenAndOutputAddedInTheSameSecond) {
    Run("轨道温室");  // energy -> food
    const Zdy_资源数据 d = At("轨道温室");
    设库存("能源", 1000000);
    ticker->Fun_执行一次();
    EXPECT_EQ(库存("粮食"), d.每秒生产物资数量);
    EXPECT_EQ(库存("能源"), LNumber(1000000) - d.每秒消耗物资数量);
    EXPECT_FALSE(设施("轨道温室").是否资源不足);
}

TEST_F(TickerTest, ShortageIdlesOnlyThatFacilityAndSendsZeroBeforeTheNetRate) {
    Run("太阳能帆板");
    Run("轨道温室");
    const LNumber solar = At("太阳能帆板").每秒生产物资数量;
    ticker->Fun_执行一次();  // no energy at the start of the second: the greenhouse is short
    EXPECT_TRUE(设施("轨道温室").是否资源不足);
    EXPECT_EQ(库存("能源"), solar);
    EXPECT_EQ(库存("粮食"), LNumber(0));
    ASSERT_GE(rates.size(), 3u);
    EXPECT_EQ(rates[0], "粮食=0");  // the shortage's own event comes first
    EXPECT_EQ(rates[1], "能源=" + solar.ToString());
    EXPECT_EQ(rates[2], "粮食=0");

    设库存("能源", 1000000);
    ticker->Fun_执行一次();
    EXPECT_FALSE(设施("轨道温室").是否资源不足);
    EXPECT_EQ(库存("粮食"), At("轨道温室").每秒生产物资数量);
}

TEST_F(TickerTest, InputCheckReadsTheStockAsItStoodAtTheStartOfTheSecond) {
    // Two consumers of energy both pass against a stock that covers only one of them.
    Run("轨道温室");
    Run("小行星铜矿");
    const LNumber a = At("轨道温室").每秒消耗物资数量, b = At("小行星铜矿").每秒消耗物资数量;
    const LNumber held = a > b ? a : b;
    设库存("能源", held.Fun_返回双精度小数());
    ticker->Fun_执行一次();
    EXPECT_FALSE(设施("轨道温室").是否资源不足);
    EXPECT_FALSE(设施("小行星铜矿").是否资源不足);
    EXPECT_GT(库存("粮食"), LNumber(0));
    EXPECT_GT(库存("铜矿"), LNumber(0));
}

TEST_F(TickerTest, RatesGoOutWhileTheContainerOfThePagesIsShownWhicheverPageIsOpen) {
    // 游戏首页 holds every page; 窗口页面 is the home tab, hidden while another tab is open. The
    // warehouse rates follow the container only: another tab open still gets them.
    struct Case {
        const char* hidden;  // the object hidden during the second
        bool rates;
    };
    const Case cases[] = {{"游戏首页", false}, {"游戏首页/窗口页面", true}, {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hidden);
        TearDown();
        SetUp();
        engine::GameObject::Create("窗口页面", home);
        Run("太阳能帆板");
        if (*c.hidden) engine::Find(std::string("Canvas/Bot/") + c.hidden)->SetActive(false);
        ticker->Fun_执行一次();
        EXPECT_EQ(库存("能源"), At("太阳能帆板").每秒生产物资数量) << "production never stops";
        EXPECT_EQ(!rates.empty(), c.rates);
    }
}

// Each second's rates are those the formula gives for the facility as it stands then, whichever
// of its inputs changed since the second before; a type without a formula keeps the rates it has.
TEST_F(TickerTest, RatesFollowEveryInputOfTheFormulaFromOneSecondToTheNext) {
    Run("轨道温室");  // energy -> food
    auto& 配置 = 仓库().Dict_仓库配置;
    struct Step {
        const char* what;
        std::function<void(Zdy_资源数据&)> change;
    };
    const Step steps[] = {
        {"as it is", [](Zdy_资源数据&) {}},
        {"same again", [](Zdy_资源数据&) {}},
        {"level", [](Zdy_资源数据& d) { d.等级 += 7; }},
        {"rank", [](Zdy_资源数据& d) { d.ID += 1; }},
        {"bonus", [](Zdy_资源数据& d) { d.广告加成 = 2; }},
        {"ratio of the input", [&](Zdy_资源数据& d) { 配置[d.每秒消耗物资名称].转化比列 *= 3; }},
        {"ratio of the output", [&](Zdy_资源数据& d) { 配置[d.每秒生产物资名称].转化比列 += 5; }},
        {"input of the same ratio",
         [&](Zdy_资源数据& d) {
             配置["铜精"].转化比列 = 配置[d.每秒消耗物资名称].转化比列;
             d.每秒消耗物资名称 = "铜精";
         }},
        {"output of the same ratio",
         [&](Zdy_资源数据& d) {
             配置["能源"].转化比列 = 配置[d.每秒生产物资名称].转化比列;
             d.每秒生产物资名称 = "能源";
         }},
        {"type", [](Zdy_资源数据& d) { d.资源类型 = "合成矿石"; }},
        {"back to the first type", [](Zdy_资源数据& d) { d.资源类型 = "获取粮食"; }},
    };
    for (const Step& s : steps) {
        s.change(设施("轨道温室"));
        for (const auto& name : 仓库().List_所有资源) 设库存(name, 1e12);
        const Zdy_资源数据 expected = At("轨道温室");  // (the bonus ends after the second's production)
        ticker->Fun_执行一次();
        EXPECT_EQ(设施("轨道温室").每秒消耗物资数量, expected.每秒消耗物资数量) << s.what;
        EXPECT_EQ(设施("轨道温室").每秒生产物资数量, expected.每秒生产物资数量) << s.what;
        EXPECT_EQ(库存(expected.每秒生产物资名称), LNumber(1e12) + expected.每秒生产物资数量) << s.what;
    }
    设施("轨道温室").资源类型 = "没有公式";
    设施("轨道温室").每秒消耗物资数量 = LNumber(3);
    设施("轨道温室").每秒生产物资数量 = LNumber(4);
    ticker->Fun_执行一次();
    EXPECT_EQ(设施("轨道温室").每秒消耗物资数量, LNumber(3));
    EXPECT_EQ(设施("轨道温室").每秒生产物资数量, LNumber(4));
}

TEST_F(TickerTest, LockedOrStoppedFacilitiesDoNothing) {
    设施("光伏阵列").是否工作 = true;  // working but locked
    设施("太阳能帆板").是否工作 = false;
    ticker->Fun_执行一次();
    EXPECT_EQ(库存("能源"), LNumber(0));
}

TEST_F(TickerTest, BonusTimerReachesZeroThenResetsMultipliersNextSecond) {
    资源().Dict_广告数据.find("获取能源").value().加成剩余时间 = 1;
    设施("太阳能帆板").广告加成 = 2;
    设施("水培农场").广告加成 = 2;  // another type, whose timer is already at zero
    ticker->Fun_执行一次();
    EXPECT_EQ(资源().Dict_广告数据.find("获取能源")->second.加成剩余时间, 0);
    EXPECT_EQ(设施("太阳能帆板").广告加成, 2);
    EXPECT_EQ(设施("水培农场").广告加成, 1);
    ticker->Fun_执行一次();
    EXPECT_EQ(设施("太阳能帆板").广告加成, 1);
}

TEST_F(TickerTest, PlunderChargeWaitsForBothResourcesAndIsTakenOncePerCycle) {
    auto& d = Date_掠夺数据::GetInstance().掠夺数据;
    d.是否在掠夺 = true;
    d.多少秒获得资源 = 3;
    d.临时记录时间 = 3;
    d.每次掠夺消耗的能源数量 = 10;
    d.每次掠夺消耗的粮食数量 = 5;
    d.加速剩余时间 = 1;
    设库存("能源", 100);  // food missing: no charge, no countdown
    ticker->Fun_执行一次();
    EXPECT_TRUE(d.是否缺少资源);
    EXPECT_EQ(d.临时记录时间, 3);
    EXPECT_EQ(库存("能源"), LNumber(100));
    EXPECT_EQ(d.加速剩余时间, 0);

    设库存("粮食", 100);
    ticker->Fun_执行一次();  // charged and counted
    EXPECT_FALSE(d.是否缺少资源);
    EXPECT_TRUE(ticker->本次是否扣费);
    EXPECT_EQ(d.临时记录时间, 2);
    ticker->Fun_执行一次();
    ticker->Fun_执行一次();
    EXPECT_EQ(d.临时记录时间, 0);
    EXPECT_EQ(库存("能源"), LNumber(90));
    EXPECT_EQ(库存("粮食"), LNumber(95));
}

TEST_F(TickerTest, PlunderPayoutGoesToTheTransferSpaceAndRechargesTheNextCycle) {
    auto& d = Date_掠夺数据::GetInstance().掠夺数据;
    d.是否在掠夺 = true;
    d.多少秒获得资源 = 40;
    d.临时记录时间 = 0;
    d.每次掠夺资源 = LNumber(1000);
    d.每次掠夺消耗的能源数量 = 1;
    d.每次掠夺消耗的粮食数量 = 1;
    设库存("能源", 10);
    设库存("粮食", 10);
    ticker->本次是否扣费 = true;
    ticker->Fun_执行一次();
    const auto& space = d.Dict_中转空间;
    for (const auto& [name, row] : 仓库().Dict_仓库数据) {
        auto it = space.find(name);
        ASSERT_NE(it, space.end()) << name;
        EXPECT_GE(it->second, LNumber(1)) << name;  // a conversion of zero still pays 1 to 4
    }
    EXPECT_EQ(库存("能源"), LNumber(9));  // the next cycle is charged in the same second
    EXPECT_EQ(d.临时记录时间, 39);
}

TEST_F(TickerTest, PlunderTooSmallToSplitPaysNothingAndRestartsTheCountdown) {
    auto& d = Date_掠夺数据::GetInstance().掠夺数据;
    d.是否在掠夺 = true;
    d.多少秒获得资源 = 40;
    d.临时记录时间 = 0;
    d.每次掠夺资源 = LNumber(3);   // not more than the number of resources
    d.每次掠夺消耗的能源数量 = 1;  // and the next cycle cannot be paid
    ticker->Fun_执行一次();
    EXPECT_TRUE(d.Dict_中转空间.empty() || d.Dict_中转空间.begin()->second == LNumber(0));
    EXPECT_EQ(d.临时记录时间, 40);  // unpaid: restarted, not counted
}

TEST_F(TickerTest, HugeLootSaturatesInsteadOfWrapping) {
    auto& d = Date_掠夺数据::GetInstance().掠夺数据;
    d.是否在掠夺 = true;
    d.临时记录时间 = 0;
    d.每次掠夺资源 = LNumber(5, 10);  // far beyond 32 bits
    ticker->Fun_执行一次();
    auto it = d.Dict_中转空间.find("能源");
    ASSERT_NE(it, d.Dict_中转空间.end());
    EXPECT_GT(it->second, LNumber(0));
}

TEST_F(TickerTest, AutomaticColonisationCallsTheHookWithTheClicksPerSecond) {
    std::vector<int> calls;
    Hooks_每秒重复执行().自动殖民 = [&calls](int n) { calls.push_back(n); };
    auto& c = Date_殖民数据::GetInstance().殖民数据;
    c.每秒自动点击次数 = 4;
    ticker->Fun_执行一次();
    c.是否开启自动殖民 = true;
    ticker->Fun_执行一次();
    EXPECT_EQ(calls, std::vector<int>{4});
}

}  // namespace
