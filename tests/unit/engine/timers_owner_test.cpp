// The time kits bound to scene objects and driven by the real frame: timers end when their owner is
// hidden or destroyed, tweens only when their target is freed, routines free their frame with it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/core/frame.hpp"
#include "engine/core/game_object.hpp"
#include "engine/time/frame_clock.hpp"
#include "engine/time/routine.hpp"
#include "engine/time/timers.hpp"
#include "engine/time/tween.hpp"
#include "tests/unit/engine/world_reset.hpp"

using engine::GameObject;

namespace {

constexpr double kDt = 1.0 / 60;

void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::RunFrame(kDt);
}

class BoundKits : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() { engine_test::ResetWorld(); }
};

// A ticker like the economy's: starts a one-second repeat before its first frame.
struct Ticker : engine::Behaviour {
    std::vector<std::uint64_t> firedAt;
    void Start() override {
        engine::timers::RepeatForever(engine::OwnerWhileActive(gameObject()), 1.0,
                                      [this] { firedAt.push_back(engine::Time::frameCount); });
    }
};

}  // namespace

TEST_F(BoundKits, RepeatStartedBeforeTheFirstFrameFiresEachSecondAfter) {
    GameObject* go = GameObject::Create("每秒重复执行");
    Ticker* t = go->AddComponent<Ticker>();
    Frames(181);
    // Started during frame 1: one second later is frame 61, then every sixty frames.
    EXPECT_EQ(t->firedAt, (std::vector<std::uint64_t>{61, 121, 181}));
}

TEST_F(BoundKits, TimerEndsWhenItsOwnerOrAnAncestorIsHiddenOrDestroyed) {
    enum How { HideSelf, HideParent, DestroySelf, DestroyParent };
    for (How how : {HideSelf, HideParent, DestroySelf, DestroyParent}) {
        Reset();
        GameObject* window = GameObject::Create("窗口");
        GameObject* panel = GameObject::Create("面板", window);
        int runs = 0;
        engine::Timer timer =
            engine::timers::RepeatForever(engine::OwnerWhileActive(*panel), 0.5, [&] { ++runs; });
        Frames(31);
        EXPECT_EQ(runs, 1) << how;
        if (how == HideSelf) panel->SetActive(false);
        if (how == HideParent) window->SetActive(false);
        if (how == DestroySelf) engine::Destroy(panel);
        if (how == DestroyParent) engine::Destroy(window);
        // Hiding counts at the next timer phase; a destroy takes effect at the end of the frame, so
        // the timer ends at the timer phase after that.
        Frames(how == HideSelf || how == HideParent ? 1 : 2);
        EXPECT_FALSE(timer.IsActive()) << how;
        if (how == HideSelf) panel->SetActive(true);
        if (how == HideParent) window->SetActive(true);
        Frames(120);
        EXPECT_EQ(runs, 1) << how;  // shown again, it stays stopped: the panel starts a new one
    }
}

TEST_F(BoundKits, TweenSurvivesHidingAndDiesWithItsTarget) {
    struct Fade : engine::Behaviour {
        float alpha = 1;
    };
    GameObject* go = GameObject::Create("toast");
    Fade* fade = go->AddComponent<Fade>();
    int completed = 0;
    engine::tweens::To(engine::OwnerWhileAlive(*go), &fade->alpha, 0.0f, 1.0).OnComplete([&] {
        ++completed;
    });
    Frames(30);
    go->SetActive(false);  // parked in a pool: the fade goes on
    Frames(40);
    EXPECT_FLOAT_EQ(fade->alpha, 0.0f);
    EXPECT_EQ(completed, 1);

    go->SetActive(true);
    engine::Tween t = engine::tweens::To(engine::OwnerWhileAlive(*go), &fade->alpha, 1.0f, 1.0);
    t.OnComplete([&] { ++completed; });
    Frames(10);
    engine::Destroy(go);
    Frames(60);  // the setter must never write into the freed component
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(completed, 1);
}

namespace {
struct Sentinel {
    int* freed;
    ~Sentinel() { ++*freed; }
};
engine::Routine Polls(int& freed, int& steps) {
    Sentinel s{&freed};
    for (;;) {
        co_await engine::Seconds(0.25);
        ++steps;
    }
}
}  // namespace

TEST_F(BoundKits, RoutineFreesItsFrameWithItsOwner) {
    GameObject* go = GameObject::Create("设置窗口");
    int freed = 0, steps = 0;
    engine::routines::Start(Polls(freed, steps), engine::OwnerWhileActive(*go));
    Frames(31);
    EXPECT_EQ(steps, 2);
    engine::Destroy(go);
    Frames(30);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(engine::routines::Kit().ActiveCount(), 0u);
}
