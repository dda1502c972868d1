// Main in a scene: a fresh install's start-up, the ten-second autosave, the delayed requests and
// the version re-check, save-all on pause (not on resume) and on quit, and clear-and-quit.
#include "engine/core/frame.hpp"
#include "engine/core/game_object.hpp"
#include "engine/events/event_bus.hpp"
#include "engine/platform/app_info.hpp"
#include "game/app/main_behaviour.hpp"
#include "game/state/state_events.hpp"
#include "tests/unit/state/state_fixture.hpp"

namespace state_test {
namespace {

class MainRun : public StateTest {
  protected:
    void SetUp() override {
        StateTest::SetUp();
        Hooks().播放背景音乐 = [this](const std::string& name) { music.push_back(name); };
        Hooks().启动时请求 = [this] { startRequests.push_back(time); };
        Hooks().版本校验请求 = [this] { versionRequests.push_back(time); };
    }
    void TearDown() override {
        engine::ClearWorld();
        engine::ClearQuitRequest();
        engine::KeepAwake(false);
        StateTest::TearDown();
    }
    Main* Spawn() {
        engine::GameObject* o = engine::GameObject::Create("Main");
        return o->AddComponent<Main>();
    }
    void Run(double seconds, double dt = 0.25) {
        for (double t = 0; t < seconds - 1e-9; t += dt) {
            engine::RunFrame(dt);
            time += dt;
        }
    }
    int FilesPresent() const {
        int n = 0;
        for (const auto& f : kAllFiles) n += Exists(f);
        return n;
    }

    double time = 0;
    std::vector<std::string> music;
    std::vector<double> startRequests, versionRequests;
};

TEST_F(MainRun, FreshInstallLoadsAtOnceAndTheFirstAutosaveComesTenSecondsLater) {
    Spawn();
    // Creation already loaded every manager: gate run, daily reset fired, screen kept awake.
    EXPECT_TRUE(LogHas("版本校验 校验功能"));
    EXPECT_TRUE(LogHas("凌晨重置数据"));
    EXPECT_TRUE(engine::KeepAwakeRequested());
    EXPECT_EQ(Date_殖民数据::GetInstance().殖民数据.殖民星系, "A星系");
    Run(9.5);
    EXPECT_EQ(FilesPresent(), 0);
    EXPECT_EQ(music, (std::vector<std::string>{"休闲游戏背景音乐"}));
    Run(1);
    EXPECT_EQ(FilesPresent(), 10);
}

TEST_F(MainRun, RequestsGoOutTwoSecondsAfterTheFirstFrameAndTheVersionCheckEveryFiveMinutes) {
    Spawn();
    Run(1.5);
    EXPECT_TRUE(startRequests.empty());
    Run(1.0);
    ASSERT_EQ(startRequests.size(), 1u);
    EXPECT_TRUE(versionRequests.empty());
    Run(300);
    EXPECT_EQ(startRequests.size(), 1u);
    ASSERT_EQ(versionRequests.size(), 1u);
    EXPECT_NEAR(versionRequests[0], 300, 0.6);
}

TEST_F(MainRun, PauseSavesOnceAndResumeDoesNothing) {
    Spawn();
    engine::RunFrame(0.1);
    engine::NotifyApplicationPause(true);
    EXPECT_EQ(FilesPresent(), 10);
    for (const auto& f : kAllFiles) fs::remove(dir / f);
    engine::NotifyApplicationPause(false);
    EXPECT_EQ(FilesPresent(), 0);
    engine::NotifyApplicationQuit();
    EXPECT_EQ(FilesPresent(), 10);
}

TEST_F(MainRun, ClearAndQuitLeavesOnlyTheVersionRecord) {
    Spawn();
    Run(10.5);
    ASSERT_EQ(FilesPresent(), 10);
    Main::Fun_清除存档(true);
    EXPECT_TRUE(engine::QuitRequested());
    engine::NotifyApplicationQuit();
    Run(20);  // the autosave is blocked too
    EXPECT_EQ(FilesPresent(), 1);
    EXPECT_TRUE(Exists("版本校验.qdat"));
}

TEST_F(MainRun, TimersStopWithTheObject) {
    Main* m = Spawn();
    engine::RunFrame(0.1);
    engine::Destroy(&m->gameObject());
    Run(15);
    EXPECT_EQ(FilesPresent(), 0);
    EXPECT_TRUE(startRequests.empty());
}

// Without UI hooks installed, the managers use the engine itself: the home page's state decides
// whether warehouse events go out on the bus, the offline red dot is a real scene object, and
// raising every cap sends the refresh event.
TEST_F(MainRun, DefaultHooksUseTheSceneAndTheEventBus) {
    ResetHooks();
    auto* canvas = engine::GameObject::Create("Canvas");
    auto* bot = engine::GameObject::Create("Bot", canvas);
    auto* home = engine::GameObject::Create("游戏首页", bot);
    auto* page = engine::GameObject::Create("窗口页面", home);
    auto* range = engine::GameObject::Create("范围", page);
    auto* button = engine::GameObject::Create("Button_离线资源", range);
    auto* dot = engine::GameObject::Create("Image_红点", button);
    dot->SetActive(false);

    std::vector<std::string> keys;
    int refreshes = 0;
    auto id =
        engine::Events().Register<Event_仓库更新>([&](const Event_仓库更新& e) { keys.push_back(e.key); });
    auto id2 =
        engine::Events().Register<Event_所有资源UI刷新>([&](const Event_所有资源UI刷新&) { ++refreshes; });
    auto& w = Date_仓库数据::GetInstance();
    w.Fun_资源增加("能源", LNumber(1));
    home->SetActive(false);
    w.Fun_资源减少("能源", LNumber(1));
    EXPECT_EQ(keys, (std::vector<std::string>{"能源"}));
    home->SetActive(true);

    Date_离线管理::GetInstance().Fun_本地保存();
    engine::WallClock::Freeze(kStart + 300);
    ResetManagers();
    Date_离线管理::GetInstance().Fun_本地读取();
    EXPECT_TRUE(dot->activeSelf());

    Date_殖民数据::GetInstance().Fun_提升所有设施最大等级();
    EXPECT_EQ(refreshes, 1);
    engine::Events().Unregister(id);
    engine::Events().Unregister(id2);
}

}  // namespace
}  // namespace state_test
