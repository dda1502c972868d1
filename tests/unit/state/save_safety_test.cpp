// The game's load-all never loses progress to damage it meets: flipped bits in the version record
// or in a manager's key, a present but damaged version record, a file it cannot read, an old save
// moved aside by the version gate, and extreme whole numbers.
#include <cerrno>
#include <fstream>
#include <sstream>

#include "engine/save/save.hpp"
#include "game/state/managers.hpp"
#include "tests/unit/state/state_fixture.hpp"

namespace state_test {
namespace {

class SaveSafety : public StateTest {
  protected:
    // A small real save: some progress, every file written by the game itself.
    void SetUp() override {
        StateTest::SetUp();
        // Hundreds of loads each keep a damaged copy, which is synced to disk: a memory folder,
        // where there is one, keeps the test quick.
        std::error_code ec;
        if (fs::is_directory("/dev/shm", ec)) {
            fs::remove_all(dir, ec);
            dir = fs::path("/dev/shm") / dir.filename();
            fs::create_directories(dir);
            engine::save::SetFolder(dir);
        }
        LoadAllData();
        Date_仓库数据::GetInstance().Fun_资源增加("能源", LNumber(123456));
        Date_殖民数据::GetInstance().殖民数据.已殖民次数 = 3;
        Date_设置数据::GetInstance().设置数据.List_已用注册码 = {"码一"};
        SaveAllData();
        for (const auto& f : kAllFiles) original[f] = ReadBytes(dir / fs::u8path(f));
        engine::save::DropCache();
    }
    void TearDown() override {
        engine::save::SetReadFaultForTest(nullptr);
        StateTest::TearDown();
    }
    void Restore() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto& [f, bytes] : original) WriteFile(f, bytes);
        engine::save::DropCache();
        ResetManagers();
        repairBoxes.clear();
        engine::ClearLogHistory();
    }
    bool HasOldSaveFolder() const {
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("旧存档-", 0) == 0) return true;
        return false;
    }
    // Loads with one byte of `file` flipped at `bit`; checks that nothing was moved or lost.
    void LoadFlipped(const std::string& file, size_t at, int bit) {
        Restore();
        std::string bytes = original[file];
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
        WriteFile(file, bytes);
        LoadAllData();
        const std::string where = file + " byte " + std::to_string(at) + " bit " + std::to_string(bit);
        EXPECT_FALSE(HasOldSaveFolder()) << where;
        for (const auto& f : kAllFiles) {
            if (f != file) {
                EXPECT_EQ(ReadBytes(dir / fs::u8path(f)), original[f]) << where << ": " << f;
            }
        }
        EXPECT_EQ(repairBoxes.size(), 1u) << where << ": " << (repairBoxes.empty() ? "" : repairBoxes.back());
        auto copies = engine::save::DamagedCopies(file);
        ASSERT_EQ(copies.size(), 1u) << where;
        EXPECT_EQ(ReadBytes(copies[0]), bytes) << where;
        // The other progress is still there, and a save-all afterwards keeps it.
        if (file != "库存数据.qdat") {
            EXPECT_FALSE(Date_仓库数据::GetInstance().Dict_仓库数据["能源"].当前库存.isZero()) << where;
        }
        SaveAllData();
        EXPECT_EQ(ReadBytes(copies[0]), bytes) << where;
    }

    std::map<std::string, std::string> original;
};

// Every single-bit flip of the version record, and of the colonisation file's key name, is a damaged
// file: the repair box, a copy of the damaged bytes, no other file touched, no old-save move.
TEST_F(SaveSafety, EveryBitFlipOfTheVersionRecordAndOfAKeyNameIsRepairedNotWiped) {
    const std::string& record = original["版本校验.qdat"];
    for (size_t at = 0; at < record.size(); ++at)
        for (int bit = 0; bit < 8; ++bit) LoadFlipped("版本校验.qdat", at, bit);
    const std::string& colony = original["殖民数据.qdat"];
    const size_t keyAt = colony.find("殖民数据");
    ASSERT_NE(keyAt, std::string::npos);
    for (size_t at = keyAt; at < keyAt + std::string("殖民数据").size(); ++at)
        for (int bit = 0; bit < 8; ++bit) LoadFlipped("殖民数据.qdat", at, bit);
}

// The gate moves the other nine files aside only for a save without a version record; a record
// that is there in any damaged form counts as run.
TEST_F(SaveSafety, TheVersionGateMovesAnOldSaveAsideAndOnlyThat) {
    struct Case {
        const char* name;
        const char* record;  // nullptr: no file
        bool moved;
        int after = 1;  // the version the record holds afterwards (a newer one is kept)
    };
    const Case cases[] = {
        {"no record (an older build's save)", nullptr, true},
        {"current record", R"({"版本校验": {"校验版本号": 1}})", false},
        {"version 0", R"({"版本校验": {"校验版本号": 0}})", false},
        {"a newer number", R"({"版本校验": {"校验版本号": 9}})", false, 9},
        {"field name damaged", R"({"版本校验": {"校验版本吗": 1}})", false},
        {"key damaged", R"({"版本校睌": {"校验版本号": 1}})", false},
        {"empty object", "{}", false},
        {"wrong shape", R"({"版本校验": [1]})", false},
    };
    for (const Case& c : cases) {
        Restore();
        fs::remove(dir / fs::u8path("版本校验.qdat"));
        if (c.record) WriteFile("版本校验.qdat", c.record);
        LoadAllData();
        EXPECT_EQ(HasOldSaveFolder(), c.moved) << c.name;
        EXPECT_EQ(Date_版本校验::GetInstance().版本校验.校验版本号, c.after) << c.name;
        if (!c.moved) {
            EXPECT_EQ(repairBoxes.size(),
                      c.record == std::string(R"({"版本校验": {"校验版本号": 1}})") ? 0u : 1u)
                << c.name;
            EXPECT_FALSE(Date_仓库数据::GetInstance().Dict_仓库数据["能源"].当前库存.isZero()) << c.name;
            continue;
        }
        // Moved, not deleted: every byte of the nine files is in the dated folder.
        fs::path moved;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("旧存档-", 0) == 0) moved = e.path();
        for (size_t i = 1; i < kAllFiles.size(); ++i) {
            EXPECT_FALSE(Exists(kAllFiles[i])) << c.name << ": " << kAllFiles[i];
            EXPECT_EQ(ReadBytes(moved / fs::u8path(kAllFiles[i])), original[kAllFiles[i]]) << kAllFiles[i];
        }
        EXPECT_TRUE(Date_仓库数据::GetInstance().Dict_仓库数据["能源"].当前库存.isZero()) << c.name;
    }
}

// A file that exists but cannot be read: its manager plays on defaults, the player is told once
// what to check, the save-all leaves that file alone without a failure box, and the next start
// reads it again with nothing lost (here: the used redeem codes).
TEST_F(SaveSafety, AnUnreadableFileIsKeptAndReadAgainAtTheNextStart) {
    Restore();
    engine::save::SetReadFaultForTest(
        [](const fs::path& p) { return p.filename() == fs::u8path("设置数据.qdat") ? EACCES : 0; });
    LoadAllData();
    ASSERT_EQ(repairBoxes.size(), 1u);
    EXPECT_NE(repairBoxes[0].find("设置数据"), std::string::npos);
    EXPECT_NE(repairBoxes[0].find("无法读取"), std::string::npos);
    EXPECT_TRUE(Date_设置数据::GetInstance().设置数据.List_已用注册码.empty());
    Date_仓库数据::GetInstance().Fun_资源增加("能源", LNumber(1));
    SaveAllData();
    SaveAllData();
    EXPECT_EQ(repairBoxes.size(), 1u);  // no save-failure box for it
    EXPECT_EQ(ReadBytes(dir / fs::u8path("设置数据.qdat")), original["设置数据.qdat"]);
    EXPECT_NE(ReadBytes(dir / fs::u8path("库存数据.qdat")), original["库存数据.qdat"]);
    EXPECT_TRUE(engine::save::DamagedCopies("设置数据.qdat").empty());

    engine::save::SetReadFaultForTest(nullptr);  // the next start
    ResetManagers();
    LoadAllData();
    EXPECT_EQ(Date_设置数据::GetInstance().设置数据.List_已用注册码, std::vector<std::string>{"码一"});
}

// Whole numbers at the ends of their types load without tripping the sanitizer in what follows a
// load (derived values, counters that play then moves on), and resave as numbers in range.
TEST_F(SaveSafety, ExtremeWholeNumbersAreHeldInRange) {
    Restore();
    WriteFile("抽奖数据.qdat", R"({"抽奖数据": {"抽奖次数": 2147483647}})");
    WriteFile(
        "星际掠夺.qdat",
        R"({"星际掠夺": {"资源获取等级": 2147483647, "加速剩余时间": -2147483648, "多少秒获得资源": -2147483648}})");
    WriteFile("殖民数据.qdat", R"({"殖民数据": {"已殖民次数": -2147483648}})");
    LoadAllData();
    EXPECT_LE(Date_抽奖数据::GetInstance().抽奖数据.抽奖次数, 2100);
    const auto& p = Date_掠夺数据::GetInstance().掠夺数据;
    EXPECT_GE(p.多少秒获得资源, 0);
    EXPECT_GE(p.加速剩余时间, 0);
    EXPECT_LE(p.资源获取等级, 200);
    EXPECT_GE(Date_殖民数据::GetInstance().殖民数据.已殖民次数, 0);
    Date_抽奖数据::GetInstance().抽奖数据.抽奖次数 += 100;
    SaveAllData();
}

}  // namespace
}  // namespace state_test
