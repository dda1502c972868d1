// The "下一步" line's rules, one state per rule of docs/NEXT_STEP.md, in the order they are tried.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/state/colonization.hpp"
#include "game/state/next_step.hpp"
#include "game/state/resources.hpp"
#include "game/state/warehouse.hpp"
#include "state_fixture.hpp"

namespace {

using NextStep = state_test::StateTest;

// These helpers write straight into the managers' live records, which Fun_下一步提示 then reads, so no
// save or tick is involved. operator[] adds an entry for an unknown key, so a misspelt name gives
// a new record instead of an error.
Zdy_资源数据& F(const char* key) {
    return Date_资源数据::GetInstance().Dict_资源数据[key];
}
void Stock(const char* name, double v) {
    Date_仓库数据::GetInstance().Dict_仓库数据[name].当前库存 = LNumber(v);
}
Zdy_殖民数据& C() {
    return Date_殖民数据::GetInstance().殖民数据;
}

TEST_F(NextStep, EachRuleInItsTurn) {
    struct Case {
        const char* rule;
        std::function<void()> state;  // applied on top of the cases before it
        const char* line;
    } cases[] = {
        {"1 a new game", [] {}, "下一步：到【粮食】开始水培农场，孵化仿生人要吃粮食"},
        {"2 the farm runs", [] { F("水培农场").是否工作 = true; },
         "下一步：到【仿生人】开始仿生人孵化舱，殖民要消耗仿生人"},
        {"3 the hatchery starves",
         [] {
             F("仿生人孵化舱").是否工作 = true;
             F("仿生人孵化舱").是否资源不足 = true;
         },
         "下一步：仿生人孵化舱缺少粮食，先提高粮食的产量"},
        {"4 no androids yet", [] { F("仿生人孵化舱").是否资源不足 = false; },
         "下一步：等仿生人攒到10，就去【殖民】点击星球"},
        {"4 androids for a press", [] { Stock("仿生人", 10); },
         "下一步：到【殖民】点击星球，每次消耗仿生人10"},
        {"8 a planet begun, no energy, no androids",
         [] {
             // Energy goes to 0 so that no level can be bought, and the 15 people mark the planet
             // as begun. The next two cases put back androids, then energy, and energy wins.
             Stock("仿生人", 0);
             Stock("能源", 0);
             C().已殖民人口 = LNumber(15);
         },
         "下一步：攒能源升级"},
        {"7 androids, no energy", [] { Stock("仿生人", 500); }, "下一步：继续殖民A星系，还剩10颗星球"},
        {"5 energy for a level", [] { Stock("能源", 1e9); }, "下一步：到【"},
        {"6 a new galaxy",
         [] {
             Stock("能源", 0);
             C().已殖民人口 = LNumber(0);
             C().殖民ID = 1;
         },
         "下一步：到【殖民】开始殖民新的"},
    };
    LoadAllData();
    // Empty stocks and stopped facilities make rule 1 the first to hold, whatever the fresh load
    // left running.
    for (const auto& name : Date_仓库数据::GetInstance().List_所有资源) Stock(name.c_str(), 0);
    for (auto it = Date_资源数据::GetInstance().Dict_资源数据.begin();
         it != Date_资源数据::GetInstance().Dict_资源数据.end(); ++it)
        it.value().是否工作 = false;
    for (const Case& c : cases) {
        c.state();
        const std::string line = Fun_下一步提示();
        // Searching back from position 0 tests for a prefix, so a case may give just the start of
        // a line where the rest varies.
        EXPECT_EQ(line.rfind(c.line, 0), 0u) << c.rule << ": " << line;
    }
}

// With plenty of energy in stock, asking three times must neither spend it nor start the farm.
TEST_F(NextStep, ChangesNothing) {
    LoadAllData();
    Stock("能源", 1e9);
    const double before = static_cast<double>(Date_仓库数据::GetInstance().Fun_获取资源数量("能源"));
    for (int i = 0; i < 3; ++i) Fun_下一步提示();
    EXPECT_EQ(static_cast<double>(Date_仓库数据::GetInstance().Fun_获取资源数量("能源")), before);
    EXPECT_FALSE(F("水培农场").是否工作);
}

}  // namespace
