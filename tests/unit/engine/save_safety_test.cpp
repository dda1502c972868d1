// The save library never loses what it could not read: numbered damaged copies, files it cannot
// read left untouched, input bounded in size and nesting, a set of files replaced as one step that
// survives a crash in the middle, and one process per folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>

#include "engine/save/save.hpp"
#include "engine/save/save_fields.hpp"

namespace {
namespace fs = std::filesystem;
namespace save = engine::save;

class SaveSafety : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gi_safe_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        save::SetFolder(dir_);
        save::DropCache();
    }
    void TearDown() override {
        save::SetReadFaultForTest(nullptr);
        ::chmod(dir_.c_str(), 0755);
        fs::remove_all(dir_);
    }
    void Write(const std::string& file, const std::string& bytes) {
        fs::create_directories((dir_ / fs::u8path(file)).parent_path());
        std::ofstream(dir_ / fs::u8path(file), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& file) {
        std::ifstream in(dir_ / fs::u8path(file), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    bool Exists(const std::string& file) { return fs::exists(dir_ / fs::u8path(file)); }

    fs::path dir_;
};

// Every damage keeps its own copy; the same damage met twice is kept once; only the newest five stay.
TEST_F(SaveSafety, DamagedCopiesAreNumberedAndTheNewestFiveKept) {
    for (int n = 1; n <= 7; ++n) {
        const std::string bad = "{\"k\": " + std::to_string(n) + ", broken";
        Write("坏.qdat", bad);
        EXPECT_THROW(save::Load<int>("k", "坏.qdat"), save::SaveError);
        EXPECT_THROW(save::Load<int>("k", "坏.qdat"), save::SaveError);  // same bytes: no new copy
        save::Save("k", n, "坏.qdat");
    }
    std::vector<fs::path> copies = save::DamagedCopies("坏.qdat");
    ASSERT_EQ(copies.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(copies[i].filename(), fs::u8path("坏.qdat.damaged." + std::to_string(i + 3)));
        EXPECT_EQ(Read(copies[i].filename().string()), "{\"k\": " + std::to_string(i + 3) + ", broken");
    }
}

// What counts as damage (and so gets a copy before anything replaces it), next to what loads.
TEST_F(SaveSafety, DamageIsCopiedBeforeTheFileIsReplaced) {
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
    };
    const Case cases[] = {
        {"key present", R"({"k": 5})", true},
        {"key name mangled", R"({"j": 5})", false},
        {"empty object", "{}", false},
        {"nested 60 000 deep", "{\"k\": 5, \"x\": " + std::string(60000, '[') + std::string(60000, ']') + "}",
         false},
        {"unknown key nested 100 000 deep",
         "{\"k\": 5, \"x\": " +
             [] {
                 std::string s;
                 for (int i = 0; i < 100000; ++i) s += "{\"a\":";
                 return s + "1" + std::string(100000, '}');
             }() +
             "}",
         false},
        {"33 levels", "{\"k\": 5, \"x\": " + std::string(32, '[') + std::string(32, ']') + "}", false},
        {"32 levels", "{\"k\": 5, \"x\": " + std::string(31, '[') + std::string(31, ']') + "}", true},
        {"brackets inside a text", "{\"k\": 5, \"x\": \"" + std::string(100, '[') + "\\\"{\"}", true},
        {"over the size limit", "{\"k\": 5, \"x\": \"" + std::string(save::kMaxFileBytes, 'x') + "\"}",
         false},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_);
        save::DropCache();
        Write("f.qdat", c.bytes);
        EXPECT_TRUE(save::FileExists("f.qdat")) << c.name;
        if (c.loads) {
            EXPECT_EQ(save::Load<int>("k", "f.qdat"), 5) << c.name;
            EXPECT_TRUE(save::DamagedCopies("f.qdat").empty()) << c.name;
            continue;
        }
        EXPECT_THROW(save::Load<int>("k", "f.qdat"), save::SaveError) << c.name;
        save::Save("k", 7, "f.qdat");
        EXPECT_EQ(save::Load<int>("k", "f.qdat"), 7) << c.name;
        ASSERT_EQ(save::DamagedCopies("f.qdat").size(), 1u) << c.name;
        EXPECT_EQ(Read("f.qdat.damaged.1"), c.bytes) << c.name;
    }
}

// Object members keep their order and a repeated name its first place with its last value; a map of
// many entries reads back whole.
TEST_F(SaveSafety, ObjectsParseInOrderAndLargeMapsRoundTrip) {
    Write("o.qdat", R"({"k": {"b": 1, "a": 2, "b": 3}})");
    auto raw = save::LoadRaw("k", "o.qdat");
    EXPECT_EQ(raw.dump(), R"({"b":3,"a":2})");
    tsl::ordered_map<std::string, int> big;
    for (int i = 0; i < 60000; ++i) big["广告" + std::to_string(59999 - i)] = i;
    save::Save("k", big, "big.qdat");
    save::DropCache();
    auto back = save::Load<tsl::ordered_map<std::string, int>>("k", "big.qdat");
    ASSERT_EQ(back.size(), big.size());
    EXPECT_EQ(back.begin()->first, "广告59999");
    EXPECT_EQ(back["广告0"], 59999);
}

// A file that exists but cannot be read is never replaced, not even by a later save of another of
// its keys; the other files save as usual. Through the seam (a failed open) and, in a child that
// gives up root, through a real permission.
TEST_F(SaveSafety, AnUnreadableFileIsNeverReplaced) {
    const std::string good = "{\n  \"k\": 41,\n  \"other\": 1\n}\n";
    Write("锁.qdat", good);
    save::Save("k", 1, "别的.qdat");
    save::SetReadFaultForTest(
        [](const fs::path& p) { return p.filename() == fs::u8path("锁.qdat") ? EIO : 0; });
    EXPECT_TRUE(save::KeyExists("k", "锁.qdat"));
    EXPECT_THROW(save::Load<int>("k", "锁.qdat"), save::SaveUnreadable);
    EXPECT_TRUE(save::IsHeld("锁.qdat"));
    EXPECT_THROW(save::Save("k", 0, "锁.qdat"), save::SaveUnreadable);
    EXPECT_THROW(save::Save("new", 0, "锁.qdat"), save::SaveUnreadable);
    EXPECT_NO_THROW(save::Save("k", 2, "别的.qdat"));
    save::SetReadFaultForTest(nullptr);  // also forgets the holds, as a new start would
    EXPECT_EQ(Read("锁.qdat"), good);
    EXPECT_TRUE(save::DamagedCopies("锁.qdat").empty());
    EXPECT_EQ(save::Load<int>("k", "锁.qdat"), 41);

    ::chmod((dir_ / fs::u8path("锁.qdat")).c_str(), 0200);  // write-only: root reads it anyway
    ::chmod(dir_.c_str(), 0777);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
        save::DropCache();
        int code = 0;
        try {
            save::Load<int>("k", "锁.qdat");
            code = 4;
        } catch (const save::SaveUnreadable&) {
        }
        try {
            save::Save("k", 0, "锁.qdat");
            code = 5;
        } catch (const save::SaveUnreadable&) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read("锁.qdat"), good);
}

// Replacing a set of files: all of them or none, also when the process died half way. The staging
// folder is set up by hand in each interrupted state a crash can leave.
TEST_F(SaveSafety, ASetOfFilesIsReplacedAsOneStep) {
    Write("a.qdat", R"({"k": 1})");
    Write("b.qdat", R"({"k": 1})");
    Write("c.qdat", R"({"k": 1})");
    EXPECT_EQ(save::Load<int>("k", "a.qdat"), 1);  // cached: must be forgotten by the switch
    save::ReplaceFiles({{"a.qdat", R"({"k": 2})"}, {"b.qdat", std::nullopt}, {"d.qdat", R"({"k": 2})"}});
    EXPECT_EQ(save::Load<int>("k", "a.qdat"), 2);
    EXPECT_FALSE(Exists("b.qdat"));
    EXPECT_EQ(Read("c.qdat"), R"({"k": 1})");
    EXPECT_EQ(save::Load<int>("k", "d.qdat"), 2);
    EXPECT_FALSE(Exists(".换入"));
    EXPECT_THROW(save::ReplaceFiles({{"../x", "{}"}}), save::SaveError);

    const std::string list = R"({"放入": ["a.qdat", "d.qdat"], "移除": ["c.qdat"]})";
    struct Interrupted {
        const char* name;
        std::map<std::string, std::string> staged;  // files in the staging folder
        bool committed;                             // the list was written
        int a, d;                                   // values afterwards
        bool cGone;
    };
    const Interrupted cases[] = {
        {"staging half written", {{"a.qdat", R"({"k": 3})"}}, false, 2, 2, false},
        {"committed, nothing moved",
         {{"a.qdat", R"({"k": 3})"}, {"d.qdat", R"({"k": 3})"}},
         true,
         3,
         3,
         true},
        {"committed, one moved", {{"d.qdat", R"({"k": 3})"}}, true, 2, 3, true},
    };
    for (const Interrupted& c : cases) {
        Write("a.qdat", R"({"k": 2})");
        Write("c.qdat", R"({"k": 1})");
        Write("d.qdat", R"({"k": 2})");
        for (const auto& [name, bytes] : c.staged) Write(".换入/" + name, bytes);
        if (c.committed) Write(".换入/清单.json", list);
        EXPECT_TRUE(save::RecoverReplace()) << c.name;
        EXPECT_EQ(save::Load<int>("k", "a.qdat"), c.a) << c.name;
        EXPECT_EQ(save::Load<int>("k", "d.qdat"), c.d) << c.name;
        EXPECT_EQ(!Exists("c.qdat"), c.cGone) << c.name;
        EXPECT_FALSE(Exists(".换入")) << c.name;
        EXPECT_FALSE(save::RecoverReplace()) << c.name;
    }
}

// One process per folder: a second one is refused while the first lives, and the lock goes with it.
TEST_F(SaveSafety, OneProcessPerFolder) {
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        char c = save::LockFolder(dir_) ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    EXPECT_EQ(got, 'y');
    auto tryInChild = [&] {
        pid_t p = ::fork();
        if (p == 0) ::_exit(save::LockFolder(dir_) ? 0 : 1);
        int status = 0;
        ::waitpid(p, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_FALSE(tryInChild());
    (void)!::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(holder, &status, 0);
    EXPECT_TRUE(tryInChild());
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

}  // namespace
