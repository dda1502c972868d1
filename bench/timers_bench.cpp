// Frame cost of the time kits with 200 active timers and 200 active tweens, against the least any
// scheduler must do per frame (400 plain countdowns in an array).
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "engine/time/routine.hpp"
#include "engine/time/timers.hpp"
#include "engine/time/tween.hpp"

namespace {

constexpr int kCount = 200;
constexpr double kDt = 1.0 / 60;

void BM_Baseline_PlainCountdowns(benchmark::State& state) {
    std::vector<double> left(2 * kCount);
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = 0.5 + 0.01 * double(i);
    int fired = 0;
    for (auto _ : state) {
        for (double& l : left) {
            l -= kDt;
            if (l <= 0) l = 1, ++fired;
        }
        benchmark::DoNotOptimize(fired);
    }
}
BENCHMARK(BM_Baseline_PlainCountdowns);

void BM_Timers200(benchmark::State& state) {
    double now = 0;
    engine::TimerKit kit([&] { return now; });
    bool alive = true;
    int fired = 0;
    for (int i = 0; i < kCount; ++i)
        kit.RepeatForever(engine::Owner([&] { return alive; }), 0.5 + 0.01 * i, [&] { ++fired; });
    for (auto _ : state) {
        now += kDt;
        kit.Tick();
    }
    benchmark::DoNotOptimize(fired);
}
BENCHMARK(BM_Timers200);

// Tweens that restart when they end, so 200 are always playing.
void StartTween(engine::TweenKit& kit, float& value, int i, const bool& alive) {
    value = 0;
    kit.To(engine::Owner([&alive] { return alive; }), &value, 1.0f, 0.5 + 0.01 * i)
        .OnComplete([&kit, &value, i, &alive] { StartTween(kit, value, i, alive); });
}

void BM_Tweens200(benchmark::State& state) {
    double now = 0;
    engine::TweenKit kit([&] { return now; });
    bool alive = true;
    std::vector<float> values(kCount);
    for (int i = 0; i < kCount; ++i) StartTween(kit, values[i], i, alive);
    for (auto _ : state) {
        now += kDt;
        kit.Tick();
    }
    benchmark::DoNotOptimize(values.data());
}
BENCHMARK(BM_Tweens200);

engine::Routine Waiter(int& steps) {
    for (;;) {
        co_await engine::Seconds(0.5);
        ++steps;
    }
}

// The time kits' share of an idle frame: 200 timers, 200 tweens and a few waiting routines.
void BM_IdleFrameTimeKits(benchmark::State& state) {
    double now = 0;
    std::uint64_t frame = 0;
    engine::TimerKit timers([&] { return now; });
    engine::TweenKit tweens([&] { return now; });
    engine::RoutineKit routines(engine::ScheduleClock{[&] { return now; }, [&] { return frame; }});
    bool alive = true;
    int fired = 0, steps = 0;
    std::vector<float> values(kCount);
    for (int i = 0; i < kCount; ++i) {
        timers.RepeatForever(engine::Owner([&] { return alive; }), 1.0, [&] { ++fired; });
        StartTween(tweens, values[i], i, alive);
    }
    for (int i = 0; i < 10; ++i) routines.Start(Waiter(steps));
    for (auto _ : state) {
        now += kDt;
        ++frame;
        timers.Tick();
        tweens.Tick();
        routines.Tick();
    }
    benchmark::DoNotOptimize(fired + steps);
}
BENCHMARK(BM_IdleFrameTimeKits);

}  // namespace
