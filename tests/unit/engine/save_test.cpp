// The save library: typed round trips, keys sharing a file, damaged files, refused names and the
// atomic replace surviving a killed writer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "engine/save/save.hpp"
#include "engine/save/save_fields.hpp"

namespace {
namespace fs = std::filesystem;
namespace save = engine::save;

struct Zdy_内层 {
    double 数值 = 1.5;
    int 等级 = 3;
};
ENGINE_SAVE_FIELDS(Zdy_内层, 数值, 等级)

struct Zdy_记录 {
    std::string 名称 = "能源";
    bool 解锁 = false;
    long long 计数 = 0;
    std::vector<int> 列表;
    std::map<std::string, double> 价格;
    tsl::ordered_map<std::string, Zdy_内层> 设施;
    Zdy_内层 内层;
};
ENGINE_SAVE_FIELDS(Zdy_记录, 名称, 解锁, 计数, 列表, 价格, 设施, 内层)

class SaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gi_save_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        save::SetFolder(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Write(const std::string& file, const std::string& bytes) {
        std::ofstream(dir_ / fs::u8path(file), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& file) {
        std::ifstream in(dir_ / fs::u8path(file), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path dir_;
};

TEST_F(SaveTest, RecordRoundTripsWithNestedMapsAndKeepsOrder) {
    Zdy_记录 r;
    r.名称 = "仿生人";
    r.解锁 = true;
    r.计数 = 1LL << 40;
    r.列表 = {1, 3, 5};
    r.价格 = {{"金矿", 0.1}, {"粮食", 2.5}};
    for (const char* k : {"z设施", "a设施", "m设施"}) r.设施[k] = Zdy_内层{std::strlen(k) / 3.0, 7};
    r.内层.数值 = -2.25;
    save::Save("记录", r, "测试.qdat");

    Zdy_记录 back = save::Load<Zdy_记录>("记录", "测试.qdat");
    EXPECT_EQ(back.名称, "仿生人");
    EXPECT_TRUE(back.解锁);
    EXPECT_EQ(back.计数, 1LL << 40);
    EXPECT_EQ(back.列表, r.列表);
    EXPECT_EQ(back.价格, r.价格);
    std::vector<std::string> order;
    for (const auto& [k, v] : back.设施) order.push_back(k);
    EXPECT_EQ(order, (std::vector<std::string>{"z设施", "a设施", "m设施"}));
    EXPECT_EQ(back.设施.at("a设施").等级, 7);
    EXPECT_EQ(back.内层.数值, -2.25);

    // Fields are written under their own names in declaration order.
    std::string text = Read("测试.qdat");
    size_t a = text.find("\"名称\""), b = text.find("\"解锁\""), c = text.find("\"内层\"");
    ASSERT_NE(a, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(nlohmann::ordered_json::parse(text).begin().key(), "记录");
}

TEST_F(SaveTest, DoublesRoundTripExactly) {
    const double cases[] = {0.1,
                            1.0 / 3.0,
                            -0.0,
                            123456789.123456789,
                            1e308,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::max(),
                            9999.99999999999,
                            -7.000000000000001};
    for (double d : cases) {
        save::Save("v", d, "d.qdat");
        double back = save::Load<double>("v", "d.qdat");
        EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0) << d;
    }
}

TEST_F(SaveTest, NonFiniteNumbersAreRefusedAndTheOldFileStays) {
    save::Save("v", 2.0, "n.qdat");
    const std::string before = Read("n.qdat");
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double d : bad) {
        EXPECT_THROW(save::Save("v", d, "n.qdat"), save::SaveError);
        Zdy_记录 r;
        r.设施["深处"].数值 = d;
        EXPECT_THROW(save::Save("v", r, "n.qdat"), save::SaveError);
        EXPECT_EQ(Read("n.qdat"), before);
    }
    EXPECT_EQ(save::Load<double>("v", "n.qdat"), 2.0);
}

TEST_F(SaveTest, KeysShareAFileAndFilesAreIndependent) {
    save::Save("资源数据", 1, "资源数据.qdat");
    save::Save("肝帝数据", 2, "资源数据.qdat");
    save::Save("广告数据", 3, "资源数据.qdat");
    save::Save("广告数据", std::string("别的"), "广告数据.qdat");
    save::Save("肝帝数据", 20, "资源数据.qdat");  // replaces only its own value

    EXPECT_EQ(save::Load<int>("资源数据", "资源数据.qdat"), 1);
    EXPECT_EQ(save::Load<int>("肝帝数据", "资源数据.qdat"), 20);
    EXPECT_EQ(save::Load<int>("广告数据", "资源数据.qdat"), 3);
    EXPECT_EQ(save::Load<std::string>("广告数据", "广告数据.qdat"), "别的");
    // No temporary file is left behind.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"广告数据.qdat", "资源数据.qdat"}));
}

TEST_F(SaveTest, MissingFieldKeepsDefaultAndWrongShapeThrows) {
    Write("r.qdat", R"({"记录": {"名称": "粮食", "未知字段": 5, "价格": {"金矿": 3}}})");
    Zdy_记录 r = save::Load<Zdy_记录>("记录", "r.qdat");
    EXPECT_EQ(r.名称, "粮食");
    EXPECT_EQ(r.价格.at("金矿"), 3.0);  // a whole number is a fine double
    EXPECT_EQ(r.内层.等级, 3);
    EXPECT_FALSE(r.解锁);

    const char* wrong[] = {
        R"({"记录": {"名称": 12}})",
        R"({"记录": {"解锁": "yes"}})",
        R"({"记录": {"设施": [1, 2]}})",
        R"({"记录": {"设施": {"x": {"等级": "高"}}}})",
        R"({"记录": {"价格": {"金矿": null}}})",
        R"({"记录": {"价格": {"金矿": "1"}}})",
        R"({"记录": {"计数": 1e300}})",
        R"({"记录": {"计数": 2.5}})",
        R"({"记录": {"计数": 18446744073709551615}})",
        R"({"记录": {"解锁": 1}})",
        R"({"记录": {"列表": [1, 2.5]}})",
        R"({"记录": {"列表": [1, true]}})",
        R"({"记录": {"列表": {"a": 1}}})",
        R"({"记录": {"内层": {"等级": 3000000000}}})",
        R"({"记录": {"内层": {"等级": -3000000000}}})",
        R"({"记录": [1, 2, 3]})",
        R"({"记录": "text"})",
    };
    for (const char* doc : wrong) {
        Write("r.qdat", doc);
        EXPECT_THROW(save::Load<Zdy_记录>("记录", "r.qdat"), save::SaveError) << doc;
    }
    // Top-level values are read as strictly as fields.
    const std::pair<const char*, bool> ints[] = {{"7", true},          {"-7", true},    {"7.5", false},
                                                 {"1e12", false},      {"true", false}, {"\"7\"", false},
                                                 {"4294967296", false}};
    for (const auto& [text, ok] : ints) {
        Write("i.qdat", std::string(R"({"v": )") + text + "}");
        if (ok)
            EXPECT_NO_THROW(save::Load<int>("v", "i.qdat")) << text;
        else
            EXPECT_THROW(save::Load<int>("v", "i.qdat"), save::SaveError) << text;
    }
}

TEST_F(SaveTest, KeyExistsAndLoadAgreeOnEveryFileState) {
    struct Case {
        const char* name;
        const char* bytes;  // nullptr: no file
        bool exists;
        bool loads;
    };
    const Case cases[] = {
        {"no file", nullptr, false, false},
        {"key present", R"({"k": 5})", true, true},
        {"other key only", R"({"other": 5})", false, false},
        {"truncated", R"({"k": 5, "oth)", true, false},
        {"empty file", "", true, false},
        {"not an object", "[1, 2]", true, false},
        {"binary junk", "\x01\x02\xff", true, false},
    };
    for (const Case& c : cases) {
        fs::remove(dir_ / "k.qdat");
        if (c.bytes) Write("k.qdat", c.bytes);
        EXPECT_EQ(save::KeyExists("k", "k.qdat"), c.exists) << c.name;
        if (c.loads)
            EXPECT_EQ(save::Load<int>("k", "k.qdat"), 5) << c.name;
        else
            EXPECT_THROW(save::Load<int>("k", "k.qdat"), save::SaveError) << c.name;
    }
}

TEST_F(SaveTest, SavingOverADamagedFileStartsItAfreshAndKeepsACopy) {
    Write("坏.qdat", "{\"a\": 1, garbage");
    save::Save("b", 2, "坏.qdat");
    EXPECT_EQ(save::Load<int>("b", "坏.qdat"), 2);
    EXPECT_FALSE(save::KeyExists("a", "坏.qdat"));
    EXPECT_EQ(Read("坏.qdat.damaged.1"), "{\"a\": 1, garbage");
}

// A file that parses but holds a value of the wrong shape is about to be overwritten by defaults:
// its bytes are kept aside first, and survive the saves that follow.
TEST_F(SaveTest, AValueOfTheWrongShapeKeepsACopyOfItsFile) {
    using Stock = std::map<std::string, int>;
    const std::string original = R"({"k": {"当前库存": "很多"}, "other": 3})";
    Write("形.qdat", original);
    EXPECT_THROW(save::Load<Stock>("k", "形.qdat"), save::SaveError);
    EXPECT_EQ(Read("形.qdat.damaged.1"), original);
    save::Save("k", Stock{}, "形.qdat");
    save::Save("k", Stock{{"a", 1}}, "形.qdat");
    EXPECT_EQ(Read("形.qdat.damaged.1"), original);
    EXPECT_EQ(save::Load<int>("other", "形.qdat"), 3);
}

TEST_F(SaveTest, FileNamesOutsideTheFolderAreRefused) {
    for (const char* bad : {"../x.qdat", "a/b.qdat", "..", "", "a\\b", "/etc/passwd", "x..y"}) {
        EXPECT_THROW(save::Save("k", 1, bad), save::SaveError) << bad;
        EXPECT_THROW(save::Load<int>("k", bad), save::SaveError) << bad;
        EXPECT_THROW(save::DeleteFile(bad), save::SaveError) << bad;
        EXPECT_FALSE(save::KeyExists("k", bad)) << bad;
    }
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(SaveTest, DeleteFileRemovesAndToleratesMissing) {
    save::Save("k", 1, "d.qdat");
    save::DeleteFile("d.qdat");
    EXPECT_FALSE(save::KeyExists("k", "d.qdat"));
    EXPECT_NO_THROW(save::DeleteFile("d.qdat"));
    EXPECT_NO_THROW(save::DeleteFile("never.qdat"));
}

// A folder where a save file should be: reported as damaged, never removed or written through.
TEST_F(SaveTest, AFolderInPlaceOfAFileFailsLoudly) {
    fs::create_directories(dir_ / "目录.qdat");
    EXPECT_TRUE(save::KeyExists("k", "目录.qdat"));
    EXPECT_THROW(save::Load<int>("k", "目录.qdat"), save::SaveError);
    EXPECT_THROW(save::Save("k", 1, "目录.qdat"), save::SaveError);
    EXPECT_THROW(save::DeleteFile("目录.qdat"), save::SaveError);
    EXPECT_TRUE(fs::is_directory(dir_ / "目录.qdat"));
}

TEST_F(SaveTest, FolderIsCreatedOnFirstWrite) {
    save::SetFolder(dir_ / "深" / "层");
    save::Save("k", 1, "f.qdat");
    EXPECT_EQ(save::Load<int>("k", "f.qdat"), 1);
    EXPECT_TRUE(fs::exists(dir_ / "深" / "层" / "f.qdat"));
}

// A writer killed at arbitrary instants leaves either no file (before its first rename) or a file
// that parses and holds one of the values it wrote, never a torn one. The large text value makes the
// write itself a good part of each save, so a non-atomic write would be caught in the act.
TEST_F(SaveTest, KilledWriterNeverLeavesATornFile) {
    std::mt19937 rng(20261223);
    const std::string filler(1 << 20, 'x');
    for (int round = 0; round < 50; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (long long n = 0;; ++n) {
                save::Save("大", filler, "崩溃.qdat");
                save::Save("小", n, "崩溃.qdat");
            }
        }
        ::usleep(std::uniform_int_distribution<int>(0, 8000)(rng));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Each killed child leaves at most its own temporary file; the next writer clears them away.
        if (!fs::exists(dir_ / fs::u8path("崩溃.qdat"))) continue;
        std::string back;
        ASSERT_NO_THROW(back = save::Load<std::string>("大", "崩溃.qdat")) << "round " << round;
        EXPECT_EQ(back.size(), filler.size());
    }
    save::Save("小", -1, "崩溃.qdat");
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename(), fs::u8path("崩溃.qdat")) << "left behind: " << e.path();
}

}  // namespace

namespace {

// The library keeps parsed files in memory; a file changed behind its back must still be read anew.
TEST_F(SaveTest, FilesChangedOutsideTheLibraryAreReadAnew) {
    save::Save("k", 1, "外.qdat");
    save::Save("other", 5, "外.qdat");
    EXPECT_EQ(save::Load<int>("k", "外.qdat"), 1);
    Write("外.qdat", R"({"k": 2})");
    EXPECT_EQ(save::Load<int>("k", "外.qdat"), 2);
    EXPECT_FALSE(save::KeyExists("other", "外.qdat"));
    save::Save("new", 3, "外.qdat");  // merges into what is on disk now
    EXPECT_EQ(save::Load<int>("k", "外.qdat"), 2);
    Write("外.qdat", "{broken");
    EXPECT_TRUE(save::KeyExists("k", "外.qdat"));
    EXPECT_THROW(save::Load<int>("k", "外.qdat"), save::SaveError);
    fs::remove(dir_ / fs::u8path("外.qdat"));
    EXPECT_FALSE(save::KeyExists("k", "外.qdat"));
}

// A save-all rewrites every file each few seconds: one whose value did not change is left alone
// (same inode, so no rename happened), a changed one is replaced, and one that only differs in how
// a number is stored (1 against 1.0) counts as changed.
TEST_F(SaveTest, UnchangedValuesLeaveTheFileAloneAndChangedOnesReplaceIt) {
    auto inode = [&] {
        struct stat st {};
        ::stat((dir_ / "同.qdat").c_str(), &st);
        return st.st_ino;
    };
    save::Save("a", 1, "同.qdat");
    save::Save("b", std::vector<int>{1, 2}, "同.qdat");
    auto first = inode();
    {
        save::SaveBatch batch;
        save::Save("a", 1, "同.qdat");
        save::Save("b", std::vector<int>{1, 2}, "同.qdat");
    }
    EXPECT_EQ(inode(), first);
    save::Save("a", 1.0, "同.qdat");
    EXPECT_NE(inode(), first);
    EXPECT_EQ(Read("同.qdat"), "{\n  \"a\": 1.0,\n  \"b\": [\n    1,\n    2\n  ]\n}\n");
    save::DropCache();  // a cold cache reads the file and then knows it again
    save::Save("b", std::vector<int>{1, 2, 3}, "同.qdat");
    EXPECT_EQ(save::Load<std::vector<int>>("b", "同.qdat"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(save::Load<double>("a", "同.qdat"), 1.0);
}

// Saving a record again with what it last saved skips the work only while the file is known to
// hold it: a file deleted, rewritten or given another value under that key by hand gets it back,
// and a value that differs only in how a number is stored (-0.0) is written.
TEST_F(SaveTest, ARepeatedValueIsWrittenAgainWheneverTheFileNoLongerHoldsIt) {
    auto inode = [&] {
        struct stat st {};
        ::stat((dir_ / "再.qdat").c_str(), &st);
        return st.st_ino;
    };
    Zdy_记录 v;
    v.列表 = {1, 2};
    v.设施["太阳能"] = {2.5, 7};
    v.价格["铜"] = 0.0;
    save::Save("k", v, "再.qdat");
    save::Save("n", 1, "再.qdat");
    const auto first = inode();
    const std::string bytes = Read("再.qdat");
    save::Save("k", v, "再.qdat");
    EXPECT_EQ(inode(), first);
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"deleted", [&] { fs::remove(dir_ / fs::u8path("再.qdat")); }},
        {"rewritten", [&] { Write("再.qdat", R"({"k": {"名称": "别的"}, "n": 1})"); }},
        {"another value saved raw", [&] { save::SaveRaw("k", nlohmann::ordered_json::object(), "再.qdat"); }},
        {"another value saved typed",
         [&] {
             Zdy_记录 other = v;
             other.设施["太阳能"].等级 = 8;
             save::Save("k", other, "再.qdat");
         }},
        {"cache dropped", [] { save::DropCache(); }},
    };
    for (const Step& s : steps) {
        s.change();
        save::Save("k", v, "再.qdat");
        Zdy_记录 back = save::Load<Zdy_记录>("k", "再.qdat");
        EXPECT_EQ(back.设施["太阳能"].等级, 7) << s.what;
        EXPECT_EQ(back.名称, "能源") << s.what;
        EXPECT_EQ(back.列表, (std::vector<int>{1, 2})) << s.what;
    }
    save::Save("n", 1, "再.qdat");
    EXPECT_EQ(Read("再.qdat"), bytes);
    v.价格["铜"] = -0.0;
    save::Save("k", v, "再.qdat");
    EXPECT_NE(Read("再.qdat").find("\"铜\": -0.0"), std::string::npos);
}

}  // namespace
