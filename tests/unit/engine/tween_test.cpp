// Tween kit: ease curves, property tweens under a fake frame clock, completion and kill, target
// binding, and sequence timelines (append, join, insert, intervals, callbacks).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/time/tween.hpp"

using engine::Ease;
using engine::Owner;
using engine::Sequence;
using engine::Tween;
using engine::TweenKit;

namespace {

// Plays tweens and sequences against a hand-moved clock and checks the animated variables after
// chosen frames. A step advances the clock and then ticks the kit, which writes the new values and
// runs the callbacks. Tests build a tween through the kit, chain its settings, and either let the
// kit play it or hand it to a sequence, which then controls its timing. The kit's clock lambda
// points at this object, so it has to stay where it was built.
struct Frames {
    double now = 0;
    TweenKit kit{[this] { return now; }};
    void Step(double dt) {
        now += dt;
        kit.Tick();
    }
    void Run(double seconds, double dt = 0.05) {
        // The summed time can land a hair under the target through rounding; the small slack keeps
        // that from adding an extra frame.
        for (double t = 0; t < seconds - 1e-9; t += dt) Step(dt);
    }
};

}  // namespace

TEST(Tween, EaseCurvesStartAtZeroEndAtOneAndHaveTheirShape) {
    const Ease all[] = {Ease::Linear,   Ease::InQuad,     Ease::OutQuad,  Ease::InOutQuad, Ease::InCubic,
                        Ease::OutCubic, Ease::InOutCubic, Ease::InSine,   Ease::OutSine,   Ease::InOutSine,
                        Ease::InBack,   Ease::OutBack,    Ease::OutBounce};
    // Inputs outside 0 to 1 are held to the ends: -2 gives 0 and 3 gives 1. A comparison with 0
    // leaves practically no tolerance, so a curve whose formula leaves a rounding residue there
    // would fail.
    for (Ease e : all) {
        EXPECT_DOUBLE_EQ(engine::ApplyEase(e, 0), 0) << int(e);
        EXPECT_DOUBLE_EQ(engine::ApplyEase(e, 1), 1) << int(e);
        EXPECT_DOUBLE_EQ(engine::ApplyEase(e, -2), 0) << int(e);
        EXPECT_DOUBLE_EQ(engine::ApplyEase(e, 3), 1) << int(e);
    }
    struct Case {
        Ease ease;
        double t, expected;
    };
    // Worked values: OutQuad at 0.25 is 1 - 0.75² = 0.4375, InOutQuad at 0.25 is 2 × 0.25² =
    // 0.125, and OutCubic at 0.5 is 1 - 0.5³ = 0.875.
    for (const Case c :
         {Case{Ease::Linear, 0.5, 0.5}, Case{Ease::InQuad, 0.5, 0.25}, Case{Ease::OutQuad, 0.5, 0.75},
          Case{Ease::OutQuad, 0.25, 0.4375}, Case{Ease::InOutQuad, 0.25, 0.125},
          Case{Ease::OutCubic, 0.5, 0.875}, Case{Ease::InOutSine, 0.5, 0.5}})
        EXPECT_NEAR(engine::ApplyEase(c.ease, c.t), c.expected, 1e-12) << int(c.ease) << " at " << c.t;
    EXPECT_GT(engine::ApplyEase(Ease::OutBack, 0.7), 1.0);  // overshoots
}

TEST(Tween, MovesFromTheValueAtStartWithOutQuadAndCompletesOnce) {
    Frames f;
    float scale = 5;
    int completed = 0;
    Tween t = f.kit.To({}, &scale, 1.0f, 1.0);
    // The final value has to be written before the callback runs, so code reacting to completion
    // can rely on it.
    t.OnComplete([&] {
        ++completed;
        EXPECT_FLOAT_EQ(scale, 1.0f);
    });
    scale = 0;  // set right after creating it: this is where it starts from
    f.Step(0.5);
    // With no ease set the curve is OutQuad, and half the time gives 1 - 0.5² = 0.75 of the way
    // from 0 to 1. Had the start been taken at creation, the value would be 5 - 4 × 0.75 = 2.
    EXPECT_FLOAT_EQ(scale, 0.75f);
    f.Step(0.25);
    EXPECT_FLOAT_EQ(scale, 0.9375f);
    f.Step(0.25);
    EXPECT_FLOAT_EQ(scale, 1.0f);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(t.IsActive());
    f.Run(1);
    EXPECT_EQ(completed, 1);
}

TEST(Tween, GetterSetterFormEaseAndDelay) {
    Frames f;
    float alpha = 1;
    std::vector<float> seen;
    f.kit
        .To(
            {}, [&] { return alpha; }, [&](float v) { alpha = v, seen.push_back(v); }, 0.0f, 2.0)
        .SetEase(Ease::Linear)
        .SetDelay(1);
    // Still inside the one-second delay, when the setter must not be called at all, not even with
    // the starting value.
    f.Step(0.5);
    EXPECT_TRUE(seen.empty());
    // This frame crosses the end of the delay at 1.0 and lands on 2.0; the part beyond the delay
    // counts, so the fade is 1 of 2 seconds in.
    f.Step(1.5);  // one second into the fade
    EXPECT_FLOAT_EQ(alpha, 0.5f);
    f.Step(1.0);
    EXPECT_FLOAT_EQ(alpha, 0.0f);
}

TEST(Tween, ZeroDurationSetsAtOnceAndCompletesInTheNextPhase) {
    for (double duration : {0.0, -1.0, std::nan("")}) {
        Frames f;
        float alpha = 0;
        bool done = false;
        // The value is written inside the call that creates the tween, but completion waits for a
        // tick; otherwise it would be over before the chained callback was attached.
        f.kit.To({}, &alpha, 1.0f, duration).OnComplete([&] { done = true; });
        EXPECT_FLOAT_EQ(alpha, 1.0f) << duration;
        EXPECT_FALSE(done) << duration;
        f.Step(0.016);
        EXPECT_TRUE(done) << duration;
        EXPECT_FLOAT_EQ(alpha, 1.0f) << duration;
    }
}

TEST(Tween, KillStopsWhereItIsOrJumpsToTheEnd) {
    struct Case {
        bool complete;
        float expectedValue;
        int expectedCompletions;
    };
    // Half-way through, OutQuad stands at 0.75. A plain kill leaves the value there and reports
    // nothing; a completing kill jumps to 1 and reports once, even when repeated.
    for (const Case c : {Case{false, 0.75f, 0}, Case{true, 1.0f, 1}}) {
        Frames f;
        float fill = 0;
        int completed = 0;
        Tween t = f.kit.To({}, &fill, 1.0f, 1.0).OnComplete([&] { ++completed; });
        f.Step(0.5);
        t.Kill(c.complete);
        t.Kill(c.complete);  // a second kill does nothing
        f.Run(2);
        EXPECT_FLOAT_EQ(fill, c.expectedValue) << c.complete;
        EXPECT_EQ(completed, c.expectedCompletions) << c.complete;
        EXPECT_EQ(f.kit.ActiveCount(), 0u);
    }
}

TEST(Tween, DiesWithItsTargetWithoutCompleting) {
    Frames f;
    bool alive = true;
    float a = 0, b = 0, c = 0;
    int completions = 0;
    auto count = [&] { ++completions; };
    f.kit.To(Owner([&] { return alive; }), &a, 1.0f, 1.0).OnComplete(count);
    // A nested tween with its own target, and a sequence bound to the same target.
    Sequence s = f.kit.MakeSequence({});
    // The sequence itself has no owner; only this nested tween does. Losing the target freezes b
    // at 0.75 and skips its callback, while c, which has no owner either, still reaches 1.
    s.Append(f.kit.To(Owner([&] { return alive; }), &b, 1.0f, 1.0).OnComplete(count));
    s.Append(f.kit.To({}, &c, 1.0f, 1.0));
    s.OnComplete(count);
    f.Step(0.5);
    alive = false;
    f.Run(3);
    EXPECT_FLOAT_EQ(a, 0.75f);
    EXPECT_FLOAT_EQ(b, 0.75f);
    EXPECT_FLOAT_EQ(c, 1.0f);   // the sequence carries on with its other tween
    EXPECT_EQ(completions, 1);  // only the sequence's own
    EXPECT_FALSE(s.IsActive());
}

TEST(Tween, SequenceTimelineAppendJoinInsertIntervalCallback) {
    Frames f;
    float x = 0, y = 0, z = 0;
    std::vector<std::string> events;
    Sequence s = f.kit.MakeSequence({});
    // The timeline: x and y move together from 0 to 0.5, the callback sits at 0.5, the interval
    // lasts until 1.0, and x returns by 1.5. The insert uses an absolute time, 0.25 to 0.5, so it
    // does not lengthen the total.
    s.Append(f.kit.To({}, &x, -39.0f, 0.5).SetEase(Ease::Linear))
        .Join(f.kit.To({}, &y, -39.0f, 0.5).SetEase(Ease::Linear))
        .AppendCallback([&] { events.push_back("moved@" + std::to_string(f.now)); })
        .AppendInterval(0.5)
        .Append(
            f.kit.To({}, &x, 0.0f, 0.5).SetEase(Ease::Linear).OnComplete([&] { events.push_back("back"); }))
        .Insert(0.25, f.kit.To({}, &z, 1.0f, 0.25).SetEase(Ease::Linear))
        .OnComplete([&] { events.push_back("end@" + std::to_string(f.now)); });
    EXPECT_DOUBLE_EQ(s.Duration(), 1.5);
    struct Probe {
        double at;
        float x, y, z;
    };
    // Both x tweens are created while x is 0. The second must read its start when its turn comes,
    // giving -19.5 at 1.25; a start taken at creation would run from 0 to 0.
    const Probe probes[] = {{0.25, -19.5f, -19.5f, 0},
                            {0.5, -39, -39, 1},
                            {1.0, -39, -39, 1},
                            {1.25, -19.5f, -39, 1},
                            {1.5, 0, -39, 1}};
    for (const auto& p : probes) {
        while (f.now < p.at - 1e-9) f.Step(0.25);
        EXPECT_FLOAT_EQ(x, p.x) << p.at;
        EXPECT_FLOAT_EQ(y, p.y) << p.at;
        EXPECT_FLOAT_EQ(z, p.z) << p.at;
    }
    f.Run(1);
    // The nested tween's own callback still runs, and before the sequence's, although both fall in
    // the 1.5 frame.
    EXPECT_EQ(events, (std::vector<std::string>{"moved@0.500000", "back", "end@1.500000"}));
}

TEST(Tween, TweenInASequenceIsPlayedOnlyByIt) {
    Frames f;
    float v = 0;
    Tween t = f.kit.To({}, &v, 1.0f, 1.0).SetEase(Ease::Linear);
    Sequence s = f.kit.MakeSequence({});
    s.AppendInterval(1).Append(t);
    t.Kill();  // the sequence owns it now
    f.Step(0.5);
    // Played by the kit directly, v would already be 0.5 here. The active count of 1 shows that an
    // appended tween is no longer counted by itself.
    EXPECT_FLOAT_EQ(v, 0);
    EXPECT_EQ(f.kit.ActiveCount(), 1u);
    f.Step(1.0);
    // The clock is at 1.5, half a second past the interval. The value also proves that the kill on
    // the tween's own handle had no effect.
    EXPECT_FLOAT_EQ(v, 0.5f);
    s.Kill(true);
    EXPECT_FLOAT_EQ(v, 1.0f);
}

TEST(Tween, CallbacksMayChainKillAndClear) {
    Frames f;
    float alpha = 1;
    int cycles = 0;
    // A blink: fade out, then restart from the callback; the new tween plays from the next phase.
    std::function<void()> blink = [&] {
        alpha = 1;
        f.kit.To({}, &alpha, 0.0f, 0.5).OnComplete([&] {
            ++cycles;
            blink();
        });
    };
    // The std::function is what lets the lambda call itself by name. Each fade takes two frames of
    // 0.25, so 2 seconds hold four cycles, provided each new tween counts from the frame that
    // created it.
    blink();
    f.Run(2.0, 0.25);
    EXPECT_EQ(cycles, 4);

    Frames g;
    float a = 0, b = 0;
    // Still empty when the callback below captures it by reference, and assigned before the first
    // tick, so the kill at 0.1 finds the running tween.
    Tween second;
    g.kit.To({}, &a, 1.0f, 0.1).OnComplete([&] { second.Kill(); });
    second = g.kit.To({}, &b, 1.0f, 1.0);
    Sequence s = g.kit.MakeSequence({});
    // At 0.2 the callback clears the kit while the kit is playing this very sequence; the tween
    // appended after it must never start.
    s.AppendInterval(0.2).AppendCallback([&] { g.kit.Clear(); }).Append(g.kit.To({}, &b, 5.0f, 1.0));
    g.Run(1);
    EXPECT_EQ(g.kit.ActiveCount(), 0u);
    EXPECT_FLOAT_EQ(a, 1.0f);
    EXPECT_FALSE(second.IsActive());

    Frames h;  // a completing kill whose callback clears everything
    Sequence q = h.kit.MakeSequence({});
    q.Append(h.kit.To({}, &a, 2.0f, 1.0)).AppendCallback([&] { h.kit.Clear(); });
    // No frame has been stepped, so the kill alone has to bring a to 2. The step afterwards checks
    // that the kit can still tick.
    q.Kill(true);
    EXPECT_FLOAT_EQ(a, 2.0f);
    h.Step(0.1);
    EXPECT_EQ(h.kit.ActiveCount(), 0u);
}

TEST(Tween, EmptyHandlesAndNullPropertiesAreHarmless) {
    Tween t;
    EXPECT_FALSE(t);
    // On an empty handle each call does nothing but still returns something to chain on.
    t.OnComplete([] {}).SetEase(Ease::Linear).SetDelay(1).Kill(true);
    Sequence s;
    s.Append(t).AppendInterval(1).AppendCallback([] {});
    Frames f;
    bool done = false;
    // With a null target there is nothing to write, yet the tween keeps its timing and completes,
    // so work hung on its completion is not lost.
    f.kit.To({}, static_cast<float*>(nullptr), 1.0f, 0.1).OnComplete([&] { done = true; });
    f.Step(0.2);
    EXPECT_TRUE(done);
}
