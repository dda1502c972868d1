// Frame cost of the time kits with 200 active timers and 200 active tweens, against the least any
// scheduler must do per frame (400 plain countdowns in an array); and a whole idle frame of a
// 2 000-object scene with 200 object-bound timers and tweens, against the same scene without them.
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "engine/core/frame.hpp"
#include "engine/core/game_object.hpp"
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

// 2 000 objects: 20 panels of 10 rows of 10 cells. With kits, 200 of the panels and rows own a one-second
// repeat and a looping tween, bound the way panels bind theirs.
std::vector<float> g_values(kCount);
void Bind(engine::GameObject& object, int i) {
    engine::timers::RepeatForever(engine::OwnerWhileActive(object), 1.0, [] {});
    g_values[i] = 0;
    engine::tweens::To(engine::OwnerWhileAlive(object), &g_values[i], 1.0f, 1e9);  // plays for good
}
void BuildScene(bool withKits) {
    engine::timers::Kit().Clear();
    engine::tweens::Kit().Clear();
    engine::ClearWorld();
    engine::GameObject* canvas = engine::GameObject::Create("Canvas");
    int made = 1, bound = 0;
    for (int p = 0; made < 2000; ++p) {
        auto* panel = engine::GameObject::Create("面板" + std::to_string(p), canvas);
        ++made;
        if (withKits && bound < kCount) Bind(*panel, bound++);
        for (int r = 0; r < 10 && made < 2000; ++r) {
            auto* row = engine::GameObject::Create("行" + std::to_string(r), panel);
            ++made;
            if (withKits && bound < kCount) Bind(*row, bound++);
            for (int c = 0; c < 9 && made < 2000; ++c, ++made)
                engine::GameObject::Create("Text_" + std::to_string(c), row);
        }
    }
    engine::RunFrame(kDt);
}

void BM_Frame2000Objects_NoKits(benchmark::State& state) {
    BuildScene(false);
    for (auto _ : state) engine::RunFrame(kDt);
    engine::ClearWorld();
}
BENCHMARK(BM_Frame2000Objects_NoKits);

void BM_Frame2000Objects_200TimersAndTweens(benchmark::State& state) {
    BuildScene(true);
    for (auto _ : state) engine::RunFrame(kDt);
    state.counters["timers"] = double(engine::timers::Kit().ActiveCount());
    state.counters["tweens"] = double(engine::tweens::Kit().ActiveCount());
    engine::timers::Kit().Clear();
    engine::tweens::Kit().Clear();
    engine::ClearWorld();
}
BENCHMARK(BM_Frame2000Objects_200TimersAndTweens);

}  // namespace
