// One second of the economy: a tick with every facility unlocked and working, a full warehouse,
// a running plunder and the home page shown (one rate event per resource, received by a
// listener). Baseline: the same number of plain double additions into a fixed array.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/assets.hpp"
#include "engine/core/game_object.hpp"
#include "engine/events/event_bus.hpp"
#include "engine/save/save.hpp"
#include "game/features/ticker.hpp"
#include "game/state/plunder.hpp"
#include "game/state/resources.hpp"
#include "game/state/warehouse.hpp"

namespace {

void BM_Baseline_PlainAccumulator(benchmark::State& state) {
    const std::size_t facilities = 32, resources = 20;
    std::vector<double> rate(facilities, 3.5), stock(resources, 1e6), change(resources);
    for (auto _ : state) {
        std::fill(change.begin(), change.end(), 0.0);
        for (std::size_t i = 0; i < facilities; ++i) {
            change[i % resources] += rate[i];
            change[(i + 1) % resources] -= rate[i] / 2;
        }
        for (std::size_t r = 0; r < resources; ++r) stock[r] += change[r];
        benchmark::DoNotOptimize(stock.data());
    }
}
BENCHMARK(BM_Baseline_PlainAccumulator);

void BM_TickerOneSecond(benchmark::State& state) {
    engine::assets::SetRoot(GI_ASSET_DIR);
    // The daily reset may save: keep it out of the user's data folder.
    const auto folder = std::filesystem::temp_directory_path() / "gi_ticker_bench";
    std::filesystem::create_directories(folder);
    engine::save::SetFolder(folder);
    auto& 仓库 = Date_仓库数据::GetInstance();
    auto& 资源 = Date_资源数据::GetInstance();
    仓库 = Date_仓库数据();
    资源 = Date_资源数据();
    仓库.Fun_数据初始化();
    资源.Fun_数据初始化();
    for (const auto& name : 仓库.List_所有资源) 仓库.Dict_仓库数据[name].当前库存 = LNumber(1, 20);
    for (auto it = 资源.Dict_资源数据.begin(); it != 资源.Dict_资源数据.end(); ++it) {
        it.value().是否解锁 = true;
        it.value().是否工作 = true;
        it.value().等级 = 150;
    }
    auto& 掠夺 = Date_掠夺数据::GetInstance().掠夺数据;
    掠夺.是否在掠夺 = true;
    掠夺.每次掠夺资源 = LNumber(100000);
    engine::GameObject* canvas = engine::GameObject::Create("Canvas");
    engine::GameObject::Create("游戏首页", engine::GameObject::Create("Bot", canvas));
    std::size_t received = 0;
    int owner = 0;
    engine::Events().Register<Event_仓库更新>([&received](const Event_仓库更新&) { ++received; }, &owner);
    auto* ticker = engine::GameObject::Create("每秒重复执行")->AddComponent<每秒重复执行>();
    for (auto _ : state) ticker->Fun_执行一次();
    state.counters["events/tick"] = static_cast<double>(received) / static_cast<double>(state.iterations());
    engine::Events().UnregisterOwner(&owner);
    engine::ClearWorld();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TickerOneSecond);

}  // namespace
