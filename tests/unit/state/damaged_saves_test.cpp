// Damaged save files: every manager's load survives truncated files, wrong types, absurd numbers and
// random bytes, takes the repair path when the file cannot be read, and the next save writes a file
// that loads cleanly. Also a process killed at random instants during save-alls never leaves a save
// file that does not load.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "game/state/managers.hpp"
#include "game/state/statistics.hpp"
#include "tests/unit/state/state_fixture.hpp"

namespace state_test {
namespace {

struct ManagerCase {
    const char* key;
    const char* file;
    std::function<void()> load;  // loads this manager (after what it depends on)
    std::function<void()> save;
    bool showsBox;  // the advert counters only log a failed load
};

std::vector<ManagerCase> Managers() {
    return {
        {"版本校验", "版本校验.qdat", [] { Date_版本校验::GetInstance().Fun_本地读取(); },
         [] { Date_版本校验::GetInstance().Fun_本地保存(); }, true},
        {"离线数据", "离线数据.qdat", [] { Date_离线管理::GetInstance().Fun_本地读取(); },
         [] { Date_离线管理::GetInstance().Fun_本地保存(); }, true},
        {"广告数据", "广告数据.qdat", [] { Date_广告数据::GetInstance().Fun_本地读取(); },
         [] { Date_广告数据::GetInstance().Fun_本地保存(); }, false},
        {"库存数据", "库存数据.qdat", [] { Date_仓库数据::GetInstance().Fun_本地读取(); },
         [] { Date_仓库数据::GetInstance().Fun_本地保存(); }, true},
        {"资源数据", "资源数据.qdat",
         [] {
             Date_仓库数据::GetInstance().Fun_数据初始化();
             Date_资源数据::GetInstance().Fun_本地读取();
         },
         [] { Date_资源数据::GetInstance().Fun_本地保存(); }, true},
        {"殖民数据", "殖民数据.qdat", [] { Date_殖民数据::GetInstance().Fun_本地读取(); },
         [] { Date_殖民数据::GetInstance().Fun_本地保存(); }, true},
        {"星际掠夺", "星际掠夺.qdat",
         [] {
             Date_仓库数据::GetInstance().Fun_数据初始化();  // the transfer space names resources
             Date_掠夺数据::GetInstance().Fun_本地读取();
         },
         [] { Date_掠夺数据::GetInstance().Fun_本地保存(); }, true},
        {"抽奖数据", "抽奖数据.qdat", [] { Date_抽奖数据::GetInstance().Fun_本地读取(); },
         [] { Date_抽奖数据::GetInstance().Fun_本地保存(); }, true},
        // The settings' file also holds the statistics record.
        {"设置数据", "设置数据.qdat",
         [] {
             Date_设置数据::GetInstance().Fun_本地读取();
             Date_统计数据::GetInstance().Fun_本地读取();
         },
         [] {
             Date_设置数据::GetInstance().Fun_本地保存();
             Date_统计数据::GetInstance().Fun_本地保存();
         },
         true},
        {"一日刷新", "一日刷新.qdat", [] { Date_每日重置::GetInstance().Fun_本地读取(); },
         [] { Date_每日重置::GetInstance().Fun_本地保存(); }, true},
    };
}

// Fills every manager with some progress so the saved files have real content.
void PlaySome() {
    auto& w = Date_仓库数据::GetInstance();
    w.Fun_资源增加("能源", LNumber(3.5, 2));
    w.Fun_资源增加("铜精", LNumber(77));
    auto& r = Date_资源数据::GetInstance();
    for (auto it = r.Dict_资源数据.begin(); it != r.Dict_资源数据.end(); ++it) it.value().等级 = 3;
    r.Dict_肝帝数据["获取能源"].总点击次数 = LNumber(1234);
    Date_殖民数据::GetInstance().殖民数据.已殖民人口 = LNumber(4321);
    Date_掠夺数据::GetInstance().Fun_添加资源到中转中心("能源", LNumber(9000));
    Date_广告数据::GetInstance().Fun_获取广告信息("全部出售").当前观看次数 = 1;
    Date_设置数据::GetInstance().设置数据.List_已用注册码 = {"码一"};
    Date_抽奖数据::GetInstance().抽奖数据.抽奖次数 = 55;
    auto& 统计 = Date_统计数据::GetInstance();
    统计.统计数据.前台时间 = 600;
    统计.统计数据.殖民点击次数 = 12;
    统计.Fun_记生产(0, LNumber(5000));
    统计.Fun_记库存(0, LNumber(4000));
    统计.Fun_记抽奖(3, LNumber(900));
}

class DamagedSaves : public StateTest {
  protected:
    void SetUp() override {
        StateTest::SetUp();
        LoadAllData();
        PlaySome();
        SaveAllData();
        for (const auto& m : Managers()) valid[m.key] = ReadBytes(dir / m.file);
    }

    // Loads `m` from `bytes`; checks the repair path when `damaged`; then saves and checks that the
    // written file loads without any complaint.
    void Check(const ManagerCase& m, const std::string& bytes, bool damaged, const std::string& label) {
        SCOPED_TRACE(std::string(m.key) + ": " + label);
        ResetManagers();
        repairBoxes.clear();
        engine::ClearLogHistory();
        WriteFile(m.file, bytes);
        ASSERT_NO_FATAL_FAILURE(m.load());
        if (damaged) {
            if (m.showsBox) {
                ASSERT_EQ(repairBoxes.size(), 1u);
                EXPECT_EQ(repairBoxes[0], Fun_存档异常文本(m.key));
            } else {
                EXPECT_TRUE(repairBoxes.empty());
            }
            EXPECT_TRUE(LogContains(std::string(m.key) + " 读取失败"));
        }
        ASSERT_NO_THROW(m.save());
        ResetManagers();
        repairBoxes.clear();
        engine::ClearLogHistory();
        m.load();
        EXPECT_TRUE(repairBoxes.empty());
        EXPECT_FALSE(LogContains("读取失败"));
    }

    std::map<std::string, std::string> valid;
};

TEST_F(DamagedSaves, TruncatedFilesTakeTheRepairPath) {
    for (const auto& m : Managers()) {
        const std::string& full = valid[m.key];
        ASSERT_GT(full.size(), 16u) << m.key;
        for (int k = 1; k < 8; ++k)
            Check(m, full.substr(0, full.size() * k / 8), true, "truncated " + std::to_string(k));
    }
}

TEST_F(DamagedSaves, WrongShapesTakeTheRepairPath) {
    const char* shapes[] = {R"("坏")", "17", "[1,2]", "true", "null"};
    for (const auto& m : Managers()) {
        for (const char* shape : shapes)
            Check(m, std::string(R"({")") + m.key + R"(":)" + shape + "}", true, shape);
        // One field of the record (or of the first map entry) with the wrong type.
        auto raw = nlohmann::ordered_json::parse(valid[m.key]);
        auto& value = raw[m.key];
        nlohmann::ordered_json* target = &value;
        if (!value.empty() && value.begin()->is_object()) target = &*value.begin();
        if (target->is_object() && !target->empty()) {
            (*target->begin()) = "错误类型";
            Check(m, raw.dump(), true, "field of wrong type");
        }
    }
}

TEST_F(DamagedSaves, AbsurdNumbersNeverCrashAndResaveCleanly) {
    const char* numbers[] = {"1e999", "-1e999", "1e300", "-2147483649", "9223372036854775807", "0.5"};
    for (const auto& m : Managers()) {
        for (const char* n : numbers) {
            // Replace every number in the file by the absurd one.
            std::string text = valid[m.key];
            std::string out;
            for (size_t i = 0; i < text.size();) {
                char c = text[i];
                bool startsNumber = (c == '-' || (c >= '0' && c <= '9')) && i > 0 &&
                                    (text[i - 1] == ':' || text[i - 1] == ' ' || text[i - 1] == '[');
                if (startsNumber) {
                    size_t j = i + 1;
                    while (j < text.size() &&
                           std::string("0123456789.eE+-").find(text[j]) != std::string::npos)
                        ++j;
                    out += n;
                    i = j;
                } else {
                    out += c;
                    ++i;
                }
            }
            Check(m, out, false, n);
        }
    }
}

TEST_F(DamagedSaves, RandomBytesTakeTheRepairPath) {
    std::mt19937 rng(20261223);
    for (const auto& m : Managers()) {
        for (int round = 0; round < 20; ++round) {
            std::string bytes = std::string("{\"") + m.key + "\":";
            int n = 1 + static_cast<int>(rng() % 200);
            for (int i = 0; i < n; ++i) {
                char c = static_cast<char>(rng() % 256);
                bytes += c == '}' ? '{' : c;  // without a closing brace the object can never be valid
            }
            Check(m, bytes, true, "random " + std::to_string(round));
        }
    }
}

// The three keys are read one by one: one damaged key starts from the configuration, the other two
// keep what they read.
TEST_F(DamagedSaves, DamagedResourceKeyLeavesTheOtherKeys) {
    auto raw = nlohmann::ordered_json::parse(valid["资源数据"]);
    raw["广告数据"] = "坏";
    WriteFile("资源数据.qdat", raw.dump());
    ResetManagers();
    Date_仓库数据::GetInstance().Fun_数据初始化();
    auto& r = Date_资源数据::GetInstance();
    r.Fun_本地读取();
    ASSERT_EQ(repairBoxes.size(), 1u);
    EXPECT_TRUE(LogHas("key资源数据"));
    EXPECT_EQ(engine::save::DamagedCopies("资源数据.qdat").size(), 1u);
    for (const auto& [k, f] : r.Dict_资源数据) EXPECT_EQ(f.等级, 3) << k;
    EXPECT_DOUBLE_EQ(r.Dict_肝帝数据["获取能源"].总点击次数.Fun_返回双精度小数(), 1234);
    for (const auto& [k, a] : r.Dict_广告数据) EXPECT_EQ(a.加成剩余时间, 0) << k;
}

// One flipped bit in a stored name: a record field (its name then reads as one the record does not
// know, and the field is missing), a number's coefficient or magnitude, or an entry of a map whose
// names the game knows (a resource, a facility, a grinder, a bonus). Every such file takes the
// repair path with a damaged copy kept, and every other field keeps what it read: after the next
// save the file is as before but for the damaged place. The advert counters' names are the
// features' own, not checked; their manager only logs.
TEST_F(DamagedSaves, AFlippedBitInAStoredNameIsDamageAndTheRestIsKept) {
    using Json = nlohmann::ordered_json;
    struct Place {
        Json::json_pointer at;    // the member renamed
        Json::json_pointer gone;  // what may differ after the repair: that member, or its number
    };
    int cases = 0;
    for (const auto& m : Managers()) {
        const Json original = Json::parse(valid[m.key]);
        // What a load and a save of the good file write (a load migrates some values): the repaired
        // file is compared with that.
        ResetManagers();
        WriteFile(m.file, valid[m.key]);
        m.load();
        m.save();
        const Json resaved = Json::parse(ReadBytes(dir / m.file));
        std::vector<Place> places;
        std::function<void(const Json&, const Json::json_pointer&, bool)> walk =
            [&](const Json& v, const Json::json_pointer& at, bool namesFree) {
                if (!v.is_object()) return;
                // Each entry's name is flipped, but only the first two entries of a map of records
                // are walked into: the others have the same fields.
                bool records = true;
                for (const auto& e : v) records = records && e.is_object();
                int entered = 0;
                for (auto it = v.begin(); it != v.end(); ++it) {
                    const Json::json_pointer child = at / it.key();
                    const bool inNumber = it.key() == "coefficient" || it.key() == "magnitude";
                    if (!namesFree) places.push_back({child, inNumber ? at : child});
                    if (!records || v.size() < 3 || entered++ < 2) walk(it.value(), child, false);
                }
            };
        for (auto it = original.begin(); it != original.end(); ++it)
            walk(it.value(), Json::json_pointer("/" + it.key()), std::string(m.file) == "广告数据.qdat");
        for (const Place& place : places) {
            SCOPED_TRACE(std::string(m.file) + " " + place.at.to_string());
            ++cases;
            // The last byte of a UTF-8 name, bit 0: still valid UTF-8, another character.
            std::string name = place.at.back();
            name.back() = static_cast<char>(name.back() ^ 1);
            Json damaged = original;
            Json& parent = damaged[place.at.parent_pointer()];
            Json renamed = Json::object();
            for (auto it = parent.begin(); it != parent.end(); ++it)
                renamed[it.key() == place.at.back() ? name : it.key()] = it.value();
            parent = renamed;
            ResetManagers();
            repairBoxes.clear();
            engine::ClearLogHistory();
            for (const auto& c : engine::save::DamagedCopies(m.file)) fs::remove(c);
            WriteFile(m.file, damaged.dump());
            m.load();
            // The statistics record in the settings' file only logs its damage.
            const bool statistics = place.at.to_string().rfind("/统计数据", 0) == 0;
            if (m.showsBox && !statistics) {
                ASSERT_EQ(repairBoxes.size(), 1u);
                EXPECT_EQ(repairBoxes[0], Fun_存档异常文本(m.key));
            } else if (statistics) {
                EXPECT_TRUE(repairBoxes.empty());
            }
            EXPECT_TRUE(LogContains(std::string(statistics ? "统计数据" : m.key) + " 读取失败"));
            EXPECT_EQ(engine::save::DamagedCopies(m.file).size(), 1u);
            m.save();
            Json again = Json::parse(ReadBytes(dir / m.file)), before = resaved;
            for (Json* doc : {&again, &before}) {
                if (doc->contains(place.gone)) doc->at(place.gone.parent_pointer()).erase(place.gone.back());
                // Worked out again at every load or save from what is there.
                if (std::string(m.file) == "离线数据.qdat") (*doc)["离线数据"].erase("下线时间戳");
                if (std::string(m.file) == "一日刷新.qdat") (*doc)["一日刷新"].erase("剩余时间");
            }
            EXPECT_TRUE(again == before) << again.dump();
        }
    }
    EXPECT_GT(cases, 100);
}

// A field a later build added may be missing (an older file); one a record requires may not.
TEST_F(DamagedSaves, OnlyFieldsAddedLaterMayBeMissing) {
    struct Case {
        const char* file;
        const char* pointer;
        bool damaged;
    } cases[] = {
        {"设置数据.qdat", "/设置数据/数字显示", false},   {"设置数据.qdat", "/设置数据/显示帧率", false},
        {"离线数据.qdat", "/离线数据/待领取时间", false}, {"设置数据.qdat", "/设置数据/音效大小", true},
        {"殖民数据.qdat", "/殖民数据/点击等级", true},    {"星际掠夺.qdat", "/星际掠夺/资源获取等级", true}};
    const std::vector<ManagerCase> managers = Managers();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        const ManagerCase* m = nullptr;
        for (const auto& one : managers)
            if (std::string(one.file) == c.file) m = &one;
        ASSERT_NE(m, nullptr);
        auto doc = nlohmann::ordered_json::parse(valid[m->key]);
        const nlohmann::ordered_json::json_pointer at(c.pointer);
        doc[at.parent_pointer()].erase(at.back());
        ResetManagers();
        repairBoxes.clear();
        WriteFile(c.file, doc.dump());
        m->load();
        EXPECT_EQ(repairBoxes.size(), c.damaged ? 1u : 0u);
    }
}

TEST_F(DamagedSaves, WarehouseRepairDoesNotWriteTheKeyLine) {
    WriteFile("库存数据.qdat", "{\"库存数据\": 12");
    ResetManagers();
    Date_仓库数据::GetInstance().Fun_本地读取();
    EXPECT_EQ(repairBoxes.size(), 1u);
    EXPECT_FALSE(LogHas("key库存数据"));
}

// Damaged configuration tables never crash loading: the table is dropped with a log line naming it.
TEST_F(DamagedSaves, DamagedConfigurationTablesAreLoggedAndLeftEmpty) {
    const fs::path root = dir / "assets";
    fs::create_directories(root / "Resources/Res/Json");
    engine::assets::SetRoot(root);
    const char* bodies[] = {"{\"能源\": {\"转化比列\": ",
                            "[1, 2]",
                            "{\"能源\": 5}",
                            "{\"能源\": {\"转化比列\": \"一\", \"ID\": \"一\"}}",
                            "{\"甲\": {\"ID\": 1e999}}",
                            "\x01\x02"};
    for (const char* body : bodies) {
        for (const char* table : {"价格配置", "资源配置"}) {
            std::ofstream(root / "Resources/Res/Json" / (std::string(table) + ".json"), std::ios::binary)
                << body;
        }
        ResetManagers();
        engine::ClearLogHistory();
        Date_仓库数据::GetInstance().Fun_本地读取();
        Date_资源数据::GetInstance().Fun_本地读取();
        EXPECT_TRUE(LogContains("Res/Json/价格配置")) << body;
        EXPECT_TRUE(LogContains("Res/Json/资源配置")) << body;
        EXPECT_TRUE(Date_资源数据::GetInstance().Dict_资源数据.empty()) << body;
        EXPECT_NO_THROW(SaveAllData());
    }
}

// Every save file that exists loads as its typed record.
void ExpectAllFilesLoad(const fs::path& dir) {
    using engine::save::Load;
    auto check = [&](const char* file, auto loader) {
        if (!fs::exists(dir / file)) return;
        EXPECT_NO_THROW(loader()) << file;
    };
    check("版本校验.qdat", [] { Load<Zdy_版本校验>("版本校验", "版本校验.qdat"); });
    check("离线数据.qdat", [] { Load<Zdy_离线管理_存储>("离线数据", "离线数据.qdat"); });
    check("广告数据.qdat",
          [] { Load<tsl::ordered_map<std::string, Zdy_广告信息>>("广告数据", "广告数据.qdat"); });
    check("库存数据.qdat",
          [] { Load<tsl::ordered_map<std::string, Zdy_仓库数据_存储>>("库存数据", "库存数据.qdat"); });
    check("资源数据.qdat",
          [] { Load<tsl::ordered_map<std::string, Zdy_资源数据_存储>>("资源数据", "资源数据.qdat"); });
    check("殖民数据.qdat", [] { Load<Zdy_殖民数据_存储>("殖民数据", "殖民数据.qdat"); });
    check("星际掠夺.qdat", [] { Load<Zdy_掠夺数据_存储>("星际掠夺", "星际掠夺.qdat"); });
    check("抽奖数据.qdat", [] { Load<Zdy_抽奖数据_存储>("抽奖数据", "抽奖数据.qdat"); });
    check("设置数据.qdat", [] { Load<Zdy_设置数据_存储>("设置数据", "设置数据.qdat"); });
    check("一日刷新.qdat", [] { Load<Zdy_每日重置>("一日刷新", "一日刷新.qdat"); });
}

TEST_F(DamagedSaves, KilledDuringSaveAllLeavesEveryFileLoadable) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Keep saving changing state until killed.
            for (long i = 0;; ++i) {
                Date_仓库数据::GetInstance().Fun_资源增加("能源", LNumber(static_cast<double>(i)));
                Date_抽奖数据::GetInstance().抽奖数据.抽奖次数 = static_cast<int>(i);
                SaveAllData();
            }
        }
        ::usleep(static_cast<useconds_t>(rng() % 20000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Files are replaced atomically, never removed: all ten stay there and load.
        for (const auto& f : kAllFiles) ASSERT_TRUE(fs::exists(dir / f)) << f << " round " << round;
        ExpectAllFilesLoad(dir);
        if (HasFailure()) break;
    }
    // After all that, a normal start-up loads every manager without a repair box.
    ResetManagers();
    repairBoxes.clear();
    LoadAllData();
    EXPECT_TRUE(repairBoxes.empty());
}

}  // namespace
}  // namespace state_test
