// Timer kit: when delays, repeats and sequences fire under a fake frame clock, owner binding,
// cancellation and changes made from inside an action.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/time/timers.hpp"

using engine::Owner;
using engine::Timer;
using engine::TimerKit;

namespace {

// Drives a TimerKit by hand: the kit reads its time from now, and Step moves now forward before
// ticking, so an action sees the time of the frame it fires in. Tests create timers on the kit,
// step through frames of chosen length and check what ran, when, and what is still active. The
// kit's clock captures this, so a Frames must stay where it was built; a copy's kit would go on
// reading the first one's time. Tests that need time to pass without a tick change now directly.
struct Frames {
    double now = 0;
    TimerKit kit{[this] { return now; }};
    void Step(double dt) {
        now += dt;
        kit.Tick();
    }
    // Runs frames of dt until the predicate holds; returns the frame number (1-based) or -1.
    template <class F>
    int StepUntil(double dt, int max, F&& done) {
        for (int i = 1; i <= max; ++i) {
            Step(dt);
            if (done()) return i;
        }
        return -1;
    }
};

struct FiringCase {
    const char* name;
    double dt;
    double wait;
    // The first frame whose summed time reaches the wait: with frames of 0.4 and a wait of 1 the
    // sums are 0.4, 0.8 and 1.2, so frame 3.
    int expectedFrame;
};

}  // namespace

TEST(Timers, DelayFiresInTheFrameItsWaitIsReached) {
    // Sixty additions of 1/60 need not sum to exactly 1, yet the first case still demands frame 60
    // and not 61.
    const FiringCase cases[] = {
        {"sixty frames of 1/60 make one second", 1.0 / 60, 1.0, 60},
        {"a late frame fires it at once", 0.4, 1.0, 3},
        {"zero wait fires on the next tick", 0.016, 0.0, 1},
        {"negative wait acts like zero", 0.016, -3.0, 1},
        {"NaN wait acts like zero", 0.016, std::nan(""), 1},
        {"a frame far longer than the wait fires it once", 5.0, 0.15, 1},
    };
    for (const auto& c : cases) {
        Frames f;
        int fired = 0;
        f.kit.Delay({}, c.wait, [&] { ++fired; });
        EXPECT_EQ(f.StepUntil(c.dt, 1000, [&] { return fired > 0; }), c.expectedFrame) << c.name;
        // A hundred more frames show that a delay does not repeat.
        for (int i = 0; i < 100; ++i) f.Step(c.dt);
        EXPECT_EQ(fired, 1) << c.name;
        EXPECT_EQ(f.kit.ActiveCount(), 0u) << c.name;
    }
}

TEST(Timers, RepeatKeepsItsPhaseAndAStallStartsItAfresh) {
    Frames f;
    std::vector<double> at;
    f.kit.RepeatForever({}, 1.0, [&] { at.push_back(f.now); });
    for (double dt : {0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 5.0, 0.5, 0.5}) f.Step(dt);
    // Due at 1 (fires at 1.2), due at 2 (fires at 2.0); the 5 s frame fires once (7.4) and the
    // next is due a second after it, 8.4: no burst of missed seconds.
    ASSERT_EQ(at.size(), 4u);
    EXPECT_DOUBLE_EQ(at[0], 1.2);
    // The second firing stays tied to the due time of 2. Counted from the late firing at 1.2 it
    // would be due at 2.2 and come only at 2.4.
    EXPECT_NEAR(at[1], 2.0, 1e-9);
    EXPECT_DOUBLE_EQ(at[2], 7.4);
    EXPECT_NEAR(at[3], 8.4, 1e-9);
}

TEST(Timers, ASecondsRepeatAtFewFramesASecondFiresOnceASecond) {
    // A minimised desktop window runs 5 frames a second; a phone's slowed page fewer.
    for (double dt : {0.2, 0.3, 0.45, 1.0 / 60}) {
        Frames f;
        int fired = 0;
        f.kit.RepeatForever({}, 1.0, [&] { ++fired; });
        while (f.now < 600 - 1e-9) f.Step(dt);
        // At 0.45 a frame each firing is late, but the due times stay a second apart. Restarting
        // from each firing would take three frames, 1.35 s, a round and give only about 444. The
        // very last one may fall just past the end, hence 599.
        EXPECT_GE(fired, 599) << dt;
        EXPECT_LE(fired, 600) << dt;
    }
}

TEST(Timers, CountedRepeatRunsItsCountThenCompletes) {
    struct Case {
        int times;
        int expectedRuns;
        bool completes;
    };
    // Zero runs nothing but still completes, and -1 goes on for ever: 40 frames of 0.25 are 10 s,
    // or 20 runs at 0.5.
    for (const Case c : {Case{3, 3, true}, Case{1, 1, true}, Case{0, 0, true}, Case{-1, 20, false}}) {
        Frames f;
        int runs = 0, completed = 0;
        Timer t = f.kit.Repeat({}, 0.5, c.times, [&] { ++runs; });
        // Attached after Repeat has returned, yet expected to be called even for a count of zero.
        t.OnComplete([&] { ++completed; });
        for (int i = 0; i < 40; ++i) f.Step(0.25);
        EXPECT_EQ(runs, c.expectedRuns) << c.times;
        EXPECT_EQ(completed, c.completes ? 1 : 0) << c.times;
        EXPECT_EQ(t.IsActive(), !c.completes) << c.times;
    }
}

TEST(Timers, ZeroIntervalRepeatFiresOncePerFrame) {
    Frames f;
    int runs = 0;
    // A zero interval is due again as soon as it has fired, so the kit must stop at one run a tick
    // or the tick would never end.
    f.kit.RepeatForever({}, 0, [&] { ++runs; });
    for (int i = 0; i < 5; ++i) f.Step(0.1);
    EXPECT_EQ(runs, 5);
}

TEST(Timers, SequenceRunsStepsInOrderForEachLoop) {
    Frames f;
    std::vector<std::string> log;
    auto note = [&](const char* what) {
        // what is captured by value because the parameter is gone by the time the action runs; log
        // and f outlive the sequence's steps.
        return [&log, &f, what] { log.push_back(what + std::to_string(f.now)); };
    };
    bool done = false;
    f.kit.Sequence({})
        .Wait(1)
        .Then(note("a"))
        .Then(note("b"))
        .Wait(0.5)
        .Then(note("c"))
        .Loops(2)
        .OnComplete([&] { done = true; })
        .Start();
    for (int i = 0; i < 20; ++i) f.Step(0.25);
    // The second loop's wait counts from the end of the first: 1.5 + 1 = 2.5, then 3. Steps of
    // 0.25 are exact in binary, so the times compare as text.
    const std::vector<std::string> expected = {"a1.000000", "b1.000000", "c1.500000",
                                               "a2.500000", "b2.500000", "c3.000000"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(done);
}

TEST(Timers, CountdownSequenceFinishesAfterItsLastWait) {
    // A "wait 1, count down" box: the completion comes with the last step, not a frame later.
    Frames f;
    // Loops receives 3 while the chain is being built, so the action lowering counter does not
    // shorten the sequence.
    int counter = 3;
    double closedAt = -1;
    f.kit.Sequence({})
        .Wait(1)
        .Then([&] { --counter; })
        .Loops(counter)
        .OnComplete([&] { closedAt = f.now; })
        .Start();
    for (int i = 0; i < 10; ++i) f.Step(0.5);
    EXPECT_EQ(counter, 0);
    EXPECT_DOUBLE_EQ(closedAt, 3.0);
}

TEST(Timers, OwnerGoneCancelsQuietlyAndForGood) {
    Frames f;
    bool alive = true;
    int runs = 0, completed = 0;
    Timer t = f.kit.RepeatForever(Owner([&] { return alive; }), 1.0, [&] { ++runs; });
    t.OnComplete([&] { ++completed; });
    for (int i = 0; i < 4; ++i) f.Step(0.5);
    EXPECT_EQ(runs, 2);
    alive = false;
    f.Step(0.5);
    // At 2.5 s no run is due; the owner is checked on each tick all the same.
    EXPECT_FALSE(t.IsActive());
    // The tick above has already seen the owner gone; that is what ends the timer.
    alive = true;  // coming back does not revive it
    for (int i = 0; i < 4; ++i) f.Step(0.5);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(completed, 0);
}

TEST(Timers, OwnerLostInsideItsOwnActionStopsTheRest) {
    Frames f;
    bool alive = true;
    std::vector<int> ran;
    f.kit.Sequence(Owner([&] { return alive; }))
        .Then([&] {
            ran.push_back(1);
            alive = false;
        })
        .Then([&] { ran.push_back(2); })
        .Start();
    f.Step(0.1);
    // Without a wait both steps belong to the same tick, so the owner has to be asked again
    // between them.
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_EQ(f.kit.ActiveCount(), 0u);
}

TEST(Timers, WorkCreatedMidFrameCountsFromThatFrame) {
    Frames f;
    f.Step(0.3);
    // Moves time without a tick: the kit last ran at 0.3 and now is 1.0. A delay counted from that
    // last tick would be due at 1.3 instead of 2.0.
    f.now += 0.7;  // a new frame began; a behaviour's Update starts a timer before the timer phase
    double firedAt = -1;
    f.kit.Delay({}, 1.0, [&] { firedAt = f.now; });
    f.kit.Tick();
    EXPECT_LT(firedAt, 0);
    f.StepUntil(0.25, 10, [&] { return firedAt >= 0; });
    EXPECT_DOUBLE_EQ(firedAt, 2.0);
}

TEST(Timers, ActionsMayCancelAddAndClear) {
    Frames f;
    std::vector<std::string> log;
    // Declared ahead of the actions, which capture them by reference and use the handles assigned
    // later.
    Timer self, victim;
    f.kit.Delay({}, 0.05, [&] {
        log.push_back("killer");
        victim.Cancel();
        f.kit.Delay({}, 0, [&] { log.push_back("child"); });  // waits for the next tick
    });
    self = f.kit.RepeatForever({}, 0.1, [&] {
        log.push_back("self");
        self.Cancel();
    });
    victim = f.kit.Delay({}, 0.1, [&] { log.push_back("victim"); });
    // All three are due in this one tick, so the victim is cancelled after the tick has begun and
    // still must not run.
    f.Step(0.1);
    EXPECT_EQ(log, (std::vector<std::string>{"killer", "self"}));
    f.Step(0.1);
    EXPECT_EQ(log.back(), "child");

    int after = 0;
    f.kit.RepeatForever({}, 0, [&] { f.kit.Clear(); });
    f.kit.RepeatForever({}, 0, [&] { ++after; });
    f.Step(0.1);
    f.Step(0.1);
    // Clear, called from an action, also stops the timers whose turn in the same tick was still to
    // come.
    EXPECT_EQ(after, 0);
    EXPECT_EQ(f.kit.ActiveCount(), 0u);
}

TEST(Timers, EmptyHandleIsInactiveAndHarmless) {
    Timer t;
    EXPECT_FALSE(t);
    t.Cancel();
    t.OnComplete([] {});
}

TEST(Timers, AThrowingActionSparesTheOtherTimersAndItsOwnSchedule) {
    Frames f;
    int before = 0, after = 0, throws = 0;
    f.kit.RepeatForever({}, 1.0, [&] { ++before; });
    f.kit.RepeatForever({}, 1.0, [&] {
        ++throws;
        throw std::runtime_error("broken");
    });
    f.kit.RepeatForever({}, 1.0, [&] { ++after; });
    // An exception leaving Tick would end the test here; it must also cost neither the later timer
    // its turn nor the throwing one its next run.
    for (int i = 0; i < 3; ++i) f.Step(1.0);
    EXPECT_EQ(before, 3);
    EXPECT_EQ(throws, 3);
    EXPECT_EQ(after, 3);
    f.kit.Clear();  // the kit is not left thinking it is still ticking
    EXPECT_EQ(f.kit.ActiveCount(), 0u);
    f.Step(1.0);
    EXPECT_EQ(before, 3);
}
