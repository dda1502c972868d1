// Device services and the main-thread queue: URL opening rules, data folder, platform, random,
// and the queue's frame and thread rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/platform/app_info.hpp"
#include "engine/platform/log.hpp"
#include "engine/platform/main_queue.hpp"

namespace {

// Changes the engine's process-wide services and reads them back: URL launcher, data folder,
// platform name, quit and keep-awake flags, random source and main-thread queue. Such settings
// outlive a test, so the launcher, PATH, the folder override and the platform name are put back
// after use. URL opening is checked first with an injected launcher, then with scripts found on
// PATH. The queue tests start from a drained queue and play the main thread, because callbacks run
// on whichever thread calls DrainMainQueue.
TEST(OpenUrlTest, OnlyHttpAndHttpsReachTheLauncherAsGiven) {
    std::vector<std::string> launched;
    engine::SetUrlLauncher([&](const std::string& url) {
        launched.push_back(url);
        return true;
    });
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"https://qm.qq.com/q/abc?x=1&y=中文", true},
        {"http://127.0.0.1:8080/path", true},
        {"HTTPS://Example.org", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"--help", false},
        {"-http://x", false},
        {"http://", false},
        {"https:///only-path", false},
        {"http://a b", false},
        {"http://a\nb", false},
        {"http://a;$(id)|`x`", true},  // one argument to xdg-open, never a shell: harmless text
        {"", false},
    };
    for (const Case& c : cases) {
        // The launcher appends to this list, so it is emptied for each case; if it is still empty
        // after a refused address, the launcher was not called.
        launched.clear();
        EXPECT_EQ(engine::OpenURL(c.url), c.opens) << c.url;
        EXPECT_EQ(launched, c.opens ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
    }
    // A launcher that reports failure makes OpenURL fail too, even for an address that passes the
    // checks.
    engine::SetUrlLauncher([](const std::string&) { return false; });
    EXPECT_FALSE(engine::OpenURL("https://example.org"));
    // An empty function selects the real launcher again.
    engine::SetUrlLauncher({});
}

// The real launcher runs the first xdg-open on PATH with the URL as its single argument; a stand-in
// script records what it received.
TEST(OpenUrlTest, XdgOpenGetsTheUrlAsOneArgument) {
    char tmpl[] = "/tmp/gi_xdg_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    const std::filesystem::path out = dir / "args.txt";
    {
        std::ofstream script(dir / "xdg-open");
        // Writes the argument count and the first argument on a line each, into a .part file that
        // is then renamed. A rename within one folder is atomic, so once args.txt exists it is
        // complete.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > " << out.string() << ".part && mv "
               << out.string() << ".part " << out.string() << "\n";
    }
    // The script needs exec rights to be started. The block above has closed the stream by now,
    // which matters because Linux refuses to execute a file that is open for writing.
    std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
    // The folder goes in front of the old PATH, so this script wins over an installed xdg-open
    // while the shell can still find mv.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    engine::SetUrlLauncher({});

    const std::string url = "https://example.org/a?b=1&c=$(id);`x`|y";
    EXPECT_TRUE(engine::OpenURL(url));
    // The script may still be running when OpenURL returns, so its file is polled for, up to 20000
    // rounds of 1 ms.
    for (int i = 0; i < 20000 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::ifstream in(out);
    std::string count, arg;
    std::getline(in, count);
    std::getline(in, arg);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(arg, url);
    ::setenv("PATH", oldPath.c_str(), 1);
    std::filesystem::remove_all(dir);
}

// With no opener to start (none on PATH, or one that is not runnable) OpenURL says so, so the
// game can tell the player instead of seeming to open nothing.
TEST(OpenUrlTest, AnOpenerThatCannotStartIsReported) {
    char tmpl[] = "/tmp/gi_xdg_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    const std::filesystem::path notRunnable = dir / "broken";
    std::filesystem::create_directories(notRunnable);
    { std::ofstream(notRunnable / "xdg-open") << "not a program\n"; }  // no exec rights
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    engine::SetUrlLauncher({});
    // PATH is replaced here, not extended, so that an installed xdg-open cannot be found: dir
    // holds none itself, and the one in notRunnable has no exec rights.
    for (const std::filesystem::path& path : {dir, notRunnable}) {
        ::setenv("PATH", path.c_str(), 1);
        EXPECT_FALSE(engine::OpenURL("https://example.org")) << path;
    }
    ::setenv("PATH", oldPath.c_str(), 1);
    std::filesystem::remove_all(dir);
}

TEST(AppInfoTest, DataFolderFollowsEnvironmentUnlessOverridden) {
    ::setenv("XDG_DATA_HOME", "/tmp/gi_xdg", 1);
    EXPECT_EQ(engine::DataFolder(), std::filesystem::path("/tmp/gi_xdg/galaxy-idle"));
    ::setenv("XDG_DATA_HOME", "relative/not/allowed", 1);
    ::setenv("HOME", "/home/player", 1);
    // The XDG rules allow absolute paths only, so the relative value is ignored and the folder is
    // built from HOME.
    EXPECT_EQ(engine::DataFolder(), std::filesystem::path("/home/player/.local/share/galaxy-idle"));
    // The override wins over the environment until an empty path takes it away.
    engine::SetDataFolder("/tmp/gi_override");
    EXPECT_EQ(engine::DataFolder(), std::filesystem::path("/tmp/gi_override"));
    engine::SetDataFolder({});
    EXPECT_EQ(engine::DataFolder(), std::filesystem::path("/home/player/.local/share/galaxy-idle"));
}

TEST(AppInfoTest, PlatformVersionQuitAndKeepAwake) {
    EXPECT_EQ(engine::PlatformName(), "desktop");
    engine::SetPlatformName("android");
    EXPECT_TRUE(engine::IsAndroid());
    engine::SetPlatformName("ios");  // unknown: refused
    EXPECT_EQ(engine::PlatformName(), "android");
    engine::SetPlatformName("web");  // the browser build: not android
    EXPECT_EQ(engine::PlatformName(), "web");
    EXPECT_FALSE(engine::IsAndroid());
    engine::SetPlatformName("desktop");
    EXPECT_FALSE(engine::IsAndroid());

    engine::SetAppVersion("1.2");
    EXPECT_EQ(engine::AppVersion(), "1.2");

    EXPECT_FALSE(engine::QuitRequested());
    engine::RequestQuit();
    EXPECT_TRUE(engine::QuitRequested());
    engine::ClearQuitRequest();
    EXPECT_FALSE(engine::QuitRequested());

    engine::KeepAwake(true);
    EXPECT_TRUE(engine::KeepAwakeRequested());
    engine::KeepAwake(false);
    EXPECT_FALSE(engine::KeepAwakeRequested());
}

TEST(AppInfoTest, RandomRangeStaysInBoundsAndRepeatsWithASeed) {
    engine::SeedRandom(42);
    std::vector<int> first, second;
    std::set<int> seen;
    for (int i = 0; i < 400; ++i) {
        // The upper bound is exclusive, so 1 to 5 yields 1, 2, 3 or 4. With 400 draws it is
        // practically certain that each of the four turns up.
        int v = engine::RandomRange(1, 5);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 4);
        seen.insert(v);
        first.push_back(v);
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4}));
    engine::SeedRandom(42);
    for (int i = 0; i < 400; ++i) second.push_back(engine::RandomRange(1, 5));
    EXPECT_EQ(first, second);

    // An empty or reversed range holds no number, so the first argument comes back: 7 for (7, 7)
    // and 9 for (9, 3).
    EXPECT_EQ(engine::RandomRange(7, 7), 7);
    EXPECT_EQ(engine::RandomRange(9, 3), 9);
    // The span is 4294967295, more than an int can hold, so a width computed in int would overflow
    // here.
    for (int i = 0; i < 100; ++i) EXPECT_LT(engine::RandomRange(INT_MIN, INT_MAX), INT_MAX);
}

// Empties the queue before each test, as leftovers from an earlier one would change the counts. It
// loops because a single drain leaves work meant for a later frame in place.
class MainQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        while (engine::PendingOnMain() > 0) engine::DrainMainQueue();
    }
};

TEST_F(MainQueueTest, PostsFromManyThreadsAllRunOnTheDrainingThread) {
    // Atomics keep the test well defined even if a callback did run on a posting thread, the very
    // case offMain is there to catch.
    std::atomic<int> ran{0};
    std::atomic<bool> offMain{false};
    const auto mainId = std::this_thread::get_id();
    std::vector<std::thread> posters;
    for (int t = 0; t < 8; ++t)
        posters.emplace_back([&] {
            // The posted callbacks refer only to variables of the test body, not to i, so they
            // stay valid after the posting thread has ended.
            for (int i = 0; i < 250; ++i)
                engine::PostToMain([&] {
                    if (std::this_thread::get_id() != mainId) offMain = true;
                    ++ran;
                });
        });
    // After the joins all 8 * 250 = 2000 callbacks are queued, and none has run because nothing
    // has drained yet.
    for (auto& t : posters) t.join();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(engine::DrainMainQueue(), 2000u);
    EXPECT_EQ(ran, 2000);
    EXPECT_FALSE(offMain);
}

TEST_F(MainQueueTest, WorkPostedDuringADrainWaitsForTheNextOne) {
    std::vector<std::string> order;
    // A drain takes just the work queued when it began, so a callback that posts itself again
    // cannot keep it from ending.
    engine::PostToMain([&] {
        order.push_back("a");
        engine::PostToMain([&] { order.push_back("a-again"); });
    });
    engine::PostToMain([&] { order.push_back("b"); });
    engine::DrainMainQueue();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    engine::DrainMainQueue();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "a-again"}));
}

TEST_F(MainQueueTest, NextFrameWorkSkipsTheCurrentFramesDrain) {
    int ran = 0;
    engine::PostToMainNextFrame([&] { ++ran; });  // posted during "Update" of frame 1
    engine::DrainMainQueue();                     // frame 1
    EXPECT_EQ(ran, 0);
    engine::DrainMainQueue();  // frame 2
    EXPECT_EQ(ran, 1);

    // Posted from inside a drain, next-frame work runs in the very next drain; posted outside one,
    // as above, it sits out a drain first.
    engine::PostToMain([&] { engine::PostToMainNextFrame([&] { ran += 10; }); });
    engine::DrainMainQueue();  // frame 3 posts from inside its drain
    EXPECT_EQ(ran, 1);
    engine::DrainMainQueue();  // frame 4
    EXPECT_EQ(ran, 11);
}

TEST_F(MainQueueTest, AFailingCallbackIsLoggedAndTheRestStillRun) {
    engine::ClearLogHistory();
    int ran = 0;
    engine::PostToMain([] { throw std::runtime_error("boom"); });
    engine::PostToMain([&] { ++ran; });
    // The count includes the callback that threw: two were taken from the queue, though ran rises
    // only once.
    EXPECT_EQ(engine::DrainMainQueue(), 2u);
    EXPECT_EQ(ran, 1);
    ASSERT_FALSE(engine::LogHistory().empty());
    EXPECT_NE(engine::LogHistory().back().find("boom"), std::string::npos);
}

}  // namespace
