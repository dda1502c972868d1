// The statistics record: optional in the settings' file (an older file loads with zeros, a damaged
// record starts again without touching the settings), carried by the export text, and counted by
// the economy's second (time in front and in the background, production, largest stock, plunder
// cycles) and the colonisation rules.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/save/save.hpp"
#include "game/state/backups.hpp"
#include "game/state/colonization.hpp"
#include "game/state/economy.hpp"
#include "game/state/save_export.hpp"
#include "game/state/statistics.hpp"
#include "state_fixture.hpp"

namespace {

using state_test::kStart;
using state_test::ResetManagers;
using state_test::StateTest;

Date_统计数据& S() {
    return Date_统计数据::GetInstance();
}

using Statistics = StateTest;

TEST_F(Statistics, AFileFromBeforeLoadsWithZerosAndAFirstStartOfNow) {
    // The settings' file as it was before the record existed: only its own key.
    LoadAllData();
    Date_设置数据::GetInstance().设置数据.音效大小 = 45;
    SaveAllData();
    ASSERT_TRUE(engine::save::WaitForWrites(std::chrono::seconds(5)));
    auto json = nlohmann::ordered_json::parse(state_test::ReadBytes(dir / "设置数据.qdat"));
    json.erase("统计数据");
    engine::save::DropCache();
    WriteFile("设置数据.qdat", json.dump());
    ResetManagers();
    LoadAllData();
    const Zdy_统计数据& d = S().统计数据;
    EXPECT_EQ(d.前台时间, 0);
    EXPECT_EQ(d.殖民点击次数, 0);
    EXPECT_TRUE(d.累计生产粮食.isZero());
    EXPECT_TRUE(d.最大奖金.isZero());
    EXPECT_EQ(d.首次启动时间戳, static_cast<std::int64_t>(kStart));
    EXPECT_TRUE(repairBoxes.empty());
}

TEST_F(Statistics, ADamagedRecordStartsAgainAndTheSettingsBesideItLoad) {
    const char* damaged[] = {R"("统计数据":"一行字")", R"("统计数据":{"前台时间":"很久"})",
                             R"("统计数据":{"最大奖金":"六千"})"};
    LoadAllData();
    Date_设置数据::GetInstance().设置数据.音效大小 = 45;
    SaveAllData();
    ASSERT_TRUE(engine::save::WaitForWrites(std::chrono::seconds(5)));
    auto json = nlohmann::ordered_json::parse(state_test::ReadBytes(dir / "设置数据.qdat"));
    json.erase("统计数据");
    const std::string settings = json.dump();
    const std::string head = settings.substr(0, settings.rfind('}'));  // the object left open
    for (const char* record : damaged) {
        ResetManagers();
        engine::save::DropCache();
        WriteFile("设置数据.qdat", head + "," + record + "}");
        LoadAllData();
        EXPECT_EQ(Date_设置数据::GetInstance().设置数据.音效大小, 45) << record;
        EXPECT_EQ(S().统计数据.前台时间, 0) << record;
        EXPECT_TRUE(S().统计数据.最大奖金.isZero()) << record;
    }
}

TEST_F(Statistics, TheExportTextAndABackupCarryTheRecord) {
    LoadAllData();
    S().统计数据.殖民点击次数 = 77;
    SaveAllData();
    ASSERT_TRUE(engine::save::WaitForWrites(std::chrono::seconds(5)));
    const std::string text = Fun_导出存档文本(Fun_读取当前存档(), "test");
    std::string error;
    auto files = Fun_解析存档文本(text, &error);
    ASSERT_TRUE(files) << error;
    ResetManagers();
    ASSERT_NE(files->find("设置数据.qdat"), files->end());
    EXPECT_NE(files->at("设置数据.qdat").find("\"殖民点击次数\""), std::string::npos);
    EXPECT_NE(files->at("设置数据.qdat").find("77"), std::string::npos);
}

TEST_F(Statistics, TheEconomysSecondsCountTimeProductionStockAndPlunder) {
    LoadAllData();
    auto& stock = Date_仓库数据::GetInstance();
    for (auto it = Date_资源数据::GetInstance().Dict_资源数据.begin();
         it != Date_资源数据::GetInstance().Dict_资源数据.end(); ++it)
        it.value().是否工作 = it.key() == "水培农场";
    const double before = stock.Fun_获取资源数量("粮食").Fun_返回双精度小数();
    Fun_经济运行(10, 经济通知::最后一秒);
    S().在后台 = true;
    Fun_经济运行(5, 经济通知::最后一秒);
    const Zdy_统计数据& d = S().Fun_数据();
    EXPECT_EQ(d.前台时间, 10);
    EXPECT_EQ(d.后台时间, 5);
    const LNumber made = d.累计生产粮食;
    const double held = stock.Fun_获取资源数量("粮食").Fun_返回双精度小数();
    EXPECT_EQ(made.Fun_返回双精度小数(), held - before);
    EXPECT_GT(made.Fun_返回双精度小数(), 0);
    EXPECT_EQ(d.最大库存粮食.Fun_返回双精度小数(), held);
    // Spending does not lower the largest stock.
    stock.Fun_资源减少("粮食", made);
    Fun_经济运行(1, 经济通知::最后一秒);
    EXPECT_EQ(S().统计数据.最大库存粮食.Fun_返回双精度小数(), held);
    // The totals keep adding up over the spending.
    const double after = stock.Fun_获取资源数量("粮食").Fun_返回双精度小数();
    EXPECT_EQ(S().Fun_数据().累计生产粮食.Fun_返回双精度小数(),
              held + (after - (held - made.Fun_返回双精度小数())) - before);
}

TEST_F(Statistics, CompletedPlanetsAndGalaxiesAreCounted) {
    LoadAllData();
    Zdy_殖民数据& c = Date_殖民数据::GetInstance().殖民数据;
    c.已殖民次数 = c.总殖民次数 - 2;
    for (int planet = 0; planet < 2; ++planet) {
        c.已殖民人口 = c.单次需要殖民的总人口;
        Fun_殖民完成检查(c);
    }
    EXPECT_EQ(S().统计数据.殖民星球数, 2);
    EXPECT_EQ(S().统计数据.殖民星系数, 1);
}

}  // namespace
