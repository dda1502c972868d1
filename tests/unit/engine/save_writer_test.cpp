// The background writer: a batch's SaveRaw calls return before their files reach the disk, the
// writer puts every file there in order (old or new whole, the last value wins), a file it cannot
// write comes back to the main thread by name while the others are saved, and the wait for it is
// bounded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include "engine/platform/main_queue.hpp"
#include "engine/save/save.hpp"

namespace {
namespace fs = std::filesystem;
namespace save = engine::save;
using namespace std::chrono_literals;

class SaveWriter : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gi_writer_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        save::SetFolder(dir_);
        save::DropCache();
        save::SetBackgroundWriter(true);
    }
    void TearDown() override {
        Release();
        save::SetBeforeWriteForTest(nullptr);
        save::SetBackgroundWriter(false);
        while (engine::DrainMainQueue() > 0) {
        }
        fs::remove_all(dir_);
    }
    std::string Read(const std::string& file) {
        std::ifstream in(dir_ / fs::u8path(file), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Holds the writer before each file until Release.
    void Hold() {
        save::SetBeforeWriteForTest([this](const fs::path&) {
            std::unique_lock lock(m_);
            ++arrived_;
            cv_.notify_all();
            cv_.wait(lock, [this] { return released_; });
        });
    }
    void Release() {
        std::lock_guard lock(m_);
        released_ = true;
        cv_.notify_all();
    }
    // The report of a batch reaches the main thread through the main queue.
    std::vector<save::WriteFailure> Report(std::optional<std::vector<save::WriteFailure>>& got) {
        EXPECT_TRUE(save::WaitForWrites(10s));
        for (int i = 0; i < 10 && !got; ++i) engine::DrainMainQueue();
        EXPECT_TRUE(got.has_value());
        return got.value_or(std::vector<save::WriteFailure>{});
    }

    fs::path dir_;
    std::mutex m_;
    std::condition_variable cv_;
    int arrived_ = 0;
    bool released_ = false;
};

TEST_F(SaveWriter, SavesReturnAtOnceAndReachTheDiskInOrder) {
    Hold();
    std::optional<std::vector<save::WriteFailure>> got;
    {
        save::SaveBatch batch([&got](std::vector<save::WriteFailure> f) { got = std::move(f); });
        for (int v = 1; v <= 3; ++v) save::Save("数", v, "甲.qdat");  // each merges into the last bytes
        save::Save("文", std::string("乙"), "甲.qdat");
        save::Save("数", 9, "丙.qdat");
    }
    // The writer is held at its first file: the saves above returned all the same, and a bounded
    // wait gives up.
    {
        std::unique_lock lock(m_);
        ASSERT_TRUE(cv_.wait_for(lock, 10s, [this] { return arrived_ >= 1; }));
    }
    EXPECT_FALSE(save::WaitForWrites(50ms));
    EXPECT_FALSE(got.has_value());
    Release();
    EXPECT_TRUE(Report(got).empty());
    // The last value of each key is on disk, and every other call waits for the writer first.
    EXPECT_EQ(save::Load<int>("数", "甲.qdat"), 3);
    EXPECT_EQ(save::Load<std::string>("文", "甲.qdat"), "乙");
    EXPECT_EQ(save::Load<int>("数", "丙.qdat"), 9);
    save::DropCache();
    EXPECT_EQ(save::Load<int>("数", "甲.qdat"), 3);
    for (const auto& entry : fs::directory_iterator(dir_))  // no temporary file left behind
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(SaveWriter, AFileItCannotWriteIsReportedByNameAndTheOthersAreSaved) {
    save::Save("数", 1, "好.qdat");
    ASSERT_TRUE(save::WaitForWrites(10s));
    fs::create_directories(dir_ / fs::u8path("坏.qdat"));  // a folder where the file should be
    std::optional<std::vector<save::WriteFailure>> got;
    {
        save::SaveBatch batch([&got](std::vector<save::WriteFailure> f) { got = std::move(f); });
        save::Save("数", 2, "坏.qdat");
        save::Save("数", 3, "好.qdat");
    }
    const std::vector<save::WriteFailure> failures = Report(got);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].file, "坏.qdat");
    EXPECT_FALSE(failures[0].error.empty());
    EXPECT_EQ(save::Load<int>("数", "好.qdat"), 3);
    EXPECT_TRUE(fs::is_directory(dir_ / fs::u8path("坏.qdat")));
    // Once the folder is gone, the next save of that file writes it whole, the same value too:
    // what failed was never on disk.
    fs::remove(dir_ / fs::u8path("坏.qdat"));
    got.reset();
    {
        save::SaveBatch batch([&got](std::vector<save::WriteFailure> f) { got = std::move(f); });
        save::Save("数", 2, "坏.qdat");
    }
    EXPECT_TRUE(Report(got).empty());
    EXPECT_EQ(save::Load<int>("数", "坏.qdat"), 2);
}

// A batch turns each file into bytes once, whatever number of keys it saved there, and leaves an
// unchanged file alone.
TEST_F(SaveWriter, EachFileIsWrittenOncePerBatchAndNotAtAllWhenUnchanged) {
    std::mutex m;
    std::map<std::string, int> writes;
    save::SetBeforeWriteForTest([&](const fs::path& p) {
        std::lock_guard lock(m);
        ++writes[p.filename().string()];
    });
    auto batch = [](int v) {
        save::SaveBatch b;
        save::Save("一", v, "多.qdat");
        save::Save("二", v + 1, "多.qdat");
        save::Save("三", std::string("值"), "多.qdat");
        save::Save("一", v, "单.qdat");
    };
    batch(1);
    ASSERT_TRUE(save::WaitForWrites(10s));
    batch(1);  // the same values: nothing to write
    ASSERT_TRUE(save::WaitForWrites(10s));
    {
        std::lock_guard lock(m);
        EXPECT_EQ(writes["多.qdat"], 1);
        EXPECT_EQ(writes["单.qdat"], 1);
    }
    batch(5);
    EXPECT_EQ(save::Load<int>("二", "多.qdat"), 6);
    std::lock_guard lock(m);
    EXPECT_EQ(writes["多.qdat"], 2);
}

// Outside a batch, or with the writer off, a save does its own disk steps before it returns.
TEST_F(SaveWriter, WithoutABatchOrWithTheWriterOffASaveIsOnDiskAtOnce) {
    Hold();
    save::Save("数", 5, "即.qdat");  // no batch: the held writer is not involved
    EXPECT_NE(Read("即.qdat").find("5"), std::string::npos);
    Release();
    save::SetBackgroundWriter(false);
    bool done = false;
    {
        save::SaveBatch batch([&done](std::vector<save::WriteFailure> f) { done = f.empty(); });
        save::Save("数", 6, "即.qdat");
        EXPECT_NE(Read("即.qdat").find("6"), std::string::npos);
    }
    EXPECT_TRUE(done);  // reported when the batch ends, no queue involved
}

// Whether a file exists is answered at once, also for a file the writer is still writing (it is
// there once written): the game asks it at every save-all, and the disk may not be answering.
TEST_F(SaveWriter, AskingWhetherAFileExistsNeverWaitsForTheWriter) {
    save::Save("数", 1, "旧.qdat");
    ASSERT_TRUE(save::WaitForWrites(10s));
    Hold();
    {
        save::SaveBatch batch;
        save::Save("数", 2, "新.qdat");
    }
    {
        std::unique_lock lock(m_);
        ASSERT_TRUE(cv_.wait_for(lock, 10s, [this] { return arrived_ >= 1; }));
    }
    auto answers = std::async(std::launch::async, [] {
        return std::tuple(save::FileExists("旧.qdat"), save::FileExists("无.qdat"),
                          save::FileExists("新.qdat"));
    });
    const bool atOnce = answers.wait_for(5s) == std::future_status::ready;
    if (!atOnce) Release();  // or it would wait for ever
    EXPECT_TRUE(atOnce);
    ASSERT_EQ(answers.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(answers.get(), std::tuple(true, false, true));
}

// However far the disk falls behind, the queue holds one version of each file: saves of a file
// whose write is still waiting replace its bytes, the batch ends that queued nothing new join the
// one before, every batch still hears its report, and the last values reach the disk.
TEST_F(SaveWriter, TheQueueHoldsOneVersionOfEachFile) {
    std::mutex m;
    std::map<std::string, int> writes;
    save::SetBeforeWriteForTest([&](const fs::path& p) {
        {
            std::lock_guard lock(m);
            ++writes[p.filename().string()];
        }
        std::unique_lock lock(m_);
        ++arrived_;
        cv_.notify_all();
        cv_.wait(lock, [this] { return released_; });
    });
    constexpr int kBatches = 300;
    int reports = 0;
    for (int v = 1; v <= kBatches; ++v) {
        save::SaveBatch batch(
            [&reports](std::vector<save::WriteFailure> f) { reports += f.empty() ? 1 : 0; });
        save::Save("数", v, "甲.qdat");
        save::Save("数", v * 2, "乙.qdat");
    }
    EXPECT_TRUE(save::UnwrittenSince().has_value());
    Release();
    ASSERT_TRUE(save::WaitForWrites(10s));
    for (int i = 0; i < 10 && reports < kBatches; ++i) engine::DrainMainQueue();
    EXPECT_EQ(reports, kBatches);
    EXPECT_FALSE(save::UnwrittenSince().has_value());
    {
        std::lock_guard lock(m);
        EXPECT_LE(writes["甲.qdat"], 2);  // the one the writer was held in, and the newest
        EXPECT_LE(writes["乙.qdat"], 2);
    }
    EXPECT_EQ(save::Load<int>("数", "甲.qdat"), kBatches);
    EXPECT_EQ(save::Load<int>("数", "乙.qdat"), 2 * kBatches);
}

// With the writer stuck (a hung disk), no call waits longer than the limit: a load gives up with
// the file held (no default loaded in its place can be saved over it), reading a file's bytes
// gives up, asking for a key says yes (the load reports it), a damaged copy is queued.
TEST_F(SaveWriter, NothingWaitsForAStuckWriterLongerThanTheLimit) {
    save::Save("数", 1, "甲.qdat");
    ASSERT_TRUE(save::WaitForWrites(10s));
    save::SetWaitLimitForTest(200ms);
    Hold();
    {
        save::SaveBatch batch;
        save::Save("数", 2, "乙.qdat");
    }
    auto calls = std::async(std::launch::async, [] {
        int gaveUp = 0;
        try {
            save::LoadRaw("数", "甲.qdat");
        } catch (const save::SaveUnreadable&) {
            ++gaveUp;
        }
        try {
            save::ReadFileBytes("甲.qdat");
        } catch (const save::SaveError&) {
            ++gaveUp;
        }
        gaveUp += save::KeyExists("没有", "甲.qdat") ? 1 : 0;
        save::KeepDamagedCopy("甲.qdat");
        return gaveUp;
    });
    const bool bounded = calls.wait_for(5s) == std::future_status::ready;
    Release();
    save::SetWaitLimitForTest(2000ms);
    ASSERT_TRUE(bounded);
    EXPECT_EQ(calls.get(), 3);
    EXPECT_TRUE(save::IsHeld("甲.qdat"));
    EXPECT_THROW(save::SaveRaw("数", 3, "甲.qdat"), save::SaveUnreadable);
    ASSERT_TRUE(save::WaitForWrites(10s));
    EXPECT_EQ(save::Load<int>("数", "乙.qdat"), 2);
}

// The damaged copy the writer makes of a file it is about to replace reads, writes and syncs
// without the library's lock: the main thread is never held up by it.
TEST_F(SaveWriter, TheWritersDamagedCopyDoesNotHoldTheLibrarysLock) {
    { std::ofstream(dir_ / fs::u8path("坏.qdat"), std::ios::binary) << "{\"数\": "; }
    const std::thread::id mainThread = std::this_thread::get_id();
    std::promise<void> inCopy;
    std::atomic<bool> once{false};
    save::SetReadFaultForTest([&](const fs::path& p) {
        if (std::this_thread::get_id() != mainThread && p.filename() == fs::u8path("坏.qdat") &&
            !once.exchange(true)) {
            inCopy.set_value();
            std::unique_lock lock(m_);
            cv_.wait(lock, [this] { return released_; });
        }
        return 0;
    });
    {
        save::SaveBatch batch;
        save::Save("数", 4, "坏.qdat");  // damaged: its copy is the writer's job before the write
    }
    ASSERT_EQ(inCopy.get_future().wait_for(10s), std::future_status::ready);
    auto asked = std::async(std::launch::async, [] { return save::IsHeld("坏.qdat"); });
    const bool atOnce = asked.wait_for(5s) == std::future_status::ready;
    Release();
    EXPECT_TRUE(atOnce);
    ASSERT_TRUE(save::WaitForWrites(10s));
    save::SetReadFaultForTest({});
    EXPECT_EQ(save::DamagedCopies("坏.qdat").size(), 1u);
    EXPECT_EQ(save::Load<int>("数", "坏.qdat"), 4);
}

}  // namespace
