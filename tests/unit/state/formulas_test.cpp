// The state formulas as tables: facility rates of the three formulas, upgrade prices, grinder
// records, galaxy figures, plunder values, offline efficiencies and the jackpot.
#include <string>

#include "tests/unit/state/state_fixture.hpp"

namespace state_test {
namespace {

// Checks the managers' formulas against literal figures. A typical case fills a record in a fresh
// object or in the manager itself, calls the formula with a target level, where 0 stands for the
// level in the record, and reads the result back from that record. The set-up puts fixed
// conversion ratios into the shared price table before each test, and the facility rates depend on
// them. Prices, galaxy, plunder and offline figures use integer steps in the level or index, so
// the tables take values on both sides of such steps.
class Formulas : public StateTest {
  protected:
    void SetUp() override {
        StateTest::SetUp();
        // A price table of our own so the cases do not move with the game's content.
        auto& table = Date_仓库数据::GetInstance().Dict_仓库配置;
        // Only these names are set; the conversion between two of them follows from their ratios,
        // such as 30 energy being 15 of a resource with ratio 2.
        for (auto [name, ratio] : std::initializer_list<std::pair<const char*, int>>{{"能源", 1},
                                                                                     {"粮食", 2},
                                                                                     {"仿生人", 5},
                                                                                     {"铜精", 3},
                                                                                     {"耀银", 3},
                                                                                     {"魔金", 3},
                                                                                     {"圣银", 3},
                                                                                     {"铜矿", 3},
                                                                                     {"金矿", 8},
                                                                                     {"星尘", 7}})
            table[name] = Zdy_仓库配置{name, "测试", ratio};
    }
};

// The last two fields are the expected rates per second. The bonus multiplies production only: the
// ore rows keep a consumption of 600 while production goes from 400 to 800.
struct RateCase {
    const char* type;
    int id;
    int level;
    int bonus;
    const char* input;
    const char* output;
    double consumption;
    double production;
};

TEST_F(Formulas, FacilityRatesFollowTheirTypeFormula) {
    // Ore with ID 1 at level 2 has P = 25 × 2 × 4 = 200: production is doubled to 400, and
    // consumption is 200 × 3 = 600 from the ratio 3 of the ore against 1 of energy. In the mineral
    // rows 30 energy converts to 10, which becomes 5, 3 (from 3.33), 1 (from 1.67) or stays 10.
    const RateCase cases[] = {
        // General formula: energy is not doubled, everything else is.
        {"获取能源", 2, 3, 1, "无", "能源", 0, 360},
        {"获取能源", 2, 3, 2, "无", "能源", 0, 720},
        {"获取能源", 1, 1, 1, "粮食", "能源", 15, 30},
        {"获取粮食", 1, 1, 1, "能源", "粮食", 24, 24},
        {"获取仿生人", 1, 2, 1, "粮食", "仿生人", 45, 36},
        // Mineral inputs: 铜精 halves, 耀银 a third, 魔金 a sixth (then whole), others unchanged.
        {"获取能源", 1, 1, 1, "铜精", "能源", 5, 30},
        {"获取能源", 1, 1, 1, "耀银", "能源", 3, 30},
        {"获取能源", 1, 1, 1, "魔金", "能源", 1, 30},
        {"获取能源", 1, 1, 1, "圣银", "能源", 10, 30},
        // Ore formula: P = 25 × level × (5 − ID), no rounding of the conversion.
        {"挖取矿石", 1, 2, 1, "能源", "铜矿", 600, 400},
        {"挖取矿石", 1, 2, 2, "能源", "铜矿", 600, 800},
        {"挖取矿石", 5, 3, 1, "能源", "铜矿", 0, 0},
        {"挖取矿石", 6, 1, 1, "能源", "铜矿", -75, -50},
        // Synthesis formula: P = 8 × level × (9 − ID); 金矿 halves the whole conversion (7 → 3).
        {"合成矿石", 8, 1, 1, "金矿", "星尘", 3, 16},
        {"合成矿石", 1, 1, 1, "铜矿", "铜精", 64, 128},
        {"合成矿石", 9, 4, 1, "铜矿", "铜精", 0, 0},
        // An input missing from the price table costs nothing.
        {"合成矿石", 1, 1, 1, "未知矿", "铜精", 0, 128},
    };
    for (const auto& c : cases) {
        Zdy_资源数据 f;
        f.资源类型 = c.type;
        f.ID = c.id;
        f.等级 = c.level;
        f.广告加成 = c.bonus;
        f.每秒消耗物资名称 = c.input;
        f.每秒生产物资名称 = c.output;
        Date_资源数据::GetInstance().Fun_获取该设施数据(f, 0);
        // Names the row in a failure message, since all rows share the same two checks.
        SCOPED_TRACE(std::string(c.type) + " ID" + std::to_string(c.id) + " Lv" + std::to_string(c.level) +
                     " " + c.input);
        EXPECT_DOUBLE_EQ(f.每秒消耗物资数量.Fun_返回双精度小数(), c.consumption);
        EXPECT_DOUBLE_EQ(f.每秒生产物资数量.Fun_返回双精度小数(), c.production);
    }
}

TEST_F(Formulas, TargetLevelOverridesTheCurrentLevelAndUnknownTypesKeepTheirRates) {
    Zdy_资源数据 f;
    f.资源类型 = "获取能源";
    f.ID = 2;
    f.等级 = 1;
    f.每秒生产物资名称 = "能源";
    // The stored level is 1, yet the result is the 360 of level 3, as in the first row of the rate
    // table.
    Date_资源数据::GetInstance().Fun_获取该设施数据(f, 3);
    EXPECT_DOUBLE_EQ(f.每秒生产物资数量.Fun_返回双精度小数(), 360);

    Zdy_资源数据 odd;
    odd.资源类型 = "未知";
    odd.ID = 2;
    // A type without a formula leaves the rate alone, so the 7 set here must still be there
    // afterwards.
    odd.每秒生产物资数量 = LNumber(7);
    Date_资源数据::GetInstance().Fun_获取该设施数据(odd, 0);
    EXPECT_DOUBLE_EQ(odd.每秒生产物资数量.Fun_返回双精度小数(), 7);
}

TEST_F(Formulas, HugeLevelsWrapIn32BitsInsteadOfOverflowing) {
    Zdy_资源数据 f;
    f.资源类型 = "获取能源";
    f.ID = 8;
    f.等级 = 2'000'000'000;
    f.每秒生产物资名称 = "能源";
    Date_资源数据::GetInstance().Fun_获取该设施数据(f, 0);  // must not trip the sanitizer
    // The true product is 2.4e12, far beyond 32 bits. Cut to its low 32 bits and read as signed it
    // becomes -886718464, which is the rate expected below.
    const std::int64_t exact = std::int64_t{2'000'000'000} * 10 * 8 * 5 * 3;
    EXPECT_DOUBLE_EQ(f.每秒生产物资数量.Fun_返回双精度小数(),
                     static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(exact))));
}

TEST_F(Formulas, UpgradePriceByTypeIdAndLevel) {
    struct Case {
        const char* type;
        int id, level, target;
        double price;
    };
    // The energy rows fit 500 × target × ID × (target / 2 + 1) with integer division: target 4
    // with ID 2 gives 500 × 4 × 2 × 3 = 12000. The other types cost 2, 3, 4 and 5 times as much,
    // an empty type costs the same as energy, and target 0 prices the record's own level.
    const Case cases[] = {
        {"获取能源", 1, 1, 2, 2000},
        {"获取能源", 2, 3, 4, 12000},
        {"获取能源", 1, 3, 0, 3000},
        {"获取粮食", 1, 1, 2, 4000},
        {"获取仿生人", 1, 1, 2, 6000},
        {"挖取矿石", 1, 1, 2, 8000},
        {"合成矿石", 1, 1, 2, 10000},
        {"", 1, 1, 2, 2000},
        {"获取能源", 3, 1, 5, 100 * 5 * 3 * 3 * 5},
    };
    for (const auto& c : cases) {
        Zdy_资源数据 f;
        f.资源类型 = c.type;
        f.ID = c.id;
        f.等级 = c.level;
        SCOPED_TRACE(std::string(c.type) + " ->" + std::to_string(c.target));
        EXPECT_DOUBLE_EQ(Date_资源数据::GetInstance().Fun_获取升级消耗(f, c.target).Fun_返回双精度小数(),
                         c.price);
    }
}

TEST_F(Formulas, GrinderRecordDerivesFromLevelAndBonus) {
    Zdy_肝帝数据 g;
    g.等级 = 3;
    g.额外加成 = 2;
    Date_资源数据::GetInstance().Fun_获取肝帝数据(g, 0);
    EXPECT_EQ(g.最大等级, 100);
    EXPECT_DOUBLE_EQ(g.今日最大点击数.Fun_返回双精度小数(), 3000000);
    EXPECT_DOUBLE_EQ(g.升级需要点击的次数.Fun_返回双精度小数(), 30000);
    EXPECT_EQ(g.单次点击增加数量, 30);
    // Target 5 overrides the stored level 3: the clicks needed go from 30000 to 50000 and the gain
    // per click from 30 to 50.
    Date_资源数据::GetInstance().Fun_获取肝帝数据(g, 5);
    EXPECT_DOUBLE_EQ(g.升级需要点击的次数.Fun_返回双精度小数(), 50000);
    EXPECT_EQ(g.单次点击增加数量, 50);
}

TEST_F(Formulas, GalaxyFiguresPerIndexAndCycle) {
    struct Case {
        int id, cycle;
        const char* name;
        int planets;
        double population, reward;
    };
    // Planets are 10 × (id + 1) × (cycle + 1) and the reward is 1000 per planet. Population is
    // 6666 × (id + 1)² × (id / 3 + 1) × (cycle + 1) with integer division, so id 3 gives 6666 × 16
    // × 2 = 213312. Index 26 becomes index 0 of the next cycle.
    const Case cases[] = {
        {0, 0, "A星系", 10, 6666, 10000},        {1, 0, "B星系", 20, 26664, 20000},
        {2, 0, "C星系", 30, 59994, 30000},       {3, 0, "D星系", 40, 213312, 40000},
        {25, 0, "Z星系", 260, 40555944, 260000}, {0, 1, "A星系", 20, 13332, 20000},
        {25, 1, "Z星系", 520, 81111888, 520000}, {26, 0, "A星系", 20, 13332, 20000},  // past the end
        {-3, 0, "A星系", 10, 6666, 10000},  // a damaged index starts the list again
    };
    auto& m = Date_殖民数据::GetInstance();
    for (const auto& c : cases) {
        // A fresh record for each row keeps the cycle and index of the previous one from leaking
        // in.
        m.殖民数据 = Zdy_殖民数据();
        m.殖民数据.殖民ID = c.id;
        m.殖民数据.已循环次数 = c.cycle;
        // False computes the figures for the current position, and true, as in the next test,
        // moves to the next galaxy first.
        m.Fun_星系配置初始化(false);
        SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.cycle));
        EXPECT_EQ(m.殖民数据.殖民星系, c.name);
        EXPECT_EQ(m.殖民数据.总殖民次数, c.planets);
        EXPECT_DOUBLE_EQ(m.殖民数据.单次需要殖民的总人口.Fun_返回双精度小数(), c.population);
        EXPECT_DOUBLE_EQ(m.殖民数据.奖励的能源.Fun_返回双精度小数(), c.reward);
        EXPECT_EQ(m.殖民数据.提升的等级, 5);
    }
}

TEST_F(Formulas, CompletingAGalaxyAdvancesAndZWrapsToTheNextCycle) {
    auto& m = Date_殖民数据::GetInstance();
    m.殖民数据.殖民ID = 25;
    // This is the state just before the last of Z's 260 planets. Both the planet count and the
    // partly filled population must be cleared by the move, and the new cycle doubles A's 10
    // planets to 20.
    m.殖民数据.已殖民次数 = 259;
    m.殖民数据.已殖民人口 = LNumber(1234);
    m.Fun_星系配置初始化(true);
    EXPECT_EQ(m.殖民数据.殖民星系, "A星系");
    EXPECT_EQ(m.殖民数据.已循环次数, 1);
    EXPECT_EQ(m.殖民数据.已殖民次数, 0);
    EXPECT_TRUE(m.殖民数据.已殖民人口.isZero());
    EXPECT_EQ(m.殖民数据.总殖民次数, 20);
    EXPECT_DOUBLE_EQ(m.殖民数据.奖励的能源.Fun_返回双精度小数(), 20000);
}

TEST_F(Formulas, ClickerValuesPerLevel) {
    auto& m = Date_殖民数据::GetInstance();
    // The galaxy set-up also fills the clicker values from the record's levels, which is why they
    // can be checked right after it.
    m.Fun_星系配置初始化(false);
    EXPECT_DOUBLE_EQ(m.殖民数据.点击效率.Fun_返回双精度小数(), 10);
    EXPECT_DOUBLE_EQ(m.殖民数据.额外殖民.Fun_返回双精度小数(), 5);
    EXPECT_EQ(m.殖民数据.暴击几率, 1);
    EXPECT_EQ(m.殖民数据.每秒自动点击次数, 5);
    m.Fun_获取点击数据(7);
    m.Fun_获取额外数据(7);
    m.Fun_获取暴击数据(7);
    m.Fun_获取自动点击数据(7);
    EXPECT_DOUBLE_EQ(m.殖民数据.点击效率.Fun_返回双精度小数(), 70);
    EXPECT_DOUBLE_EQ(m.殖民数据.额外殖民.Fun_返回双精度小数(), 35);
    EXPECT_EQ(m.殖民数据.暴击几率, 7);
    EXPECT_EQ(m.殖民数据.每秒自动点击次数, 35);
}

TEST_F(Formulas, PlunderValuePerLevel) {
    // The value is 3000 × level × (level / 5 + 1) with integer division, so it jumps from 12000 at
    // level 4 to 30000 at level 5. Level 2000 would give 2406000000 and is held at the largest
    // 32-bit integer.
    const std::pair<int, double> cases[] = {
        {1, 3000},      {2, 6000},       {4, 12000},         {5, 30000},
        {7, 42000},     {9, 54000},      {10, 90000},        {50, 1650000},
        {100, 6300000}, {200, 24600000}, {2000, 2147483647}, {50000, 2147483647}};  // capped, never wrapped
    auto& m = Date_掠夺数据::GetInstance();
    m.掠夺数据.资源获取等级 = 3;
    for (auto [level, value] : cases) {
        m.Fun_获得每次掠夺资源(level);
        EXPECT_DOUBLE_EQ(m.掠夺数据.每次掠夺资源.Fun_返回双精度小数(), value) << level;
    }
    // The calls above did not change the stored level: it is still 3 and gives 3000 × 3 = 9000.
    m.Fun_获得每次掠夺资源(0);  // the current level
    EXPECT_DOUBLE_EQ(m.掠夺数据.每次掠夺资源.Fun_返回双精度小数(), 9000);
}

TEST_F(Formulas, OfflineEfficienciesPerLevel) {
    struct Case {
        int level;
        double energy, food, people;
    };
    // Each value is a base of 6, 4 or 2 times level × (level / 2 + 1) with integer division: level
    // 5 gives 6 × 5 × 3 = 90 energy.
    const Case cases[] = {{1, 6, 4, 2},    {2, 24, 16, 8},      {3, 36, 24, 12},
                          {5, 90, 60, 30}, {10, 360, 240, 120}, {1000, 3006000, 2004000, 1002000}};
    auto& m = Date_离线管理::GetInstance();
    for (const auto& c : cases) {
        m.离线数据.能源等级 = m.离线数据.粮食等级 = m.离线数据.人口等级 = c.level;
        m.Fun_获取能源效率();
        m.Fun_获取粮食效率();
        m.Fun_获取人口效率();
        EXPECT_DOUBLE_EQ(m.离线数据.能源效率.Fun_返回双精度小数(), c.energy) << c.level;
        EXPECT_DOUBLE_EQ(m.离线数据.粮食效率.Fun_返回双精度小数(), c.food) << c.level;
        EXPECT_DOUBLE_EQ(m.离线数据.人口效率.Fun_返回双精度小数(), c.people) << c.level;
    }
}

TEST_F(Formulas, JackpotIsGrowthTimesCounter) {
    auto& m = Date_抽奖数据::GetInstance();
    // The jackpot is 6666 for each count, so 1500 gives 9999000.
    for (auto [counter, jackpot] : {std::pair{1, 6666.0}, {1500, 9999000.0}, {2000, 13332000.0}}) {
        m.抽奖数据.抽奖次数 = counter;
        m.Fun_本地读取();  // no file: the fixed parameters, then the jackpot
        EXPECT_DOUBLE_EQ(m.抽奖数据.奖池奖金.Fun_返回双精度小数(), jackpot);
        EXPECT_DOUBLE_EQ(m.抽奖数据.抽奖价格.Fun_返回双精度小数(), 666);
        EXPECT_DOUBLE_EQ(m.抽奖数据.多少次后重置.Fun_返回双精度小数(), 2000);
    }
}

}  // namespace
}  // namespace state_test
