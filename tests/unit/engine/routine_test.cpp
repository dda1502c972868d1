// Routines: when they resume under a fake frame clock, nested routines, operations that call back,
// and that stopping, losing the owner or clearing frees a suspended frame.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/platform/log.hpp"
#include "engine/time/routine.hpp"

using engine::Await;
using engine::NextFrame;
using engine::Owner;
using engine::Routine;
using engine::RoutineHandle;
using engine::RoutineKit;
using engine::Seconds;

namespace {

// Drives a RoutineKit by hand, so the tests decide exactly which frame and time a routine sees.
// Start runs a routine up to its first wait, and Step moves the clock and then ticks the kit,
// which resumes what is due. The small routines below report through references to the test's
// locals, so those locals must outlive any step that writes to them. Freed frames are counted by a
// Sentinel whose destructor runs with the routine's other locals.
struct Frames {
    double now = 0;
    std::uint64_t frame = 0;
    RoutineKit kit{engine::ScheduleClock{[this] { return now; }, [this] { return frame; }}};
    void Step(double dt) {
        now += dt;
        ++frame;
        kit.Tick();
    }
};

// Counts how many frames were freed: one lives in every routine frame below.
struct Sentinel {
    int* freed;
    ~Sentinel() { ++*freed; }
};

Routine Counter(std::vector<std::string>& log, int frames) {
    log.push_back("start");
    for (int i = 1; i <= frames; ++i) {
        co_await NextFrame();
        log.push_back("frame" + std::to_string(i));
    }
}

// now is a reference so that it is read on waking; a copy would hold the time of the start.
Routine Sleeper(double seconds, double& wokeAt, const double& now) {
    co_await Seconds(seconds);
    wokeAt = now;
}

Routine Child(std::vector<std::string>& log) {
    log.push_back("child-in");
    co_await NextFrame();
    log.push_back("child-out");
}

Routine Parent(std::vector<std::string>& log) {
    log.push_back("parent-in");
    co_await Child(log);
    log.push_back("parent-after-child");
    co_await Child(log);
    log.push_back("parent-out");
}

Routine WaitsForever(int& freed, int& after) {
    // The loop has no exit, so this destructor can run only when the suspended frame itself is
    // destroyed.
    Sentinel s{&freed};
    for (;;) {
        co_await NextFrame();
        ++after;
    }
}

}  // namespace

TEST(Routine, RunsToItsFirstWaitAtOnceThenOneStepPerFrame) {
    Frames f;
    std::vector<std::string> log;
    RoutineHandle h = f.kit.Start(Counter(log, 2));
    EXPECT_EQ(log, std::vector<std::string>{"start"});
    // Neither now nor frame has moved, so NextFrame is not yet satisfied.
    f.kit.Tick();  // the same frame's routine phase: not yet
    EXPECT_EQ(log.size(), 1u);
    f.Step(0.016);
    // This step logs "frame2" and also runs off the end of the loop, so the routine is finished
    // without a further frame.
    f.Step(0.016);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "frame1", "frame2"}));
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(f.kit.ActiveCount(), 0u);
}

TEST(Routine, SecondsWaitsForFrameTimeAndAtLeastOneFrame) {
    struct Case {
        double dt, seconds, expectedWake;
    };
    // The wake falls on the first frame at or past the target: with dt 0.4 and 1 second the frames
    // are at 0.4, 0.8 and 1.2, so it wakes at 1.2. Zero, negative and NaN waits all take one
    // frame. The 1/60 case adds up 120 rounded steps and must still wake on the 120th, since one
    // frame late would miss by far more than 1e-9.
    for (const Case c :
         {Case{0.25, 1.0, 1.0}, Case{0.4, 1.0, 1.2}, Case{1.0 / 60, 2.0, 2.0}, Case{0.1, 0.0, 0.1},
          Case{5.0, 0.5, 5.0}, Case{0.1, std::nan(""), 0.1}, Case{0.1, -1.0, 0.1}}) {
        Frames f;
        double woke = -1;
        f.kit.Start(Sleeper(c.seconds, woke, f.now));
        for (int i = 0; i < 1000 && woke < 0; ++i) f.Step(c.dt);
        EXPECT_NEAR(woke, c.expectedWake, 1e-9) << c.dt << " " << c.seconds;
    }
}

TEST(Routine, AwaitingAnotherRoutineRunsItToItsEndFirst) {
    Frames f;
    std::vector<std::string> log;
    f.kit.Start(Parent(log));
    EXPECT_EQ(log, (std::vector<std::string>{"parent-in", "child-in"}));
    // The first step ends the first child, resumes the parent and enters the second child, all in
    // one tick. The second step ends that child and the parent, so handing over between routines
    // costs no extra frame.
    f.Step(0.1);
    f.Step(0.1);
    const std::vector<std::string> expected = {"parent-in", "child-in",  "child-out", "parent-after-child",
                                               "child-in",  "child-out", "parent-out"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(f.kit.ActiveCount(), 0u);
}

namespace {
Routine Asks(std::function<void(std::function<void(std::string)>)> start, std::string& got, int& steps) {
    got = co_await Await<std::string>(std::move(start));
    ++steps;
}
}  // namespace

TEST(Routine, AwaitResumesInThePhaseAfterTheCallbackOrAtOnce) {
    Frames f;
    std::function<void(std::string)> pending;
    std::string got;
    int steps = 0;
    // The callback is kept in pending, which lets the test choose the moment of the answer.
    f.kit.Start(Asks([&](auto done) { pending = std::move(done); }, got, steps));
    f.Step(0.1);
    EXPECT_EQ(steps, 0);
    pending("body");
    pending("again");     // a second report is ignored
    EXPECT_EQ(steps, 0);  // resumed by the kit, not by the callback
    f.Step(0.1);
    EXPECT_EQ(got, "body");
    EXPECT_EQ(steps, 1);

    std::string now;
    int nowSteps = 0;
    // Here the callback runs while the operation is still being started, so the routine goes on to
    // its end inside Start, without a Step.
    f.kit.Start(Asks([](auto done) { done("cached"); }, now, nowSteps));
    EXPECT_EQ(now, "cached");
    EXPECT_EQ(nowSteps, 1);
}

TEST(Routine, LateCallbackAfterTheRoutineWasDroppedIsHarmless) {
    Frames f;
    std::function<void(std::string)> pending;
    std::string got = "untouched";
    int steps = 0;
    RoutineHandle h = f.kit.Start(Asks([&](auto done) { pending = std::move(done); }, got, steps));
    h.Stop();
    f.Step(0.1);
    // The callback outlives the routine it was made for, so calling it must not reach into the
    // dropped frame, nor write to got.
    pending("late");
    f.Step(0.1);
    EXPECT_EQ(got, "untouched");
    EXPECT_EQ(steps, 0);
}

TEST(Routine, StoppingLosingTheOwnerOrClearingFreesTheSuspendedFrame) {
    enum How { StopHandle, OwnerGone, ClearKit, KitDestroyed };
    for (How how : {StopHandle, OwnerGone, ClearKit, KitDestroyed}) {
        // Declared outside the inner scope because the Sentinel still writes to freed while Frames
        // is being destroyed.
        int freed = 0, after = 0;
        bool alive = true;
        {
            Frames f;
            RoutineHandle h = f.kit.Start(WaitsForever(freed, after), Owner([&] { return alive; }));
            f.Step(0.1);
            EXPECT_EQ(after, 1);
            if (how == StopHandle) h.Stop();
            if (how == OwnerGone) alive = false;
            if (how == ClearKit) f.kit.Clear();
            if (how != KitDestroyed) {
                // Losing the owner is noticed when the kit next ticks, so every case gets one step
                // before the frame is expected to be gone.
                f.Step(0.1);
                EXPECT_EQ(freed, 1) << how;
                EXPECT_FALSE(h.IsRunning()) << how;
                // An owner that returns must not revive a routine that was already dropped.
                alive = true;
                f.Step(0.1);
                EXPECT_EQ(after, 1) << how;
            }
        }
        // For KitDestroyed this is the check that leaving the scope freed the frame; for the
        // others it shows that the kit's end did not free it a second time.
        EXPECT_EQ(freed, 1) << how;
    }
}

namespace {
// self is a reference because the handle is assigned only after Start returns; the first wait
// makes sure that has happened before Stop is called on it.
Routine StopsItself(RoutineHandle& self, int& freed, int& after) {
    Sentinel s{&freed};
    co_await NextFrame();
    self.Stop();
    ++after;  // the current step still finishes
    // The stop takes effect at this wait: after stays at 1 and the frame is freed within the same
    // Step.
    co_await NextFrame();
    ++after;
}

Routine Throws(int& freed) {
    Sentinel s{&freed};
    co_await NextFrame();
    throw std::runtime_error("bad answer");
}

Routine Owned(int& freed, bool& owner) {
    Sentinel s{&freed};
    co_await NextFrame();
    owner = false;  // the owner goes during a step
    co_await NextFrame();
}
}  // namespace

TEST(Routine, StopsItselfThrowsOrLosesItsOwnerMidStep) {
    Frames f;
    int freed = 0, after = 0;
    RoutineHandle self;
    self = f.kit.Start(StopsItself(self, freed, after));
    f.Step(0.1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(freed, 1);
    EXPECT_FALSE(self.IsRunning());

    int thrownFreed = 0;
    // Emptied first so that the entry found below comes from this throw. The exception ends the
    // routine and reaches the log instead of leaving Step.
    engine::ClearLogHistory();
    RoutineHandle t = f.kit.Start(Throws(thrownFreed));
    f.Step(0.1);
    EXPECT_EQ(thrownFreed, 1);
    EXPECT_FALSE(t.IsRunning());
    ASSERT_FALSE(engine::LogHistory().empty());
    EXPECT_NE(engine::LogHistory().back().find("bad answer"), std::string::npos);

    int ownedFreed = 0;
    bool owner = true;
    f.kit.Start(Owned(ownedFreed, owner), Owner([&] { return owner; }));
    // The owner goes during this step; by the end of the next one the routine must be freed,
    // without passing its second wait.
    f.Step(0.1);
    f.Step(0.1);
    EXPECT_EQ(ownedFreed, 1);
    EXPECT_EQ(f.kit.ActiveCount(), 0u);
}

TEST(Routine, StartingWithAGoneOwnerOrAnEmptyRoutineDoesNothing) {
    Frames f;
    std::vector<std::string> log;
    EXPECT_FALSE(f.kit.Start(Counter(log, 1), Owner([] { return false; })));
    // Counter logs "start" as its first act, so an empty log shows that creating a routine runs
    // none of its body and that Start refused it before the first step.
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(f.kit.Start(Routine{}));
    RoutineHandle empty;
    empty.Stop();
    EXPECT_FALSE(empty);
}
