// Behaviour hooks: their order, and what happens when hooks change the tree during a frame.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/frame.hpp"
#include "engine/core/game_object.hpp"
#include "engine/platform/log.hpp"
#include "engine/time/frame_clock.hpp"

namespace {

using engine::GameObject;

// Drives game objects through frames with small recording behaviours and compares the exact order
// in which their hooks ran. Hooks append to this shared log; a test changes the tree or runs a
// frame, then takes the log, which also empties it, so each comparison covers only what happened
// since the last one. A Recorder can also run an action from inside one of its hooks, which is how
// tests change the tree in the middle of a frame. World, clock and log are shared by the process,
// so the fixture clears them before each test.
std::vector<std::string> g_log;

// Writes "<object>.<hook>" for every hook; a test may attach an action to one hook.
struct Recorder : engine::Behaviour {
    // Compared with the name passed to Note, without the object's name. The pause hook goes by
    // "Pause" or "Resume" here.
    std::string hookToAct;
    std::function<void(Recorder&)> act;

    // The entry is written before the action runs, so hooks set off by the action show up after
    // the one that caused them.
    void Note(const char* hook) {
        g_log.push_back(gameObject().name() + "." + hook);
        if (act && hookToAct == hook) act(*this);
    }
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationPause(bool p) override { Note(p ? "Pause" : "Resume"); }
    void OnApplicationQuit() override { Note("Quit"); }
};

class Lifecycle : public ::testing::Test {
  protected:
    engine::TransformFactory previous;
    void SetUp() override {
        engine::ClearWorld();
        engine::Time::Reset();
        // Objects are made without a transform factory here. The one in place is kept so that
        // TearDown can put it back for other tests in the same program.
        previous = engine::SetTransformFactory(nullptr);
        // Cleared last, so that anything written while the old world was cleared does not reach
        // the test.
        g_log.clear();
    }
    void TearDown() override {
        engine::ClearWorld();
        engine::SetTransformFactory(previous);
    }
    // Returns the entries since the last call and empties the log; calling it without using the
    // result just discards them.
    static std::vector<std::string> Take() {
        auto out = g_log;
        g_log.clear();
        return out;
    }
    using V = std::vector<std::string>;
};

TEST_F(Lifecycle, HooksRunInOrderOverAnObjectsLife) {
    GameObject* a = GameObject::Create("a");
    auto* r = a->AddComponent<Recorder>();
    EXPECT_EQ(Take(), (V{"a.Awake", "a.OnEnable"}));  // at once on an active object
    engine::RunFrame(0.1);
    EXPECT_EQ(Take(), (V{"a.Start", "a.Update"}));
    engine::RunFrame(0.1);
    EXPECT_EQ(Take(), (V{"a.Update"}));
    a->SetActive(false);
    engine::RunFrame(0.1);
    // The entry comes from SetActive itself; the frame after it adds nothing for an inactive
    // object.
    EXPECT_EQ(Take(), (V{"a.OnDisable"}));
    a->SetActive(true);
    engine::RunFrame(0.1);
    EXPECT_EQ(Take(), (V{"a.OnEnable", "a.Update"}));  // Awake and Start only once
    r->SetEnabled(false);
    r->SetEnabled(true);
    // No frame ran in between: switching a behaviour off and on calls its hooks at once.
    EXPECT_EQ(Take(), (V{"a.OnDisable", "a.OnEnable"}));
    engine::Destroy(a);
    EXPECT_NE(a->handle().get(), nullptr);  // still there until the destroy phase
    engine::RunFrame(0.1);
    // Destroy only marks the object. Updates come before the destroy phase in a frame, so the
    // marked object still gets one last Update.
    EXPECT_EQ(Take(), (V{"a.Update", "a.OnDisable", "a.OnDestroy"}));
    EXPECT_EQ(engine::ObjectCount(), 0u);
}

// A behaviour without an Update of its own is called once and then left out of the frames; the
// ones around it keep their updates in start order, through disabling, reactivation and destroys.
struct NoUpdate : engine::Behaviour {
    void Start() override { g_log.push_back(gameObject().name() + ".Start"); }
};
struct OwnUpdate : NoUpdate {  // a type of its own: its Update runs although its base's does not
    void Update() override { g_log.push_back(gameObject().name() + ".Update"); }
};

TEST_F(Lifecycle, BehavioursWithoutUpdateLeaveTheOthersInOrder) {
    GameObject* a = GameObject::Create("a");
    a->AddComponent<NoUpdate>();
    a->AddComponent<Recorder>();
    GameObject* b = GameObject::Create("b");
    b->AddComponent<NoUpdate>();
    auto* rb = b->AddComponent<Recorder>();
    GameObject* c = GameObject::Create("c");
    c->AddComponent<NoUpdate>();
    Take();
    engine::RunFrame(0.1);
    // All starts come before the first update, in the order the behaviours were added. Each object
    // with two behaviours logs two starts but only one update, the Recorder's.
    EXPECT_EQ(Take(), (V{"a.Start", "a.Start", "b.Start", "b.Start", "c.Start", "a.Update", "b.Update"}));
    for (int i = 0; i < 3; ++i) {
        engine::RunFrame(0.1);
        EXPECT_EQ(Take(), (V{"a.Update", "b.Update"}));
    }
    rb->SetEnabled(false);
    a->SetActive(false);
    engine::RunFrame(0.1);
    // The order is that of the two calls above, not that of the objects.
    EXPECT_EQ(Take(), (V{"b.OnDisable", "a.OnDisable"}));
    a->SetActive(true);
    rb->SetEnabled(true);
    engine::Destroy(c);
    engine::RunFrame(0.1);  // the destroy phase compacts the list
    // Behaviours that were switched off keep their place, so a still updates before b. Nothing is
    // logged for c, since its behaviour records only Start.
    EXPECT_EQ(Take(), (V{"a.OnEnable", "b.OnEnable", "a.Update", "b.Update"}));
    GameObject* d = GameObject::Create("d");
    d->AddComponent<NoUpdate>();
    // Added after a plain NoUpdate on the same object, so leaving out the base type must not leave
    // out the derived one.
    d->AddComponent<OwnUpdate>();
    Take();
    engine::RunFrame(0.1);
    engine::RunFrame(0.1);
    // The two starts of d are NoUpdate's own and the one OwnUpdate inherits; its single update in
    // each frame is OwnUpdate's.
    EXPECT_EQ(Take(), (V{"d.Start", "d.Start", "a.Update", "b.Update", "d.Update", "a.Update", "b.Update",
                         "d.Update"}));
}

TEST_F(Lifecycle, InactiveParentHoldsBackAwakeUntilActivated) {
    GameObject* p = GameObject::Create("p");
    // The parent must be inactive before the child gets its behaviours, because on an active
    // object Awake would run at once.
    p->SetActive(false);
    GameObject* c = GameObject::Create("c", p);
    c->AddComponent<Recorder>();
    auto* d = c->AddComponent<Recorder>();
    d->SetEnabled(false);
    engine::RunFrame(0.1);
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(c->activeSelf());
    EXPECT_FALSE(c->activeInHierarchy());
    p->SetActive(true);
    // The disabled one wakes but is not enabled or started.
    EXPECT_EQ(Take(), (V{"c.Awake", "c.OnEnable", "c.Awake"}));
    engine::RunFrame(0.1);
    EXPECT_EQ(Take(), (V{"c.Start", "c.Update"}));
    d->SetEnabled(true);
    engine::RunFrame(0.1);
    // Enabling calls OnEnable at once, while Start waits for the frame. Awake is not repeated, as
    // it ran when the parent was activated. The two updates belong to the two recorders on c.
    EXPECT_EQ(Take(), (V{"c.OnEnable", "c.Start", "c.Update", "c.Update"}));
}

TEST_F(Lifecycle, DestroyingAnObjectThatNeverWokeRunsNoHooks) {
    GameObject* p = GameObject::Create("p");
    p->SetActive(false);
    GameObject::Create("c", p)->AddComponent<Recorder>();
    engine::Destroy(p);
    engine::RunFrame(0.1);
    // Awake never ran, so there is no OnDisable or OnDestroy to match it, although the child goes
    // along with its parent.
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(engine::ObjectCount(), 0u);
}

TEST_F(Lifecycle, ObjectsMadeDuringUpdateStartNextFrame) {
    auto* r = GameObject::Create("a")->AddComponent<Recorder>();
    engine::RunFrame(0.1);
    Take();
    r->hookToAct = "Update";
    r->act = [](Recorder& self) {
        GameObject::Create("b")->AddComponent<Recorder>();
        self.act = nullptr;
    };
    engine::RunFrame(0.1);
    // The new object wakes at once inside a's Update, but the starts of this frame are already
    // over.
    EXPECT_EQ(Take(), (V{"a.Update", "b.Awake", "b.OnEnable"}));
    engine::RunFrame(0.1);
    // The start of b now comes before all updates, even that of the older a.
    EXPECT_EQ(Take(), (V{"b.Start", "a.Update", "b.Update"}));
}

TEST_F(Lifecycle, DeactivatingDuringAwakeStopsTheRestOfTheSubtree) {
    GameObject* p = GameObject::Create("p");
    p->SetActive(false);
    auto* r = p->AddComponent<Recorder>();
    GameObject::Create("c", p)->AddComponent<Recorder>();
    r->hookToAct = "Awake";
    r->act = [](Recorder& self) { self.gameObject().SetActive(false); };
    p->SetActive(true);
    // Activation goes from parent to child. When p switches itself off in its Awake, its own
    // OnEnable and everything on c are held back.
    EXPECT_EQ(Take(), (V{"p.Awake"}));
    r->act = nullptr;
    p->SetActive(true);
    // The second activation picks up where the first stopped: p is not woken again, and c wakes
    // for the first time.
    EXPECT_EQ(Take(), (V{"p.OnEnable", "c.Awake", "c.OnEnable"}));
}

TEST_F(Lifecycle, DestroyFromHooksAndOnDestroyIsSafe) {
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    auto* ra = a->AddComponent<Recorder>();
    b->AddComponent<Recorder>();
    GameObject::Create("bc", b)->AddComponent<Recorder>();
    engine::RunFrame(0.1);
    Take();
    // a destroys itself in Update; its OnDestroy destroys b, which goes in the same phase.
    ra->hookToAct = "Update";
    ra->act = [](Recorder& self) {
        engine::Destroy(&self.gameObject());
        engine::Destroy(&self.gameObject());  // twice is fine
        self.hookToAct = "OnDestroy";
        self.act = [](Recorder&) { engine::Destroy(engine::Find("b")); };
    };
    // The handle is taken while b exists, since it can still be asked after the frame, when the
    // plain pointer no longer may be used.
    auto hb = b->handle();
    engine::RunFrame(0.1);
    // Both b and bc still update, because b is only destroyed later, from a's OnDestroy. Within
    // b's subtree every OnDisable comes before the first OnDestroy.
    EXPECT_EQ(Take(), (V{"a.Update", "b.Update", "bc.Update", "a.OnDisable", "a.OnDestroy", "b.OnDisable",
                         "bc.OnDisable", "b.OnDestroy", "bc.OnDestroy"}));
    EXPECT_FALSE(hb);
    EXPECT_EQ(engine::ObjectCount(), 0u);
}

TEST_F(Lifecycle, ApplicationEventsReachActiveEnabledBehaviours) {
    GameObject::Create("a")->AddComponent<Recorder>();
    GameObject* b = GameObject::Create("b");
    b->AddComponent<Recorder>();
    b->SetActive(false);
    GameObject::Create("c")->AddComponent<Recorder>()->SetEnabled(false);
    Take();
    engine::NotifyApplicationPause(true);
    engine::NotifyApplicationPause(false);
    engine::NotifyApplicationQuit();
    // Nothing comes from b, whose object is inactive, nor from c, whose behaviour is disabled.
    EXPECT_EQ(Take(), (V{"a.Pause", "a.Resume", "a.Quit"}));
}

TEST_F(Lifecycle, FrameClockAdvancesTime) {
    engine::RunFrame(0.5);
    engine::RunFrame(0.25);
    EXPECT_EQ(engine::Time::frameCount, 2u);
    EXPECT_DOUBLE_EQ(engine::Time::time, 0.75);
    EXPECT_DOUBLE_EQ(engine::Time::deltaTime, 0.25);
    engine::Time::timeScale = 0;
    engine::RunFrame(-1);  // a bad step counts as none
    engine::RunFrame(1);
    EXPECT_DOUBLE_EQ(engine::Time::time, 0.75);
    // Unscaled time ignores the time scale: 0.5 + 0.25 + 0 for the negative step + 1 gives 1.75,
    // while scaled time stays at 0.75.
    EXPECT_DOUBLE_EQ(engine::Time::unscaledTime, 1.75);
    auto fixed = engine::FrameClock::Fixed(0.02);
    EXPECT_DOUBLE_EQ(fixed.NextStep(), 0.02);
}

TEST_F(Lifecycle, FramePhasesRunInOrderAndHooksMayRemoveThemselves) {
    using P = engine::FramePhase;
    std::vector<int> seen;
    // Registered out of order on purpose, so that the order seen can only come from the phases and
    // not from the order of adding.
    const P phases[] = {P::Render,   P::Input,  P::Layout, P::UiDispatch, P::Destroys,
                        P::Routines, P::Tweens, P::Timers, P::Updates,    P::Starts};
    for (P p : phases) engine::AddFrameHook(p, [&seen, p] { seen.push_back(static_cast<int>(p)); });
    // Declared before the hook is added and captured by reference, so the hook finds its own id
    // here when it runs.
    engine::FrameHookId self = 0;
    self = engine::AddFrameHook(P::Input, [&] {
        seen.push_back(100);
        engine::RemoveFrameHook(self);
    });
    engine::RunFrame(0.1);
    engine::RunFrame(0.1);
    // The hooks refer to local variables of this test and must be gone before it returns.
    engine::ClearFrameHooks();
    std::vector<int> once = {0, 100, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<int> twice = once;
    // The second frame lacks only the 100 at index 1, since that hook removed itself in the first.
    // Together that makes 11 + 10 entries.
    twice.erase(twice.begin() + 1);
    once.insert(once.end(), twice.begin(), twice.end());
    EXPECT_EQ(seen, once);
}

TEST_F(Lifecycle, AThrowingHookIsLoggedAndEverythingElseGoesOn) {
    GameObject* p = GameObject::Create("p");
    auto* bad = GameObject::Create("bad", p)->AddComponent<Recorder>();
    GameObject::Create("good", p)->AddComponent<Recorder>();
    engine::RunFrame(0.1);
    Take();
    engine::ClearLogHistory();
    bad->hookToAct = "Update";
    bad->act = [](Recorder&) { throw std::runtime_error("坏了"); };
    // An int is not a std::exception and carries no message, so the log line expected below names
    // only the phase.
    engine::AddFrameHook(engine::FramePhase::Layout, [] { throw 42; });
    bool later = false;
    // Added to the same phase after the throwing hook, to show that the rest of a phase still
    // runs.
    engine::AddFrameHook(engine::FramePhase::Layout, [&] { later = true; });
    engine::RunFrame(0.1);
    engine::ClearFrameHooks();
    EXPECT_EQ(Take(), (V{"bad.Update", "good.Update"}));
    EXPECT_TRUE(later);
    // For a behaviour the message gives the object's path, the hook and the exception's text.
    EXPECT_EQ(engine::LogHistory(), (V{"p/bad Update 出错：坏了", "帧阶段 Layout 出错"}));
    // A failing Awake inside AddComponent reaches neither the caller nor the hooks after it.
    struct Thrower : Recorder {
        void Awake() override {
            // Noted before the throw, so the log proves that Awake was entered.
            Note("Awake");
            throw std::logic_error("x");
        }
    };
    engine::ClearLogHistory();
    GameObject* c = GameObject::Create("c");
    EXPECT_NE(c->AddComponent<Thrower>(), nullptr);
    // The failed Awake does not hold back OnEnable, and the caller still gets the component.
    EXPECT_EQ(Take(), (V{"c.Awake", "c.OnEnable"}));
    EXPECT_EQ(engine::LogHistory(), (V{"c Awake 出错：x"}));
}

}  // namespace
