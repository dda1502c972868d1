// A disk that stops answering: a save-all that has not reached it after a few seconds is told to
// the player once, with the time since which progress is not saved, and again only after the
// writer has caught up; the game goes on meanwhile.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "engine/platform/main_queue.hpp"
#include "game/numbers/text_format.hpp"
#include "game/state/managers.hpp"
#include "tests/unit/state/state_fixture.hpp"

namespace state_test {
namespace {

using namespace std::chrono_literals;

class SlowDisk : public StateTest {
  protected:
    void TearDown() override {
        Release();
        engine::save::SetBeforeWriteForTest(nullptr);
        engine::save::SetBackgroundWriter(false);
        while (engine::DrainMainQueue() > 0) {
        }
        StateTest::TearDown();
    }
    void Hang() {
        engine::save::SetBeforeWriteForTest([this](const fs::path&) {
            std::unique_lock lock(m_);
            cv_.wait(lock, [this] { return answering_; });
        });
    }
    void Release() {
        std::lock_guard lock(m_);
        answering_ = true;
        cv_.notify_all();
    }
    std::mutex m_;
    std::condition_variable cv_;
    bool answering_ = false;
};

TEST_F(SlowDisk, ASaveAllNotOnDiskAfterAFewSecondsIsToldOnce) {
    LoadAllData();
    SaveAllData();
    const std::string since = Fun_最后存档完成文本();
    engine::save::SetBackgroundWriter(true);
    Hang();
    Date_仓库数据::GetInstance().Fun_资源增加("能源", LNumber(5));
    SaveAllData();  // handed to the writer, which does not get through
    const auto now = std::chrono::steady_clock::now();
    Fun_检查存档写入(now);
    EXPECT_TRUE(infoBoxes.empty());
    for (auto later : {now + 6s, now + 20s}) {
        SaveAllData();  // the autosave goes on, and the game with it
        Fun_检查存档写入(later);
    }
    ASSERT_EQ(infoBoxes.size(), 1u);
    EXPECT_NE(infoBoxes[0].find("存档写入很慢"), std::string::npos) << infoBoxes[0];
    EXPECT_NE(infoBoxes[0].find(since + " 之后的进度还没有保存"), std::string::npos) << infoBoxes[0];
    // The disk answers again: the writer catches up, the notice is re-armed.
    Release();
    ASSERT_TRUE(engine::save::WaitForWrites(10s));
    while (engine::DrainMainQueue() > 0) {
    }
    Fun_检查存档写入(now + 30s);
    EXPECT_FALSE(engine::save::UnwrittenSince().has_value());
    EXPECT_EQ(infoBoxes.size(), 1u);
}

}  // namespace
}  // namespace state_test
