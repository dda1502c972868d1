// Backups and the exported text: which snapshots the thinning keeps, a restore that switches the
// whole save as one step, and every kind of bad text refused before anything changes.
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/save/save.hpp"
#include "game/state/backups.hpp"
#include "game/state/managers.hpp"
#include "game/state/save_export.hpp"
#include "game/state/save_files.hpp"
#include "tests/unit/state/state_fixture.hpp"

namespace state_test {
namespace {

class BackupTransfer : public StateTest {
  protected:
    void SetUp() override {
        StateTest::SetUp();
        LoadAllData();
        Date_仓库数据::GetInstance().Fun_资源增加("能源", LNumber(123456));
        Date_殖民数据::GetInstance().殖民数据.殖民ID = 2;
        SaveAllData();
    }
    std::set<std::string> Snapshots() const {
        std::set<std::string> out;
        for (const auto& info : Fun_列出备份()) out.insert(info.名称);
        return out;
    }
};

// Kept: every snapshot of the last hour, the newest of each hour of the last day and of each day of
// the last week, and the ten newest by number whatever their times. Folders of older builds (named
// by local time) are ordered before every numbered one and thinned by the same rule.
TEST_F(BackupTransfer, ThinningKeepsTheLastHourThenOnePerHourAndPerDayAndTheTenNewest) {
    const std::int64_t now = static_cast<std::int64_t>(kStart);
    std::set<std::string> expected;
    // Older builds' folders: two a day for ten days back (the newer of each of the six days before
    // today stays), and one of half an hour ago (the last hour stays).
    for (int day = 10; day >= 1; --day)
        for (int k : {0, 1}) {
            std::string name = Fun_时间文本(now - day * 86400 - k * 600);
            fs::create_directories(dir / "备份" / name);
            if (k == 0 && day < 7) expected.insert(name);
        }
    const std::string recentOld = Fun_时间文本(now - 1800);
    fs::create_directories(dir / "备份" / recentOld);
    expected.insert(recentOld);
    // Numbered ones: two in each of the hours 3 to 6 hours back (the later of each stays), then
    // twelve of the last hour (all stay).
    std::vector<std::string> numbered;
    auto make = [&](std::int64_t t) {
        const std::time_t tt = static_cast<std::time_t>(t);
        std::tm utc{};
        gmtime_r(&tt, &utc);
        char name[64];
        const int n = std::snprintf(name, sizeof name, "%08d_", static_cast<int>(numbered.size()) + 1);
        std::strftime(name + n, sizeof name - static_cast<size_t>(n), "%Y%m%dT%H%M%SZ", &utc);
        numbered.emplace_back(name);
        fs::create_directories(dir / "备份" / name);
        return numbered.back();
    };
    for (int h = 6; h >= 3; --h) {
        const std::int64_t hour = (now / 3600 - h) * 3600;
        make(hour + 60);
        expected.insert(make(hour + 660));
    }
    for (int k = 11; k >= 0; --k) expected.insert(make(now - k * 240));
    fs::create_directories(dir / "备份" / ".00000099_20000101T000000Z.tmp");  // a half-written one
    Fun_整理备份(now);
    EXPECT_EQ(Snapshots(), expected);
    EXPECT_FALSE(fs::exists(dir / "备份" / ".00000099_20000101T000000Z.tmp"));

    // A month later every one is past the week: the ten newest by number stay all the same, and
    // the list shows them newest first.
    Fun_整理备份(now + 30 * 86400);
    std::vector<std::string> listed;
    for (const auto& info : Fun_列出备份()) listed.push_back(info.名称);
    EXPECT_EQ(listed, std::vector<std::string>(numbered.rbegin(), numbered.rbegin() + 10));
}

// A snapshot holds the ten files as they were; restoring it switches the whole save back (the
// files it lacks go too) after a snapshot of what was there, and the list shows galaxy and energy.
TEST_F(BackupTransfer, ARestoredBackupReplacesTheWholeSave) {
    const auto first = Fun_创建备份(static_cast<std::int64_t>(kStart));
    ASSERT_TRUE(first);
    const std::string stock = ReadBytes(dir / "备份" / *first / fs::u8path("库存数据.qdat"));
    EXPECT_EQ(stock, ReadBytes(dir / fs::u8path("库存数据.qdat")));
    auto list = Fun_列出备份();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].星系, "C星系");
    EXPECT_EQ(list[0].能源, "12.3456 万");

    Date_仓库数据::GetInstance().Fun_资源增加("能源", LNumber(1, 3));
    SaveAllData();
    fs::remove(dir / fs::u8path("抽奖数据.qdat"));
    fs::remove(dir / "备份" / *first / fs::u8path("抽奖数据.qdat"));
    WriteFile("抽奖数据.qdat", R"({"抽奖数据": {"抽奖次数": 7}})");
    std::string why;
    auto files = Fun_读取备份(*first, &why);
    ASSERT_TRUE(files) << why;
    Fun_替换存档(*files, static_cast<std::int64_t>(kStart) + 5);
    EXPECT_EQ(ReadBytes(dir / fs::u8path("库存数据.qdat")), stock);
    EXPECT_FALSE(Exists("抽奖数据.qdat"));
    EXPECT_EQ(Fun_列出备份().size(), 2u);  // the save it replaced is a backup too
    Fun_重置所有管理器();
    LoadAllData();
    EXPECT_EQ(Date_仓库数据::GetInstance().Dict_仓库数据["能源"].当前库存.ToString(), "12.3456 万");

    // A snapshot with a damaged file is not restored at all.
    WriteFile("备份/" + *first + "/殖民数据.qdat", "{\"殖民数据\": ");
    EXPECT_FALSE(Fun_读取备份(*first, &why));
    EXPECT_NE(why.find("殖民数据.qdat"), std::string::npos);
}

// The clock went back (summer time ended, another zone): older builds' folders carry later local
// times than now, yet the new snapshot is the newest, is listed first and is not thinned; the one
// taken before a switch survives the start that follows, even with the clock a month ahead.
TEST_F(BackupTransfer, SnapshotsAfterTheClockWentBackStayNewestAndTheSwitchBackupSurvivesTheNextStart) {
    const std::int64_t now = static_cast<std::int64_t>(kStart);
    std::vector<std::string> later;
    for (int k = 1; k <= 12; ++k) {
        later.push_back(Fun_时间文本(now + 3600 + k * 60));  // taken before the clock went back an hour
        fs::create_directories(dir / "备份" / later.back());
    }
    const auto made = Fun_创建备份(now);
    ASSERT_TRUE(made);
    auto list = Fun_列出备份();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().名称, *made);
    EXPECT_EQ(list.front().时间戳, now);
    EXPECT_TRUE(Snapshots().count(*made));

    // A switch, then the next start a month later (the clock jumped): its snapshot of the switched
    // save and the thinning leave the one of the save before the switch.
    Fun_替换存档({{"库存数据.qdat", R"({"库存数据": {}})"}}, now + 5);
    const std::string beforeSwitch = Fun_列出备份().front().名称;
    EXPECT_TRUE(Fun_启动备份(now + 30 * 86400));
    EXPECT_TRUE(Snapshots().count(beforeSwitch));
    EXPECT_TRUE(Snapshots().count(*made));
}

// The backup taken by a switch holds the save as it was before the switch, every file of it.
TEST_F(BackupTransfer, TheSwitchBackupHoldsTheReplacedSave) {
    const Zdy_存档集 before = Fun_读取当前存档();
    ASSERT_EQ(before.size(), kAllFiles.size());
    Zdy_存档集 other = before;
    other["库存数据.qdat"] = R"({"库存数据": {}})";
    other.erase("抽奖数据.qdat");
    Fun_替换存档(other, static_cast<std::int64_t>(kStart) + 5);
    ASSERT_EQ(Fun_读取当前存档(), other);
    const auto list = Fun_列出备份();
    ASSERT_FALSE(list.empty());
    std::string why;
    const auto kept = Fun_读取备份(list.front().名称, &why);
    ASSERT_TRUE(kept) << why;
    EXPECT_EQ(*kept, before);
}

// A start makes a snapshot only when the save changed since the newest one: reloads in a row keep
// one, and the snapshots of earlier play stay.
TEST_F(BackupTransfer, AStartSnapshotIsTakenOnlyWhenTheSaveChanged) {
    const std::int64_t now = static_cast<std::int64_t>(kStart);
    EXPECT_TRUE(Fun_启动备份(now));
    for (int reload = 1; reload <= 8; ++reload) EXPECT_FALSE(Fun_启动备份(now + reload * 20)) << reload;
    EXPECT_EQ(Snapshots().size(), 1u);
    // A quit stamps the offline record with the time: the clock alone is no new progress.
    engine::WallClock::Freeze(kStart + 100);
    SaveAllData();
    engine::WallClock::Freeze(kStart);
    EXPECT_FALSE(Fun_启动备份(now + 190));
    Date_仓库数据::GetInstance().Fun_资源增加("能源", LNumber(1));
    SaveAllData();
    EXPECT_TRUE(Fun_启动备份(now + 200));
    EXPECT_EQ(Snapshots().size(), 2u);
    // The timed one after a save-all follows the same rule.
    Fun_定时备份(now + 2000);
    EXPECT_EQ(Snapshots().size(), 2u);
}

// While a file is held unreadable, or when the backup of the current save cannot be written (备份
// is a plain file), a switch is refused with the box text and nothing changes.
TEST_F(BackupTransfer, ASwitchWithoutAWholeBackupIsRefusedAndChangesNothing) {
    const Zdy_存档集 before = Fun_读取当前存档();
    const Zdy_存档集 other = {{"库存数据.qdat", R"({"库存数据": {}})"}};
    engine::save::SetReadFaultForTest(
        [](const fs::path& p) { return p.filename() == fs::u8path("抽奖数据.qdat") ? EIO : 0; });
    Fun_重置所有管理器();
    LoadAllData();
    ASSERT_TRUE(engine::save::IsHeld("抽奖数据.qdat"));
    try {
        Fun_替换存档(other, static_cast<std::int64_t>(kStart));
        ADD_FAILURE() << "the switch went ahead";
    } catch (const Zdy_切换被拒& e) {
        EXPECT_NE(std::string(e.what()).find("抽奖数据.qdat"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("权限"), std::string::npos) << e.what();
    }
    engine::save::SetReadFaultForTest(nullptr);
    EXPECT_EQ(Fun_读取当前存档(), before);
    EXPECT_TRUE(Snapshots().empty());

    Fun_重置所有管理器();
    LoadAllData();
    ASSERT_FALSE(engine::save::IsHeld("抽奖数据.qdat"));
    fs::remove_all(dir / "备份");
    WriteFile("备份", "not a folder");
    try {
        Fun_替换存档(other, static_cast<std::int64_t>(kStart));
        ADD_FAILURE() << "the switch went ahead";
    } catch (const Zdy_切换被拒& e) {
        EXPECT_NE(std::string(e.what()).find("备份失败"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Fun_读取当前存档(), before);
    EXPECT_TRUE(LogContains("备份失败: "));
    EXPECT_FALSE(LogContains("存档已整体替换"));
}

// The version gate's move says what went where; the folder is listed beside the snapshots and its
// restore brings the save back with this build's version record.
TEST_F(BackupTransfer, TheVersionGatesFolderIsToldListedAndRestorable) {
    const Zdy_存档集 before = Fun_读取当前存档();
    fs::remove(dir / fs::u8path("版本校验.qdat"));
    Fun_重置所有管理器();
    infoBoxes.clear();
    LoadAllData();
    ASSERT_TRUE(Date_仓库数据::GetInstance().Dict_仓库数据["能源"].当前库存.isZero());
    ASSERT_EQ(infoBoxes.size(), 1u);
    EXPECT_NE(infoBoxes[0].find("9 个存档文件"), std::string::npos) << infoBoxes[0];
    EXPECT_NE(infoBoxes[0].find("旧存档-"), std::string::npos) << infoBoxes[0];
    EXPECT_NE(infoBoxes[0].find("没有删除"), std::string::npos) << infoBoxes[0];

    const auto list = Fun_列出备份();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].旧存档);
    EXPECT_EQ(list[0].名称.rfind("旧存档-", 0), 0u);
    EXPECT_EQ(list[0].能源, "12.3456 万");
    std::string why;
    const auto files = Fun_读取备份(list[0].名称, &why);
    ASSERT_TRUE(files) << why;
    SaveAllData();
    Fun_替换存档(*files, static_cast<std::int64_t>(kStart) + 60);
    Fun_重置所有管理器();
    infoBoxes.clear();
    LoadAllData();
    EXPECT_TRUE(infoBoxes.empty());  // the gate did not move it again
    EXPECT_EQ(Date_仓库数据::GetInstance().Dict_仓库数据["能源"].当前库存.ToString(), "12.3456 万");
    EXPECT_EQ(Fun_读取当前存档().at("库存数据.qdat"), before.at("库存数据.qdat"));
}

TEST(BackupAge, RowsSayHowOldTheyAre) {
    const struct {
        std::int64_t age;
        const char* says;
    } cases[] = {{0, "刚刚"},        {59, "刚刚"},         {60, "1 分钟前"},  {3599, "59 分钟前"},
                 {3600, "1 小时前"}, {86399, "23 小时前"}, {86400, "1 天前"}, {10 * 86400 + 5, "10 天前"},
                 {-30, ""}};
    for (const auto& c : cases) EXPECT_EQ(Fun_多久以前(1'000'000 - c.age, 1'000'000), c.says) << c.age;
}

// The exported text round-trips the files byte for byte; every bad text is refused with what is
// wrong, before anything changes.
TEST_F(BackupTransfer, ExportedTextsRoundTripAndBadOnesAreRefused) {
    const Zdy_存档集 current = Fun_读取当前存档();
    ASSERT_EQ(current.size(), kAllFiles.size());
    const std::string good = Fun_导出存档文本(current, "1.2");
    std::string why;
    auto back = Fun_解析存档文本(good, &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(*back, current);
    EXPECT_EQ(good.find("userIdentifier"), std::string::npos);

    auto edit = [&](auto change) {
        auto doc = nlohmann::ordered_json::parse(good);
        change(doc);
        return doc.dump();
    };
    Zdy_存档集 broken = current;
    broken["殖民数据.qdat"] = R"({"殖民数据": {"殖民ID": "很多"}})";
    struct Case {
        const char* name;
        std::string text;
        const char* says;  // part of the box text
    };
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() / 2), "不完整"},
        {"edited", edit([](auto& d) { d["文件"]["库存数据.qdat"] = "{\"库存数据\": {}}"; }), "校验不符"},
        {"another game's text", R"({"format": "other-game-save", "files": {}})", "不是银河放置的存档"},
        {"a newer format", edit([](auto& d) { d["格式版本"] = 2; }), "更新版本"},
        {"a damaged file inside", Fun_导出存档文本(broken, "1.2"), "殖民数据.qdat"},
        {"a file that is not one of ours",
         Fun_导出存档文本(current, "1.2").replace(good.find("版本校验.qdat"), 6, "别的"), "不完整"},
        {"20 MB of junk", std::string(20u << 20, 'x'), "太大"},
        {"empty", "", "不是银河放置的存档"},
    };
    for (const Case& c : cases) {
        why.clear();
        EXPECT_FALSE(Fun_解析存档文本(c.text, &why)) << c.name;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.name << ": " << why;
    }

    // A text without one of the files its build wrote is refused naming the file, and nothing on
    // disk changes: without the version record the gate would move the imported save aside, without
    // the warehouse the stock would be empty.
    std::map<std::string, std::string> before;
    for (const auto& f : kAllFiles) before[f] = ReadBytes(dir / fs::u8path(f));
    for (const auto& f : kAllFiles) {
        Zdy_存档集 partial = current;
        partial.erase(f);
        why.clear();
        EXPECT_FALSE(Fun_解析存档文本(Fun_导出存档文本(partial, "1.2"), &why)) << f;
        EXPECT_NE(why.find(f), std::string::npos) << f << ": " << why;
    }
    for (const auto& f : kAllFiles) EXPECT_EQ(ReadBytes(dir / fs::u8path(f)), before[f]) << f;
}

// A file a later build adds is needed only in texts of versions after the one that first wrote it,
// so the exports of older builds, and of that version's builds before it, still import.
TEST_F(BackupTransfer, FilesAddedLaterAreOptionalInOlderExports) {
    Zdy_存档文件 base;
    Zdy_存档文件 later;
    later.起始版本 = "1.3";
    struct Case {
        const char* text;
        bool base, later;
    } cases[] = {{"1.2", true, false}, {"1.3", true, false}, {"1.4", true, true},
                 {"1.10", true, true}, {"2", true, true},    {"开发版", true, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(Fun_导出必需(base, c.text), c.base) << c.text;
        EXPECT_EQ(Fun_导出必需(later, c.text), c.later) << c.text;
    }
    for (const auto& f : Fun_存档文件表()) EXPECT_TRUE(f.起始版本.empty()) << f.文件;  // this build's ten
}

}  // namespace
}  // namespace state_test
