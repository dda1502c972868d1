// Backups and the exported text: which snapshots the thinning keeps, a restore that switches the
// whole save as one step, and every kind of bad text refused before anything changes.
#include <cerrno>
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

// Kept: the ten newest, and the newest of each of the last seven days (today included).
TEST_F(BackupTransfer, ThinningKeepsTheTenNewestAndOnePerDayForAWeek) {
    const std::int64_t now = static_cast<std::int64_t>(kStart);
    std::set<std::string> expected;
    // Two a day for twelve days back, then twelve more today an hour apart.
    for (int day = 12; day >= 1; --day) {
        for (int k : {0, 1}) {
            std::string name = Fun_时间文本(now - day * 86400 - k * 60);
            fs::create_directories(dir / "备份" / name);
            if (k == 0 && day < 7) expected.insert(name);  // the newest of each of the six days before today
        }
    }
    std::vector<std::string> today;
    for (int h = 11; h >= 0; --h) today.push_back(Fun_时间文本(now - h * 300));
    for (const auto& name : today) fs::create_directories(dir / "备份" / name);
    for (size_t i = today.size() - 10; i < today.size(); ++i) expected.insert(today[i]);
    fs::create_directories(dir / "备份" / ".2000-01-01_00-00-00.tmp");  // a half-written one
    Fun_整理备份(now);
    EXPECT_EQ(Snapshots(), expected);
    EXPECT_FALSE(fs::exists(dir / "备份" / ".2000-01-01_00-00-00.tmp"));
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

// A file that could not be read this run is neither replaced nor removed by a switch that lacks it.
TEST_F(BackupTransfer, ASwitchLeavesAnUnreadableFileAlone) {
    const std::string lottery = ReadBytes(dir / fs::u8path("抽奖数据.qdat"));
    engine::save::SetReadFaultForTest(
        [](const fs::path& p) { return p.filename() == fs::u8path("抽奖数据.qdat") ? EIO : 0; });
    Fun_重置所有管理器();
    LoadAllData();
    ASSERT_TRUE(engine::save::IsHeld("抽奖数据.qdat"));
    Fun_替换存档({{"库存数据.qdat", R"({"库存数据": {}})"}}, static_cast<std::int64_t>(kStart));
    engine::save::SetReadFaultForTest(nullptr);
    EXPECT_EQ(ReadBytes(dir / fs::u8path("抽奖数据.qdat")), lottery);
    EXPECT_FALSE(Exists("殖民数据.qdat"));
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

    // A text of an older save (no version record) is taken; its load goes through the version
    // gate like any older save: the other files are moved aside, the game starts fresh.
    Zdy_存档集 older = current;
    older.erase("版本校验.qdat");
    auto taken = Fun_解析存档文本(Fun_导出存档文本(older, "1.0"), &why);
    ASSERT_TRUE(taken) << why;
    Fun_替换存档(*taken, static_cast<std::int64_t>(kStart) + 9);
    Fun_重置所有管理器();
    LoadAllData();
    EXPECT_TRUE(Date_仓库数据::GetInstance().Dict_仓库数据["能源"].当前库存.isZero());
    bool moved = false;
    for (const auto& e : fs::directory_iterator(dir))
        moved |= e.path().filename().string().rfind("旧存档-", 0) == 0;
    EXPECT_TRUE(moved);
}

}  // namespace
}  // namespace state_test
