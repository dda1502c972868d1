// Loading and saving of every manager: round trips, the shared file of three keys, the two
// "广告数据" keys, after-load steps (cap migration, plunder normalisation, offline red dot, daily
// reset, version gate, settings applied) and the repair path of a damaged file.
#include <fstream>

#include <nlohmann/json.hpp>

#include "game/state/managers.hpp"
#include "tests/unit/state/state_fixture.hpp"

namespace state_test {
namespace {

using Persistence = StateTest;

// Saves manager records into the test's own folder and checks what a later start makes of them.
// Most tests change a record, save it, reset the managers and load again, and they fetch the
// instance anew after the reset instead of using an old reference. Others write raw or damaged
// files, move the frozen clock or put a folder where a file belongs. The repair boxes, log lines,
// volumes and red dots collected by the fixture show what the player would notice. The last tests
// run all managers together through the joint load and save.
TEST_F(Persistence, WarehouseRoundTripKeepsNamesOutsideThePriceTable) {
    auto& w = Date_仓库数据::GetInstance();
    w.Fun_资源增加("能源", LNumber(1.5, 3));
    w.Fun_资源增加("兑换码礼物", LNumber(42));
    w.Fun_本地保存();
    ResetManagers();
    auto& loaded = Date_仓库数据::GetInstance();
    loaded.Fun_本地读取();
    EXPECT_TRUE(loaded.Fun_获取资源数量("能源") == LNumber(1.5, 3));
    EXPECT_DOUBLE_EQ(loaded.Fun_获取资源数量("兑换码礼物").Fun_返回双精度小数(), 42);
    // The resource list comes from the configuration on load, not from the two names that were
    // saved.
    EXPECT_FALSE(loaded.List_所有资源.empty());
    EXPECT_TRUE(repairBoxes.empty());
}

TEST_F(Persistence, ResourceFileHoldsThreeKeysAndSavingOneManagerKeepsTheOthers) {
    // The warehouse is loaded first because facility rates are converted through its price table.
    Date_仓库数据::GetInstance().Fun_本地读取();
    auto& r = Date_资源数据::GetInstance();
    r.Fun_本地读取();
    auto& first = r.Dict_资源数据.begin().value();
    first.等级 = 7;
    first.是否工作 = true;
    r.Dict_肝帝数据["获取粮食"].今日点击次数 = LNumber(99);
    r.Dict_广告数据["挖取矿石"].加成剩余时间 = 120;
    r.Fun_本地保存();
    for (const char* k : {"资源数据", "肝帝数据", "广告数据"})
        EXPECT_TRUE(engine::save::KeyExists(k, "资源数据.qdat")) << k;

    // The advert manager's "广告数据" lives in its own file and does not touch the resource file.
    Date_广告数据::GetInstance().Fun_获取广告信息("掠夺加速").当前观看次数 = 2;
    Date_广告数据::GetInstance().Fun_本地保存();
    ResetManagers();
    Date_广告数据::GetInstance().Fun_本地读取();
    Date_仓库数据::GetInstance().Fun_本地读取();
    auto& again = Date_资源数据::GetInstance();
    again.Fun_本地读取();
    EXPECT_EQ(again.Dict_资源数据.begin()->second.等级, 7);
    EXPECT_TRUE(again.Dict_资源数据.begin()->second.是否工作);
    EXPECT_DOUBLE_EQ(again.Dict_肝帝数据["获取粮食"].今日点击次数.Fun_返回双精度小数(), 99);
    EXPECT_EQ(again.Dict_广告数据["挖取矿石"].加成剩余时间, 120);
    // Exactly one record shows that the five facility bonuses, stored under the same key in the
    // other file, did not end up here.
    EXPECT_EQ(Date_广告数据::GetInstance().Dict_广告信息.size(), 1u);
    EXPECT_EQ(Date_广告数据::GetInstance().Dict_广告信息["掠夺加速"].当前观看次数, 2);
    EXPECT_TRUE(repairBoxes.empty());
}

TEST_F(Persistence, LoadedFacilityRatesFollowTheSavedLevel) {
    Date_仓库数据::GetInstance().Fun_本地读取();
    auto& r = Date_资源数据::GetInstance();
    r.Fun_本地读取();
    auto& f = r.Dict_资源数据.begin().value();
    f.等级 = 4;
    r.Fun_本地保存();
    ResetManagers();
    Date_仓库数据::GetInstance().Fun_本地读取();
    auto& again = Date_资源数据::GetInstance();
    again.Fun_本地读取();
    // The expected rate is worked out on a copy with the level given outright, so a load that left
    // the rate at some other level would fail the comparison.
    Zdy_资源数据 expected = again.Dict_资源数据.begin()->second;
    again.Fun_获取该设施数据(expected, 4);
    EXPECT_TRUE(again.Dict_资源数据.begin()->second.每秒生产物资数量 == expected.每秒生产物资数量);
}

TEST_F(Persistence, StoredFacilityTheConfigurationDroppedSurvivesSaving) {
    // The record is complete, so that only its unknown name is special and nothing about its
    // fields asks for a repair.
    nlohmann::ordered_json stale = {{"等级", 9},
                                    {"最大等级", 30},
                                    {"广告加成", 1},
                                    {"是否解锁", true},
                                    {"是否工作", true},
                                    {"广告购买时间", 0},
                                    {"已过时间", 0},
                                    {"肝帝数据",
                                     {{"等级", 0},
                                      {"额外加成", 1},
                                      {"总点击次数", {{"coefficient", 0}, {"magnitude", 0}}},
                                      {"今日点击次数", {{"coefficient", 0}, {"magnitude", 0}}}}}};
    engine::save::SaveRaw("资源数据", nlohmann::ordered_json{{"旧设施", stale}}, "资源数据.qdat");
    Date_仓库数据::GetInstance().Fun_本地读取();
    auto& r = Date_资源数据::GetInstance();
    r.Fun_本地读取();
    EXPECT_TRUE(repairBoxes.empty());
    // The dropped facility must stay out of the live dictionary, where the game would run it, and
    // yet come back when the file is written.
    EXPECT_EQ(r.Dict_资源数据.count("旧设施"), 0u);
    r.Fun_本地保存();
    auto raw = engine::save::LoadRaw("资源数据", "资源数据.qdat");
    ASSERT_TRUE(raw.contains("旧设施"));
    EXPECT_EQ(raw["旧设施"]["等级"], 9);
}

TEST_F(Persistence, MissingConfigurationLeavesNoFacilitiesButKeepsTheSavedOnes) {
    Date_仓库数据::GetInstance().Fun_本地读取();
    Date_资源数据::GetInstance().Fun_本地读取();
    Date_资源数据::GetInstance().Dict_资源数据.begin().value().等级 = 6;
    Date_资源数据::GetInstance().Fun_本地保存();
    // The exact file content is kept for the comparison at the end, where a save made with an
    // empty dictionary must not have erased the player's progress.
    const auto saved = engine::save::LoadRaw("资源数据", "资源数据.qdat");

    // The folder does not exist, so neither configuration can be read. The managers are reset
    // afterwards so that they load again without it.
    engine::assets::SetRoot(dir / "没有资源");
    ResetManagers();
    auto& w = Date_仓库数据::GetInstance();
    auto& r = Date_资源数据::GetInstance();
    w.Fun_本地读取();
    r.Fun_本地读取();
    EXPECT_TRUE(LogContains("Res/Json/价格配置"));
    EXPECT_TRUE(LogContains("Res/Json/资源配置"));
    EXPECT_TRUE(w.Dict_仓库配置.empty());
    EXPECT_TRUE(r.Dict_资源数据.empty());
    EXPECT_TRUE(repairBoxes.empty());
    // With no prices a conversion gives 0.
    EXPECT_DOUBLE_EQ(w.Fun_比列转化("能源", "粮食", LNumber(10)).Fun_返回双精度小数(), 0);
    r.Fun_本地保存();
    EXPECT_EQ(engine::save::LoadRaw("资源数据", "资源数据.qdat"), saved);
}

TEST_F(Persistence, ColonizationCapMigrationRunsOnlyOnALoadedRecord) {
    auto& m = Date_殖民数据::GetInstance();
    m.Fun_本地读取();  // fresh install: no migration
    EXPECT_EQ(m.殖民数据.点击最大等级, 200);
    EXPECT_EQ(m.殖民数据.额外最大等级, 200);
    EXPECT_EQ(m.殖民数据.殖民星系, "A星系");

    // This is above the limit of 100, and the galaxy index set next is one past Z, so the load has
    // two values to bring back into range.
    m.殖民数据.暴击等级 = 120;
    m.殖民数据.殖民ID = 26;
    m.殖民数据.已殖民人口 = LNumber(500);
    m.殖民数据.是否开启自动殖民 = true;
    m.Fun_本地保存();
    ResetManagers();
    auto& again = Date_殖民数据::GetInstance();
    again.Fun_本地读取();
    EXPECT_EQ(again.殖民数据.暴击等级, 100);
    EXPECT_EQ(again.殖民数据.暴击几率, 100);
    EXPECT_EQ(again.殖民数据.点击最大等级, 1000);
    EXPECT_EQ(again.殖民数据.额外最大等级, 1000);
    EXPECT_EQ(again.殖民数据.暴击最大等级, 100);
    // Index 26 is read as the first galaxy of the second cycle. The population of 500 must survive
    // this, so the load may not treat it as a completed galaxy, which would clear it.
    EXPECT_EQ(again.殖民数据.殖民星系, "A星系");
    EXPECT_EQ(again.殖民数据.已循环次数, 1);
    EXPECT_TRUE(again.殖民数据.是否开启自动殖民);
    EXPECT_DOUBLE_EQ(again.殖民数据.已殖民人口.Fun_返回双精度小数(), 500);
}

TEST_F(Persistence, RaisingAllCapsRefreshesThePages) {
    Date_仓库数据::GetInstance().Fun_本地读取();
    Date_资源数据::GetInstance().Fun_本地读取();
    int refreshes = 0;
    Hooks().发送所有资源UI刷新 = [&] { ++refreshes; };
    auto& m = Date_殖民数据::GetInstance();
    m.Fun_本地读取();
    std::vector<int> before;
    // Both loops follow the same dictionary order, so the running index below pairs each facility
    // with its earlier limit.
    for (const auto& [k, f] : Date_资源数据::GetInstance().Dict_资源数据) before.push_back(f.最大等级);
    m.Fun_提升所有设施最大等级();
    size_t i = 0;
    for (const auto& [k, f] : Date_资源数据::GetInstance().Dict_资源数据)
        EXPECT_EQ(f.最大等级, before[i++] + 5);
    // One refresh covers all facilities; it is not sent for each of them.
    EXPECT_EQ(refreshes, 1);
}

TEST_F(Persistence, PlunderNormalisesTheCycleAndKeepsTheTransferSpace) {
    struct Case {
        // The seconds in the file, then the length of the first cycle and of the later ones after
        // loading. From 10 seconds up the later cycles become 20 while the first keeps the stored
        // value, and below 10 both stay as stored.
        int stored, first, cycle;
    };
    for (const Case c :
         {Case{40, 40, 20}, Case{20, 20, 20}, Case{10, 10, 20}, Case{9, 9, 9}, Case{0, 0, 0}}) {
        ResetManagers();
        auto& m = Date_掠夺数据::GetInstance();
        m.掠夺数据.多少秒获得资源 = c.stored;
        m.掠夺数据.资源获取等级 = 7;
        m.掠夺数据.资源获取最大等级 = 55;
        m.掠夺数据.是否在掠夺 = true;
        // Adding and taking away the same amount leaves an entry of zero. Taking from a resource
        // that has no entry creates one below zero, and both must come through the file unchanged.
        m.Fun_添加资源到中转中心("铜精", LNumber(30));
        m.Fun_减少资源到中转中心("铜精", LNumber(30));
        m.Fun_减少资源到中转中心("能源", LNumber(5));
        m.Fun_本地保存();
        ResetManagers();
        auto& again = Date_掠夺数据::GetInstance();
        again.Fun_本地读取();
        EXPECT_EQ(again.掠夺数据.临时记录时间, c.first) << c.stored;
        EXPECT_EQ(again.掠夺数据.多少秒获得资源, c.cycle) << c.stored;
        EXPECT_EQ(again.掠夺数据.资源获取等级, 7);
        // The stored limit of 55 is replaced by 200 on load, while the level of 7 is kept and
        // gives 3000 × 7 × 2 = 42000.
        EXPECT_EQ(again.掠夺数据.资源获取最大等级, 200);
        EXPECT_DOUBLE_EQ(again.掠夺数据.每次掠夺资源.Fun_返回双精度小数(), 42000);
        EXPECT_TRUE(again.掠夺数据.是否在掠夺);
        EXPECT_EQ(again.掠夺数据.每次掠夺消耗的能源数量, 200);
        EXPECT_EQ(again.掠夺数据.每次掠夺消耗的粮食数量, 100);
        EXPECT_TRUE(again.掠夺数据.Dict_中转空间["铜精"].isZero());
        EXPECT_DOUBLE_EQ(again.掠夺数据.Dict_中转空间["能源"].Fun_返回双精度小数(), -5);
    }
}

TEST_F(Persistence, FreshPlunderRunsAFortySecondFirstCycle) {
    auto& m = Date_掠夺数据::GetInstance();
    m.Fun_本地读取();
    EXPECT_EQ(m.掠夺数据.资源获取等级, 1);
    // The default of 40 seconds serves as the first cycle and then gives way to the usual 20.
    EXPECT_EQ(m.掠夺数据.临时记录时间, 40);
    EXPECT_EQ(m.掠夺数据.多少秒获得资源, 20);
    EXPECT_DOUBLE_EQ(m.掠夺数据.每次掠夺资源.Fun_返回双精度小数(), 3000);
}

TEST_F(Persistence, LotteryKeepsOnlyTheCounter) {
    auto& m = Date_抽奖数据::GetInstance();
    m.抽奖数据.抽奖次数 = 1500;
    // The price is changed here to show that it is not restored: after loading it is the fixed 666
    // again, and the jackpot is worked out anew from the counter.
    m.抽奖数据.抽奖价格 = LNumber(1);
    m.Fun_本地保存();
    ResetManagers();
    auto& again = Date_抽奖数据::GetInstance();
    again.Fun_本地读取();
    EXPECT_EQ(again.抽奖数据.抽奖次数, 1500);
    EXPECT_DOUBLE_EQ(again.抽奖数据.奖池奖金.Fun_返回双精度小数(), 9999000);
    EXPECT_DOUBLE_EQ(again.抽奖数据.抽奖价格.Fun_返回双精度小数(), 666);
}

TEST_F(Persistence, OfflineTimeAndRedDot) {
    // The red dot needs at least 300 seconds away. A clock set back gives a negative time, which
    // is kept as it is and lights nothing.
    for (auto [closed, dot] : {std::pair{299, false}, {300, true}, {-50, false}}) {
        ResetManagers();
        activated.clear();
        auto& m = Date_离线管理::GetInstance();
        m.离线数据.能源等级 = 5;
        m.离线数据.粮食等级 = 5;
        m.离线数据.人口等级 = 5;
        m.Fun_本地保存();
        // The clock has to move between the save, which stamps the time, and the load, which takes
        // the difference.
        engine::WallClock::Freeze(kStart + closed);
        ResetManagers();
        auto& again = Date_离线管理::GetInstance();
        again.Fun_本地读取();
        EXPECT_EQ(again.离线数据.离线时间, closed);
        EXPECT_EQ(again.离线数据.下线时间戳, static_cast<std::int64_t>(kStart));
        EXPECT_EQ(!activated.empty(), dot) << closed;
        if (dot) {
            EXPECT_EQ(activated[0], Date_离线管理::红点路径);
        }
        EXPECT_DOUBLE_EQ(again.离线数据.能源效率.Fun_返回双精度小数(), 90);
        EXPECT_DOUBLE_EQ(again.离线数据.粮食效率.Fun_返回双精度小数(), 60);
        EXPECT_DOUBLE_EQ(again.离线数据.人口效率.Fun_返回双精度小数(), 30);
        EXPECT_EQ(again.离线数据.能源最大等级, 1000);
        EXPECT_EQ(again.离线数据.人口最大等级, 1000);
        // The next round saves first and must stamp the start time again, or its difference would
        // be wrong.
        engine::WallClock::Freeze(kStart);
    }
}

TEST_F(Persistence, OfflineSaveStampsNowButKeepsTheLoadedStamp) {
    auto& m = Date_离线管理::GetInstance();
    m.Fun_本地读取();
    // Without a stored stamp the time away is 0, not the whole time since the epoch.
    EXPECT_EQ(m.离线数据.离线时间, 0);
    EXPECT_TRUE(activated.empty());
    EXPECT_DOUBLE_EQ(m.离线数据.能源效率.Fun_返回双精度小数(), 6);
    m.Fun_本地保存();
    engine::WallClock::Freeze(kStart + 10);
    m.Fun_本地保存();
    // Saving writes the current time to the file but leaves the stamp in memory as it was loaded,
    // 0 in this case.
    EXPECT_EQ(m.离线数据.下线时间戳, 0);
    EXPECT_EQ(engine::save::Load<Zdy_离线管理_存储>("离线数据", "离线数据.qdat").下线时间戳,
              static_cast<std::int64_t>(kStart + 10));
}

TEST_F(Persistence, DailyResetBoundaries) {
    struct Case {
        int elapsed;
        bool resets;
        int remaining;
    };
    // The time left is 86400 minus the time passed, and the reset needs it below zero: exactly one
    // day leaves 0 and does nothing, one second more leaves -1 and resets. A clock set back by 100
    // seconds leaves 86500.
    for (const Case c : {Case{0, false, 86400}, Case{86400, false, 0}, Case{86401, true, -1},
                         Case{3 * 86400, true, -2 * 86400}, Case{-100, false, 86500}}) {
        ResetManagers();
        // Without this the reset line logged in an earlier round would still be found in this one.
        engine::ClearLogHistory();
        auto& d = Date_每日重置::GetInstance();
        d.每日重置.今日第一次启动时间戳 = static_cast<std::int64_t>(kStart);
        Date_广告数据::GetInstance().Fun_获取广告信息("掠夺加速").当前观看次数 = 3;
        Date_广告数据::GetInstance().Fun_获取广告信息("掠夺加速").时间戳 = 777;
        Date_资源数据::GetInstance().Dict_肝帝数据["获取能源"].今日点击次数 = LNumber(50);
        engine::WallClock::Freeze(kStart + c.elapsed);
        d.Fun_查看是否可以重置();
        SCOPED_TRACE(c.elapsed);
        EXPECT_EQ(d.每日重置.剩余时间, c.remaining);
        EXPECT_EQ(LogHas("凌晨重置数据"), c.resets);
        EXPECT_EQ(Date_广告数据::GetInstance().Dict_广告信息["掠夺加速"].当前观看次数, c.resets ? 0 : 3);
        // The reset clears the watch count but not the advert's time stamp.
        EXPECT_EQ(Date_广告数据::GetInstance().Dict_广告信息["掠夺加速"].时间戳, 777);
        EXPECT_EQ(Date_资源数据::GetInstance().Dict_肝帝数据["获取能源"].今日点击次数.isZero(), c.resets);
        // After a reset the new day starts now, even when several days have passed; otherwise the
        // old start stays.
        EXPECT_EQ(d.每日重置.今日第一次启动时间戳,
                  static_cast<std::int64_t>(c.resets ? kStart + c.elapsed : kStart));
    }
}

TEST_F(Persistence, DailyResetStartsTheDayOnFirstRunAndCountsDownAfterwards) {
    auto& d = Date_每日重置::GetInstance();
    d.Fun_本地读取();
    EXPECT_TRUE(LogHas("凌晨重置数据"));
    EXPECT_EQ(d.每日重置.今日第一次启动时间戳, static_cast<std::int64_t>(kStart));
    // The first run counts as a reset, and the time left is not worked out until the next check.
    EXPECT_EQ(d.每日重置.剩余时间, 0);
    engine::WallClock::Freeze(kStart + 1);
    d.Fun_查看是否可以重置();
    EXPECT_EQ(d.每日重置.剩余时间, 86399);
    d.Fun_本地保存();
    ResetManagers();
    // The clock still stands one second after the start, so a load that wrongly began a new day
    // would show up as a later stamp.
    Date_每日重置::GetInstance().Fun_本地读取();
    EXPECT_EQ(Date_每日重置::GetInstance().每日重置.今日第一次启动时间戳, static_cast<std::int64_t>(kStart));
}

TEST_F(Persistence, SettingsApplyVolumesAndKeepCodeOrder) {
    auto& s = Date_设置数据::GetInstance();
    s.Fun_本地读取();
    EXPECT_EQ(musicVolume, 30);
    EXPECT_EQ(soundVolume, 30);
    s.设置数据.背景音乐大小 = 12;
    s.设置数据.音效大小 = 80;
    // The codes are neither in alphabetical nor in any other sorted order, so sorting them on the
    // way would be noticed.
    s.设置数据.List_已用注册码 = {"丙码", "ABC", "甲码"};
    s.Fun_本地保存();
    ResetManagers();
    Date_设置数据::GetInstance().Fun_本地读取();
    EXPECT_EQ(musicVolume, 12);
    EXPECT_EQ(soundVolume, 80);
    EXPECT_EQ(Date_设置数据::GetInstance().设置数据.List_已用注册码,
              (std::vector<std::string>{"丙码", "ABC", "甲码"}));
}

TEST_F(Persistence, AdvertRecordsAreSharedAndCreatedWithZeros) {
    auto& a = Date_广告数据::GetInstance();
    // Asking for an unknown advert creates its record, and callers hold on to the reference, so it
    // must stay valid while others are added.
    Zdy_广告信息& one = a.Fun_获取广告信息("全部出售");
    EXPECT_EQ(one.时间戳, 0);
    EXPECT_EQ(one.最大观看次数, 0);
    one.最大观看次数 = 3;
    for (int i = 0; i < 100; ++i) a.Fun_获取广告信息("键" + std::to_string(i));  // growth keeps references
    EXPECT_EQ(&a.Fun_获取广告信息("全部出售"), &one);
    EXPECT_EQ(one.最大观看次数, 3);
}

TEST_F(Persistence, VersionGateOnAFreshInstallWipesAndMarksItself) {
    // There is progress but no version record, which the gate treats as a first start and wipes.
    // The user identifier is not a manager's file and has to stay.
    WriteFile("库存数据.qdat", R"({"库存数据":{"能源":{"当前库存":{"coefficient":5,"magnitude":0}}}})");
    WriteFile("userIdentifier.qdat", R"({"userIdentifier":"abc"})");
    auto& v = Date_版本校验::GetInstance();
    v.Fun_本地读取();
    EXPECT_TRUE(LogHas("版本校验 校验功能"));
    EXPECT_EQ(v.版本校验.校验版本号, 1);
    EXPECT_FALSE(Exists("库存数据.qdat"));
    EXPECT_TRUE(Exists("userIdentifier.qdat"));
    // Saving must still be allowed after this wipe, unlike after a clear that quits the game.
    EXPECT_TRUE(Date_全局数据::GetInstance().G_保存存档);
    // The mark exists only in memory until it is saved; without the file the next start would wipe
    // again.
    v.Fun_本地保存();

    // Once marked, the gate never wipes again.
    WriteFile("库存数据.qdat", R"({"库存数据":{}})");
    ResetManagers();
    engine::ClearLogHistory();
    Date_版本校验::GetInstance().Fun_本地读取();
    EXPECT_FALSE(LogHas("版本校验 校验功能"));
    EXPECT_TRUE(Exists("库存数据.qdat"));
}

// A damaged marker is still a marker: the repair box, and every other save stays.
TEST_F(Persistence, DamagedVersionRecordShowsTheRepairBoxAndKeepsTheOtherSaves) {
    // The three cases are a value of the wrong type, JSON that breaks off and an empty file. Each
    // must be told apart from a missing file, which would wipe the other saves.
    for (const char* damaged : {R"({"版本校验":{"校验版本号":"一"}})", R"({"版本校验": {"校验)", ""}) {
        SCOPED_TRACE(damaged);
        ResetManagers();
        repairBoxes.clear();
        engine::ClearLogHistory();
        WriteFile("版本校验.qdat", damaged);
        WriteFile("抽奖数据.qdat", R"({"抽奖数据":{"抽奖次数":5}})");
        LoadAllData();
        ASSERT_EQ(repairBoxes.size(), 1u);
        EXPECT_EQ(repairBoxes[0], Fun_存档异常文本("版本校验"));
        EXPECT_EQ(repairSeconds, 10);
        EXPECT_TRUE(LogHas("key版本校验"));
        EXPECT_FALSE(LogHas("版本校验 校验功能"));
        EXPECT_TRUE(Exists("抽奖数据.qdat"));
        EXPECT_EQ(Date_抽奖数据::GetInstance().抽奖数据.抽奖次数, 5);
        EXPECT_EQ(Date_版本校验::GetInstance().版本校验.校验版本号, 1);
        // Saving replaces the damaged record with a valid one, so the next start finds a readable
        // mark.
        SaveAllData();
        EXPECT_EQ(engine::save::Load<Zdy_版本校验>("版本校验", "版本校验.qdat").校验版本号, 1);
    }
}

TEST_F(Persistence, RepairTextNamesTheKeyInRed) {
    EXPECT_EQ(Fun_存档异常文本("殖民数据"),
              "你的存档<color=red>殖民数据</"
              "color>出现了严重问题，已自动补偿，如果您不满意可联系作者补偿你一份大礼包，"
              "真是万分抱歉！！！");
}

TEST_F(Persistence, ClearAndQuitDeletesNineFilesKeepsTheVersionRecordAndBlocksSaving) {
    LoadAllData();
    SaveAllData();
    for (const auto& f : kAllFiles) ASSERT_TRUE(Exists(f)) << f;
    WriteFile("userIdentifier.qdat", R"({"userIdentifier":"abc"})");
    int quits = 0;
    // The hook only counts, so the test process goes on and can look at the files afterwards.
    Hooks().退出程序 = [&] { ++quits; };
    ClearSaveFiles(true);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(Exists("版本校验.qdat"));
    EXPECT_TRUE(Exists("userIdentifier.qdat"));
    // Index 0 is the version record, which a clear keeps, so the loop starts at 1.
    for (size_t i = 1; i < kAllFiles.size(); ++i) EXPECT_FALSE(Exists(kAllFiles[i])) << kAllFiles[i];
    SaveAllData();  // the quit's save-all writes nothing
    for (size_t i = 1; i < kAllFiles.size(); ++i) EXPECT_FALSE(Exists(kAllFiles[i])) << kAllFiles[i];

    // The next start finds no progress and does not wipe again.
    ResetManagers();
    engine::ClearLogHistory();
    LoadAllData();
    EXPECT_FALSE(LogHas("版本校验 校验功能"));
    EXPECT_EQ(Date_版本校验::GetInstance().版本校验.校验版本号, 1);
}

// A save file that cannot be deleted (here a folder in its place) is logged; every other file still
// goes, a clear-and-quit still quits, and the version gate's wipe still lets every manager load.
TEST_F(Persistence, AnUndeletableFileNeitherStopsTheClearNorTheLoad) {
    LoadAllData();
    SaveAllData();
    fs::remove(dir / "广告数据.qdat");
    fs::create_directories(dir / "广告数据.qdat");
    int quits = 0;
    Hooks().退出程序 = [&] { ++quits; };
    ClearSaveFiles(true);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(LogContains("清除存档失败"));
    for (size_t i = 1; i < kAllFiles.size(); ++i) {
        if (kAllFiles[i] != "广告数据.qdat") {
            EXPECT_FALSE(Exists(kAllFiles[i])) << kAllFiles[i];
        }
    }

    // Without its record the version gate wipes during the next load, again with the undeletable
    // folder in the way.
    fs::remove(dir / "版本校验.qdat");
    ResetManagers();
    LoadAllData();
    EXPECT_TRUE(LogHas("版本校验 校验功能"));
    EXPECT_GT(Date_每日重置::GetInstance().每日重置.今日第一次启动时间戳, 0);  // the last manager loaded
}

TEST_F(Persistence, AFileThatCannotBeWrittenDoesNotStopTheOtherManagersSaving) {
    LoadAllData();
    SaveAllData();
    fs::remove(dir / "广告数据.qdat");  // the third manager's file: a folder stands in its place
    fs::create_directories(dir / "广告数据.qdat");
    // The warehouse and the lottery come after the advert data in the saving order, so their
    // values reach the disk only if the failure does not end the loop.
    Date_仓库数据::GetInstance().Fun_资源增加("能源", LNumber(777));
    Date_抽奖数据::GetInstance().抽奖数据.抽奖次数 = 9;
    SaveAllData();
    EXPECT_TRUE(LogContains("存档失败: 广告数据.qdat"));
    ASSERT_EQ(repairBoxes.size(), 1u) << "the player is told";
    EXPECT_NE(repairBoxes[0].find("<color=red>广告数据.qdat</color>保存失败"), std::string::npos);
    // The second failing save adds no box. Only a successful save in between makes the next
    // failure worth telling again, which brings the count to 2 further down.
    SaveAllData();
    EXPECT_EQ(repairBoxes.size(), 1u) << "once, not at every autosave";
    fs::remove(dir / "广告数据.qdat");
    SaveAllData();  // saving works again: the next failure is told again
    fs::remove(dir / "广告数据.qdat");
    fs::create_directories(dir / "广告数据.qdat");
    SaveAllData();
    EXPECT_EQ(repairBoxes.size(), 2u);
    ResetManagers();
    Date_仓库数据::GetInstance().Fun_本地读取();
    Date_抽奖数据::GetInstance().Fun_本地读取();
    // The value is read back from the file after a reset, which shows that it was written and did
    // not just survive in memory.
    EXPECT_DOUBLE_EQ(Date_仓库数据::GetInstance().Fun_获取资源数量("能源").Fun_返回双精度小数(), 777);
    EXPECT_EQ(Date_抽奖数据::GetInstance().抽奖数据.抽奖次数, 9);
}

// The failure box names each file as the save folder lists it, also where a manager's name
// differs from its file's.
TEST_F(Persistence, TheSaveFailureBoxNamesTheFilesOfTheFolder) {
    LoadAllData();
    SaveAllData();
    // All failures of one save share a single box, and the files are listed in the managers'
    // saving order, joined by the Chinese enumeration comma.
    for (const char* file : {"库存数据.qdat", "星际掠夺.qdat", "一日刷新.qdat"}) {
        fs::remove(dir / file);
        fs::create_directories(dir / file);
    }
    SaveAllData();
    ASSERT_EQ(repairBoxes.size(), 1u);
    EXPECT_NE(repairBoxes[0].find("<color=red>库存数据.qdat、星际掠夺.qdat、一日刷新.qdat</color>"),
              std::string::npos)
        << repairBoxes[0];
}

// The display options are later fields of the settings record: a file written before them loads
// with the defaults (myriad units, no meter), and a file with them keeps the older fields as they
// were, so the older reader still finds everything it knows.
TEST_F(Persistence, SettingsDisplayOptionsAreLaterFieldsWithDefaults) {
    WriteFile("设置数据.qdat", R"({"设置数据":{"音效大小":94,"背景音乐大小":20,"List_已用注册码":["a"]}})");
    auto& settings = Date_设置数据::GetInstance();
    settings.Fun_本地读取();
    EXPECT_TRUE(repairBoxes.empty());
    EXPECT_EQ(settings.设置数据.音效大小, 94);
    EXPECT_EQ(settings.设置数据.数字显示, k数字显示_单位);
    EXPECT_FALSE(settings.设置数据.显示帧率);
    // The notation is a setting that number formatting reads, so the same number prints
    // differently once the loaded record says so.
    EXPECT_EQ(LNumber(1.5e52).ToString(), "1.5 DuoDecillion");

    settings.设置数据.数字显示 = k数字显示_科学;
    settings.设置数据.显示帧率 = true;
    settings.Fun_本地保存();
    ResetManagers();
    Date_设置数据::GetInstance().Fun_本地读取();
    EXPECT_EQ(Date_设置数据::GetInstance().设置数据.数字显示, k数字显示_科学);
    EXPECT_TRUE(Date_设置数据::GetInstance().设置数据.显示帧率);
    EXPECT_EQ(LNumber(1.5e52).ToString(), "1.5e52") << "the loaded notation is applied";
    // Reading the raw JSON checks the names and values in the file itself, without the help of the
    // current loading code.
    const auto stored = nlohmann::json::parse(std::ifstream(dir / "设置数据.qdat"))["设置数据"];
    EXPECT_EQ(stored["音效大小"], 94);
    EXPECT_EQ(stored["背景音乐大小"], 20);
    EXPECT_EQ(stored["List_已用注册码"], nlohmann::json::array({"a"}));
}

TEST_F(Persistence, FreshInstallStartsEveryManagerAtItsDefaults) {
    LoadAllData();
    EXPECT_TRUE(repairBoxes.empty());
    EXPECT_TRUE(LogHas("版本校验 校验功能"));
    EXPECT_TRUE(LogHas("凌晨重置数据"));
    EXPECT_EQ(Date_版本校验::GetInstance().版本校验.校验版本号, 1);
    EXPECT_EQ(Date_离线管理::GetInstance().离线数据.离线时间, 0);
    EXPECT_TRUE(Date_广告数据::GetInstance().Dict_广告信息.empty());
    EXPECT_TRUE(Date_仓库数据::GetInstance().Dict_仓库数据.empty());
    EXPECT_FALSE(Date_资源数据::GetInstance().Dict_资源数据.empty());
    EXPECT_EQ(Date_资源数据::GetInstance().Dict_肝帝数据.size(), 3u);
    EXPECT_EQ(Date_资源数据::GetInstance().Dict_广告数据.size(), 5u);
    EXPECT_EQ(Date_殖民数据::GetInstance().殖民数据.殖民星系, "A星系");
    EXPECT_EQ(Date_掠夺数据::GetInstance().掠夺数据.临时记录时间, 40);
    EXPECT_EQ(Date_抽奖数据::GetInstance().抽奖数据.抽奖次数, 1);
    EXPECT_EQ(musicVolume, 30);
    EXPECT_EQ(Date_每日重置::GetInstance().每日重置.今日第一次启动时间戳, static_cast<std::int64_t>(kStart));
    // Loading alone writes nothing, not even the version mark; every file appears with the first
    // joint save.
    for (const auto& f : kAllFiles) EXPECT_FALSE(Exists(f)) << f;
    SaveAllData();
    for (const auto& f : kAllFiles) EXPECT_TRUE(Exists(f)) << f;
}

TEST_F(Persistence, SameInstanceBeforeAndAfterLoading) {
    // Loading has to fill the existing object in place, because code that took a pointer or
    // reference to a manager or its record earlier would otherwise be left with a stale one.
    auto* before = &Date_殖民数据::GetInstance();
    auto* record = &before->殖民数据;
    LoadAllData();
    EXPECT_EQ(before, &Date_殖民数据::GetInstance());
    EXPECT_EQ(record, &Date_殖民数据::GetInstance().殖民数据);
}

}  // namespace
}  // namespace state_test
