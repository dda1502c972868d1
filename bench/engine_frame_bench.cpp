// Frame cost of the engine core: an empty frame, a scene of 2 000 objects (every tenth with an
// updating behaviour), path lookups and prefab instantiation. The baseline is the least any loop
// must do for the same scene: 200 virtual Update calls over a plain array.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/frame.hpp"
#include "engine/core/scene.hpp"

namespace {

constexpr int kObjects = 2000;
constexpr double kDt = 1.0 / 60;

struct Counter : engine::Behaviour {
    long ticks = 0;
    void Update() override { ++ticks; }
};

struct PlainUpdater {
    virtual ~PlainUpdater() = default;
    virtual void Update() = 0;
};
struct PlainCounter : PlainUpdater {
    long ticks = 0;
    void Update() override { ++ticks; }
};

// 2 000 objects: 20 panels of 10 rows of 10 cells; every row carries one updating behaviour.
void BuildScene() {
    engine::ClearWorld();
    engine::GameObject* canvas = engine::GameObject::Create("Canvas");
    int made = 1;
    for (int p = 0; made < kObjects; ++p) {
        auto* panel = engine::GameObject::Create("面板" + std::to_string(p), canvas);
        ++made;
        for (int r = 0; r < 10 && made < kObjects; ++r) {
            auto* row = engine::GameObject::Create("行" + std::to_string(r), panel);
            row->AddComponent<Counter>();
            ++made;
            for (int c = 0; c < 9 && made < kObjects; ++c, ++made)
                engine::GameObject::Create("Text_" + std::to_string(c), row);
        }
    }
    engine::RunFrame(kDt);  // the Starts
}

void BM_Baseline_PlainUpdates(benchmark::State& state) {
    std::vector<std::unique_ptr<PlainUpdater>> list;
    for (int i = 0; i < kObjects / 10; ++i) list.push_back(std::make_unique<PlainCounter>());
    for (auto _ : state) {
        for (auto& u : list) u->Update();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Baseline_PlainUpdates);

void BM_EmptyFrame(benchmark::State& state) {
    engine::ClearWorld();
    for (auto _ : state) engine::RunFrame(kDt);
}
BENCHMARK(BM_EmptyFrame);

void BM_Frame2000Objects(benchmark::State& state) {
    BuildScene();
    for (auto _ : state) engine::RunFrame(kDt);
    state.counters["objects"] = double(engine::ObjectCount());
    engine::ClearWorld();
}
BENCHMARK(BM_Frame2000Objects);

void BM_FindDeepPath(benchmark::State& state) {
    BuildScene();
    for (auto _ : state) benchmark::DoNotOptimize(engine::Find("Canvas/面板19/行9/Text_8"));
    engine::ClearWorld();
}
BENCHMARK(BM_FindDeepPath);

void BM_FindAnyDepth(benchmark::State& state) {
    BuildScene();
    for (auto _ : state) benchmark::DoNotOptimize(engine::Find("Canvas/**/面板19/**/Text_8"));
    engine::ClearWorld();
}
BENCHMARK(BM_FindAnyDepth);

// A popup-sized prefab of 12 objects built and destroyed again, as the pool would otherwise do.
void BM_InstantiateAndDestroyPrefab(benchmark::State& state) {
    engine::ClearWorld();
    nlohmann::ordered_json desc = {{"name", "信息框"}, {"children", nlohmann::ordered_json::array()}};
    for (int i = 0; i < 11; ++i) desc["children"].push_back({{"name", "Text_" + std::to_string(i)}});
    engine::GameObject* parent = engine::GameObject::Create("System");
    for (auto _ : state) {
        engine::Destroy(engine::InstantiateJson(desc, parent));
        engine::RunPendingDestroys();
    }
    engine::ClearWorld();
}
BENCHMARK(BM_InstantiateAndDestroyPrefab);

}  // namespace
