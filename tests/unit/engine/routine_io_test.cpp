// Routines waiting for real background work: a GET against a loopback server and a text asset read
// in the background, resumed by the routine phase after the main-thread queue delivered the result.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "engine/assets/assets.hpp"
#include "engine/platform/main_queue.hpp"
#include "engine/time/routine.hpp"

namespace {

// Runs routines on a hand-made frame clock while the HTTP and asset work takes place in real time.
// Start carries a routine to its first wait, then RunUntil repeats frames until the result has
// been drained from the queue and the kit has resumed the routine, which stores it in a local of
// the test. The kit's clock reads now and frame through this, so a Frames object has to stay where
// it was built.
struct Frames {
    double now = 0;
    std::uint64_t frame = 0;
    engine::RoutineKit kit{engine::ScheduleClock{[this] { return now; }, [this] { return frame; }}};
    // One frame's routine phase: the queue first, then the routines (bounded, never timed).
    template <class F>
    bool RunUntil(F&& done) {
        // The cap turns a lost answer into a failed assertion instead of a hang. With a 1 ms sleep
        // per unfinished pass, 60000 passes allow at least a minute of real time, whatever now
        // says.
        for (int i = 0; i < 60000 && !done(); ++i) {
            ++frame;
            now += 1.0 / 60;
            engine::DrainMainQueue();
            kit.Tick();
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
};

// The url is taken by value because the routine outlives the call that made it. The references
// need targets that live as long as the routine can resume. A steps value of 1 means still
// waiting, 2 means resumed.
engine::Routine Fetch(std::string url, std::optional<engine::HttpResult>& out, int& steps) {
    ++steps;
    engine::HttpResult r = co_await engine::HttpGet(url);
    ++steps;
    out = std::move(r);
}

// The outer optional tells whether the routine has finished, the inner one whether there was a
// text.
engine::Routine Read(std::string path, std::optional<std::optional<std::string>>& out) {
    out = co_await engine::LoadTextAsync(path);
}

class RoutineHttp : public ::testing::Test {
  protected:
    void SetUp() override {
        server_.Get("/version", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content("1.3", "text/plain");
            ++served_;
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        // Binding before the thread starts makes the port known to Url, and a system-chosen port
        // avoids clashes between test runs.
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    void TearDown() override {
        // The client side goes first, while the server can still answer it. Then stop lets
        // listen_after_bind return, without which the join would wait forever.
        engine::ShutdownHttp();
        server_.stop();
        thread_.join();
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Atomic because the handler counts on a server thread while the test reads it on its own.
    std::atomic<int> served_{0};
};

}  // namespace

TEST_F(RoutineHttp, ResumesWithTheAnswerOrTheError) {
    struct Case {
        const char* path;
        bool ok;
        int status;
        const char* body;
    };
    for (const Case c : {Case{"/version", true, 200, "1.3"}, Case{"/missing", false, 404, ""}}) {
        Frames f;
        std::optional<engine::HttpResult> got;
        int steps = 0;
        f.kit.Start(Fetch(Url(c.path), got, steps));
        EXPECT_EQ(steps, 1);  // waiting, not blocking the frame
        ASSERT_TRUE(f.RunUntil([&] { return got.has_value(); })) << c.path;
        EXPECT_EQ(got->ok, c.ok) << c.path;
        EXPECT_EQ(got->status, c.status) << c.path;
        EXPECT_EQ(got->body, c.body) << c.path;
        EXPECT_EQ(f.kit.ActiveCount(), 0u);
    }
}

TEST_F(RoutineHttp, StoppedWhileTheRequestRunsNeverResumes) {
    Frames f;
    std::optional<engine::HttpResult> got;
    int steps = 0;
    engine::RoutineHandle h = f.kit.Start(Fetch(Url("/version"), got, steps));
    h.Stop();
    // Once the server answered and the workers are joined, the answer is in the queue (or dropped).
    ASSERT_TRUE(f.RunUntil([&] { return served_.load() == 1; }));
    // served_ rises inside the handler, before the response has gone out, so the count alone
    // doesn't show that the client is finished. TearDown calls this a second time.
    engine::ShutdownHttp();
    // These frames give a queued answer its chance to arrive; without them an empty result would
    // prove nothing.
    for (int i = 0; i < 3; ++i) {
        ++f.frame;
        engine::DrainMainQueue();
        f.kit.Tick();
    }
    EXPECT_FALSE(got);
    EXPECT_EQ(steps, 1);
}

TEST(RoutineAssets, LoadTextAsyncDeliversTheTextOrNothing) {
    const auto root =
        std::filesystem::temp_directory_path() / ("gi_routine_assets_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "Resources" / "Res");
    // The temporary stream closes at the end of this statement, so the text is on disk before any
    // load. The load below asks for "Res/公告", without the Resources folder or the .txt ending.
    std::ofstream(root / "Resources" / "Res" / "公告.txt") << "你好";
    engine::assets::SetRoot(root);
    struct Case {
        const char* path;
        std::optional<std::string> expected;
    };
    for (const Case& c : {Case{"Res/公告", std::string("你好")}, Case{"Res/没有", std::nullopt}}) {
        Frames f;
        std::optional<std::optional<std::string>> got;
        f.kit.Start(Read(c.path, got));
        EXPECT_FALSE(got) << "a background load completes on a later frame";
        ASSERT_TRUE(f.RunUntil([&] { return got.has_value(); })) << c.path;
        EXPECT_EQ(*got, c.expected) << c.path;
    }
    std::filesystem::remove_all(root);
}
