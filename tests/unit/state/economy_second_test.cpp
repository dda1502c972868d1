// The economy's second over the managers alone, no scene: production and its accumulator, the
// shortage rule and its events, the bonus timers, the plunder cycle, the automatic clicks, and a
// run of many seconds against as many single seconds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/events/event_bus.hpp"
#include "game/services/mod_method.hpp"
#include "game/state/economy.hpp"
#include "game/state/state_events.hpp"
#include "state_fixture.hpp"

namespace {

using state_test::ReadBytes;
namespace fs = std::filesystem;

class EconomySecond : public state_test::StateTest {
  protected:
    void SetUp() override {
        StateTest::SetUp();
        仓库().Fun_数据初始化();
        资源().Fun_数据初始化();
        for (const auto& name : 仓库().List_所有资源) 仓库().Dict_仓库数据[name].当前库存 = LNumber(0);
        for (auto it = 资源().Dict_资源数据.begin(); it != 资源().Dict_资源数据.end(); ++it)
            it.value().是否工作 = false;
        Mod_方法::SetRandomSeed(7);
        Hooks().对象是否激活 = [this](std::string_view) { return pagesShown; };
        engine::Events().Register<Event_仓库更新>(
            [this](const Event_仓库更新& e) {
                if (!e.每秒增加效率.empty()) rates.push_back(e.key + "=" + e.每秒增加效率);
            },
            this);
        engine::Events().Register<Event_UI更新_x>([this](const Event_UI更新_x&) { ++cardRedraws; }, this);
        engine::Events().Register<Event_自动殖民>(
            [this](const Event_自动殖民& e) { batches.push_back(e.结果); }, this);
    }
    void TearDown() override {
        engine::Events().UnregisterOwner(this);
        StateTest::TearDown();
    }

    static Date_仓库数据& 仓库() { return Date_仓库数据::GetInstance(); }
    static Date_资源数据& 资源() { return Date_资源数据::GetInstance(); }
    static Zdy_掠夺数据& 掠夺() { return Date_掠夺数据::GetInstance().掠夺数据; }
    static Zdy_资源数据& 设施(const std::string& key) { return 资源().Dict_资源数据.find(key).value(); }
    static LNumber 库存(const std::string& name) { return 仓库().Fun_获取资源数量(name); }
    static void 设库存(const std::string& name, double v) {
        仓库().Dict_仓库数据[name].当前库存 = LNumber(v);
    }
    static void Run(const std::string& key) {
        设施(key).是否解锁 = true;
        设施(key).是否工作 = true;
    }
    // The rates the facility has at its current level.
    static Zdy_资源数据 At(const std::string& key) {
        Zdy_资源数据 d = 设施(key);
        资源().Fun_获取该设施数据(d, 0);
        return d;
    }

    bool pagesShown = true;
    std::vector<std::string> rates;  // "name=rate" of every rate event, in order
    int cardRedraws = 0;
    std::vector<殖民批次结果> batches;
};

TEST_F(EconomySecond, SameOutputAddsUpAndEveryResourceGetsOneRateEvent) {
    Run("太阳能帆板");
    Run("光伏阵列");
    const LNumber sum = At("太阳能帆板").每秒生产物资数量 + At("光伏阵列").每秒生产物资数量;
    Fun_经济一秒();
    EXPECT_EQ(库存("能源"), sum);
    ASSERT_EQ(rates.size(), 仓库().Dict_仓库数据.size());
    EXPECT_EQ(rates[0], "能源=" + sum.ToString());
    EXPECT_EQ(rates[1], "粮食=0");  // idle resources show a rate of 0
    EXPECT_EQ(cardRedraws, 1);
}

TEST_F(EconomySecond, InputIsTakenAndOutputAddedInTheSameSecond) {
    Run("轨道温室");  // energy -> food
    const Zdy_资源数据 d = At("轨道温室");
    设库存("能源", 1000000);
    Fun_经济一秒();
    EXPECT_EQ(库存("粮食"), d.每秒生产物资数量);
    EXPECT_EQ(库存("能源"), LNumber(1000000) - d.每秒消耗物资数量);
    EXPECT_FALSE(设施("轨道温室").是否资源不足);
}

TEST_F(EconomySecond, ShortageIdlesOnlyThatFacilityAndSendsZeroBeforeTheNetRate) {
    Run("太阳能帆板");
    Run("轨道温室");
    const LNumber solar = At("太阳能帆板").每秒生产物资数量;
    Fun_经济一秒();  // no energy at the start of the second: the greenhouse is short
    EXPECT_TRUE(设施("轨道温室").是否资源不足);
    EXPECT_EQ(库存("能源"), solar);
    EXPECT_EQ(库存("粮食"), LNumber(0));
    ASSERT_GE(rates.size(), 3u);
    EXPECT_EQ(rates[0], "粮食=0");  // the shortage's own event comes first
    EXPECT_EQ(rates[1], "能源=" + solar.ToString());
    EXPECT_EQ(rates[2], "粮食=0");

    设库存("能源", 1000000);
    Fun_经济一秒();
    EXPECT_FALSE(设施("轨道温室").是否资源不足);
    EXPECT_EQ(库存("粮食"), At("轨道温室").每秒生产物资数量);
}

TEST_F(EconomySecond, InputCheckReadsTheStockAsItStoodAtTheStartOfTheSecond) {
    // Two consumers of energy both pass against a stock that covers only one of them; the stock
    // reads below zero until the next addition lifts it to zero first.
    Run("轨道温室");
    Run("小行星铜矿");
    const LNumber a = At("轨道温室").每秒消耗物资数量, b = At("小行星铜矿").每秒消耗物资数量;
    const LNumber held = a > b ? a : b;
    设库存("能源", held.Fun_返回双精度小数());
    Fun_经济一秒();
    EXPECT_FALSE(设施("轨道温室").是否资源不足);
    EXPECT_FALSE(设施("小行星铜矿").是否资源不足);
    EXPECT_GT(库存("粮食"), LNumber(0));
    EXPECT_GT(库存("铜矿"), LNumber(0));
    EXPECT_LT(库存("能源"), LNumber(0));
    设施("轨道温室").是否工作 = false;
    设施("小行星铜矿").是否工作 = false;
    Run("太阳能帆板");
    Fun_经济一秒();
    EXPECT_EQ(库存("能源"), At("太阳能帆板").每秒生产物资数量);
}

TEST_F(EconomySecond, ResourcesTheWarehouseDoesNotHoldYet) {
    // An output the stock has no row for gets one (after the warehouse's own resources); an input
    // it has no row for is a shortage and makes no row.
    Run("轨道温室");
    设施("轨道温室").每秒生产物资名称 = "新矿";
    设库存("能源", 1e9);
    Fun_经济一秒();
    ASSERT_EQ(仓库().Dict_仓库数据.count("新矿"), 1u);
    EXPECT_EQ((仓库().Dict_仓库数据.end() - 1)->first, "新矿");
    EXPECT_EQ(库存("新矿"), 设施("轨道温室").每秒生产物资数量);
    EXPECT_EQ(rates.back(), "新矿=" + 设施("轨道温室").每秒生产物资数量.ToString());

    设施("轨道温室").每秒消耗物资名称 = "旧矿";
    const LNumber energy = 库存("能源");
    Fun_经济一秒();
    EXPECT_TRUE(设施("轨道温室").是否资源不足);
    EXPECT_EQ(仓库().Dict_仓库数据.count("旧矿"), 0u);
    EXPECT_EQ(库存("能源"), energy);
}

// Each second's rates are those the formula gives for the facility as it stands then, whichever
// of its inputs changed since the second before; a type without a formula keeps the rates it has.
TEST_F(EconomySecond, RatesFollowEveryInputOfTheFormulaFromOneSecondToTheNext) {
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
        Fun_经济一秒();
        EXPECT_EQ(设施("轨道温室").每秒消耗物资数量, expected.每秒消耗物资数量) << s.what;
        EXPECT_EQ(设施("轨道温室").每秒生产物资数量, expected.每秒生产物资数量) << s.what;
        EXPECT_EQ(库存(expected.每秒生产物资名称), LNumber(1e12) + expected.每秒生产物资数量) << s.what;
    }
    设施("轨道温室").资源类型 = "没有公式";
    设施("轨道温室").每秒消耗物资数量 = LNumber(3);
    设施("轨道温室").每秒生产物资数量 = LNumber(4);
    Fun_经济一秒();
    EXPECT_EQ(设施("轨道温室").每秒消耗物资数量, LNumber(3));
    EXPECT_EQ(设施("轨道温室").每秒生产物资数量, LNumber(4));
}

TEST_F(EconomySecond, LockedOrStoppedFacilitiesDoNothingAndNoCardRedraws) {
    设施("光伏阵列").是否工作 = true;  // working but locked
    设施("太阳能帆板").是否工作 = false;
    Fun_经济一秒();
    EXPECT_EQ(库存("能源"), LNumber(0));
    EXPECT_EQ(cardRedraws, 0);
}

TEST_F(EconomySecond, RatesGoOutOnlyWhileThePagesAreShownTheStockMovesEitherWay) {
    Run("太阳能帆板");
    pagesShown = false;
    Fun_经济一秒();
    EXPECT_EQ(库存("能源"), At("太阳能帆板").每秒生产物资数量);
    EXPECT_TRUE(rates.empty());
    pagesShown = true;
    Fun_经济一秒();
    EXPECT_EQ(rates.size(), 仓库().Dict_仓库数据.size());
}

TEST_F(EconomySecond, BonusTimerReachesZeroThenResetsMultipliersNextSecond) {
    资源().Dict_广告数据.find("获取能源").value().加成剩余时间 = 1;
    设施("太阳能帆板").广告加成 = 2;
    设施("水培农场").广告加成 = 2;  // another type, whose timer is already at zero
    Fun_经济一秒();
    EXPECT_EQ(资源().Dict_广告数据.find("获取能源")->second.加成剩余时间, 0);
    EXPECT_EQ(设施("太阳能帆板").广告加成, 2);
    EXPECT_EQ(设施("水培农场").广告加成, 1);
    Fun_经济一秒();
    EXPECT_EQ(设施("太阳能帆板").广告加成, 1);
}

TEST_F(EconomySecond, PlunderChargeWaitsForBothResourcesAndIsTakenOncePerCycle) {
    auto& d = 掠夺();
    d.是否在掠夺 = true;
    d.多少秒获得资源 = 3;
    d.临时记录时间 = 3;
    d.每次掠夺消耗的能源数量 = 10;
    d.每次掠夺消耗的粮食数量 = 5;
    d.加速剩余时间 = 1;
    设库存("能源", 100);  // food missing: no charge, no countdown
    Fun_经济一秒();
    EXPECT_TRUE(d.是否缺少资源);
    EXPECT_EQ(d.临时记录时间, 3);
    EXPECT_EQ(库存("能源"), LNumber(100));
    EXPECT_EQ(d.加速剩余时间, 0);

    设库存("粮食", 100);
    Fun_经济一秒();  // charged and counted
    EXPECT_FALSE(d.是否缺少资源);
    EXPECT_TRUE(Date_掠夺数据::GetInstance().本次是否扣费);
    EXPECT_EQ(d.临时记录时间, 2);
    Fun_经济运行(2);
    EXPECT_EQ(d.临时记录时间, 0);
    EXPECT_EQ(库存("能源"), LNumber(90));
    EXPECT_EQ(库存("粮食"), LNumber(95));

    // The paid flag is memory only: a fresh process charges the running cycle again.
    Date_掠夺数据::GetInstance().本次是否扣费 = false;
    d.临时记录时间 = 2;
    Fun_经济一秒();
    EXPECT_EQ(库存("能源"), LNumber(80));
    EXPECT_EQ(d.临时记录时间, 1);
}

TEST_F(EconomySecond, PlunderPayoutGoesToTheTransferSpaceAndRechargesTheNextCycle) {
    auto& d = 掠夺();
    d.是否在掠夺 = true;
    d.多少秒获得资源 = 40;
    d.临时记录时间 = 0;
    d.每次掠夺资源 = LNumber(1000);
    d.每次掠夺消耗的能源数量 = 1;
    d.每次掠夺消耗的粮食数量 = 1;
    设库存("能源", 10);
    设库存("粮食", 10);
    Date_掠夺数据::GetInstance().本次是否扣费 = true;
    Fun_经济一秒();
    for (const auto& [name, row] : 仓库().Dict_仓库数据) {
        auto it = d.Dict_中转空间.find(name);
        ASSERT_NE(it, d.Dict_中转空间.end()) << name;
        EXPECT_GE(it->second, LNumber(1)) << name;  // a conversion of zero still pays 1 to 4
    }
    EXPECT_EQ(库存("能源"), LNumber(9));  // the next cycle is charged in the same second
    EXPECT_EQ(d.临时记录时间, 39);
}

TEST_F(EconomySecond, PlunderLootTooSmallOrTooLarge) {
    struct Case {
        const char* what;
        LNumber loot;
        bool paid;
    } cases[] = {
        {"not more than the number of resources: nothing", LNumber(3), false},
        {"far beyond 32 bits: saturated, not wrapped", LNumber(5, 10), true},
    };
    for (const auto& c : cases) {
        auto& d = 掠夺();
        d = Zdy_掠夺数据();
        d.是否在掠夺 = true;
        d.多少秒获得资源 = 40;
        d.临时记录时间 = 0;
        d.每次掠夺资源 = c.loot;
        d.每次掠夺消耗的能源数量 = 1;  // and the next cycle cannot be paid
        Fun_经济一秒();
        auto it = d.Dict_中转空间.find("能源");
        EXPECT_EQ(it != d.Dict_中转空间.end() && it->second > LNumber(0), c.paid) << c.what;
        EXPECT_EQ(d.临时记录时间, 40) << c.what;  // unpaid: restarted, not counted
    }
}

TEST_F(EconomySecond, AutomaticClicksRunWhileSwitchedOnAndTellThePage) {
    auto& c = Date_殖民数据::GetInstance();
    c.Fun_星系配置初始化(false);
    c.殖民数据.每秒自动点击次数 = 4;
    设库存("仿生人", 1e9);
    Fun_经济一秒();
    EXPECT_TRUE(batches.empty());
    EXPECT_EQ(库存("仿生人"), LNumber(1e9));

    c.殖民数据.是否开启自动殖民 = true;
    Fun_经济一秒();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_TRUE(batches[0].完整);
    EXPECT_EQ(batches[0].总消耗, c.殖民数据.点击效率 * 4);
    EXPECT_EQ(库存("仿生人"), LNumber(1e9) - c.殖民数据.点击效率 * 4);
    EXPECT_EQ(c.殖民数据.已殖民人口, batches[0].总殖民);
}

// A run of n seconds leaves every manager as n single seconds do: the save files of both are
// equal byte for byte, whether the run tells the screens every second or only in its last.
TEST_F(EconomySecond, ARunOfManySecondsSavesWhatAsManySingleSecondsSave) {
    const int seconds = 700;  // long enough for plunder cycles, bonus ends and a galaxy's clicks
    auto start = [&] {
        state_test::ResetManagers();
        仓库().Fun_数据初始化();
        资源().Fun_数据初始化();
        Date_殖民数据::GetInstance().Fun_星系配置初始化(false);
        for (auto it = 资源().Dict_资源数据.begin(); it != 资源().Dict_资源数据.end(); ++it) {
            it.value().是否解锁 = true;
            it.value().是否工作 = true;
            it.value().等级 = 40;
        }
        for (const auto& name : 仓库().List_所有资源) 设库存(name, 1e7);
        资源().Dict_广告数据.find("获取能源").value().加成剩余时间 = 300;
        设施("太阳能帆板").广告加成 = 2;
        auto& d = 掠夺();
        d.是否在掠夺 = true;
        d.每次掠夺资源 = LNumber(100000);
        d.每次掠夺消耗的能源数量 = 10;
        d.每次掠夺消耗的粮食数量 = 10;
        auto& c = Date_殖民数据::GetInstance().殖民数据;
        c.是否开启自动殖民 = true;
        c.每秒自动点击次数 = 30;
        Date_掠夺数据::GetInstance().本次是否扣费 = false;
        Mod_方法::SetRandomSeed(11);
    };
    auto saved = [&] {
        SaveAllData();
        std::vector<std::string> files;
        for (const auto& f : state_test::kAllFiles) files.push_back(ReadBytes(dir / fs::u8path(f)));
        return files;
    };
    start();
    for (int i = 0; i < seconds; ++i) Fun_经济一秒();
    const auto singles = saved();
    const auto singleRates = rates.size();
    EXPECT_GT(Date_殖民数据::GetInstance().殖民数据.已殖民次数 + Date_殖民数据::GetInstance().殖民数据.殖民ID,
              0);

    for (经济通知 mode : {经济通知::每秒, 经济通知::最后一秒}) {
        rates.clear();
        batches.clear();
        start();
        Fun_经济运行(seconds, mode);
        const auto run = saved();
        for (std::size_t f = 0; f < run.size(); ++f)
            EXPECT_EQ(run[f], singles[f])
                << state_test::kAllFiles[f] << " after a run, mode " << static_cast<int>(mode);
        if (mode == 经济通知::每秒) {
            EXPECT_EQ(rates.size(), singleRates);
            EXPECT_EQ(batches.size(), static_cast<std::size_t>(seconds));
        } else {
            EXPECT_EQ(rates.size(), 仓库().Dict_仓库数据.size());  // the last second's alone
            EXPECT_EQ(batches.size(), 1u);
        }
    }
}

}  // namespace
