// The endless list over 100 000 items in a 1600-unit viewport (rows of 100 + 10): a scroll update
// with the visible range unchanged, one that moves it by a row (a cell back to the pool, one out of
// it and bound), and a whole pass from the top of the content to its end in half-row steps.
// Counters: live_cells_max (cells under the content at any time: bounded by the viewport, not by
// the item count), cells_made (instances ever built), us_per_update. Baseline: the same pass
// computing only the visible range.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/assets.hpp"
#include "engine/core/frame.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/rect_transform.hpp"
#include "engine/core/scene.hpp"
#include "engine/time/routine.hpp"
#include "engine/ui/widgets.hpp"
#include "game/ui/endless_list.hpp"
#include "game/ui/mod_pool.hpp"

namespace {

constexpr int kItems = 100000;
constexpr int kRowH = 100;
constexpr int kGap = 10;
constexpr int kPitch = kRowH + kGap;
constexpr float kViewport = 1600;
constexpr const char* kCell = "基准/格子";

// A cell that shows its item as text, as a real row would.
class 基准格子 : public engine::Behaviour, public Mod_列表方法<int> {
  public:
    inline static int made = 0;
    engine::Handle<engine::ui::Text> text;
    int item = -1;
    void Awake() override {
        ++made;
        if (engine::GameObject* t = gameObject().Find("Text")) text = t->GetComponent<engine::ui::Text>();
    }
    void Fun_初始化(int info) override {
        item = info;
        if (text) text->SetText("第" + std::to_string(info) + "行");
    }
    void Fun_刷新() override {}
};
using List = Mod_无限列表<int, 基准格子>;

struct World {
    engine::GameObject* content = nullptr;
    std::unique_ptr<List> list;
    std::size_t liveMax = 0;

    World() {
        engine::ClearWorld();
        engine::routines::Kit().Clear();
        Mod_缓存池::GetInstance().Clear();
        engine::ui::RegisterUiComponents();
        engine::RegisterComponentType<基准格子>("基准格子");
        engine::SetPrefabSource([](std::string_view name) -> std::optional<nlohmann::ordered_json> {
            if (name != kCell) return engine::assets::LoadJson(name);
            return nlohmann::ordered_json{
                {"name", "格子"},
                {"rect", {{"anchors", "top-left"}, {"pivot", {0, 1}}}},
                {"components", {{{"type", "Image"}, {"color", "card"}}, {{"type", "基准格子"}}}},
                {"children",
                 {{{"name", "Text"},
                   {"rect", {{"anchors", "stretch"}}},
                   {"components", {{{"type", "Text"}}}}}}}};
        });
        engine::ClearPrefabCache();
        基准格子::made = 0;
        engine::GameObject* canvas = engine::GameObject::Create("Canvas");
        canvas->AddComponent<engine::ui::Canvas>();
        engine::GameObject* viewport = engine::GameObject::Create("Viewport", canvas);
        engine::ui::RectOf(viewport)->sizeDelta = {1000, kViewport};
        content = engine::GameObject::Create("Content", viewport);
        auto* c = engine::ui::RectOf(content);
        c->anchorMin = {0, 1};
        c->anchorMax = {1, 1};
        c->pivot = {0.5f, 1};
        list = std::make_unique<List>();
        list->Fun_初始化格子资源路径(kCell);
        list->Fun_初始化Content父对象(c);
        list->Fun_初始化格子间隔大小(1000, kRowH, 0, kGap, 1);
        std::vector<int> items(kItems);
        for (int i = 0; i < kItems; ++i) items[i] = i;
        list->Fun_初始化数据(std::move(items));
        // Warm-up with frames, so that every cell the viewport can need has been loaded once.
        for (float y = 0; y <= 2 * kPitch; y += 5) {
            ScrollTo(y);
            engine::RunFrame(1.0 / 60);
        }
        ScrollTo(0);
        engine::RunFrame(1.0 / 60);
    }
    ~World() {
        list.reset();
        engine::routines::Kit().Clear();
        engine::ClearWorld();
        Mod_缓存池::GetInstance().Clear();
        engine::SetPrefabSource(nullptr);
    }
    void ScrollTo(float y) {
        engine::ui::RectOf(content)->anchoredPosition.y = y;
        list->Fun_更新格子显示();
        liveMax = std::max(liveMax, content->childCount());
    }
    float End() const { return engine::ui::RectOf(content)->sizeDelta.y; }
};

void Report(benchmark::State& state, const World& w, double seconds, long long updates) {
    state.counters["live_cells_max"] = static_cast<double>(w.liveMax);
    state.counters["cells_made"] = 基准格子::made;
    if (updates > 0) state.counters["us_per_update"] = seconds * 1e6 / static_cast<double>(updates);
}

// Small steps inside a row: most updates find the range unchanged.
void BM_EndlessList_UpdateWithinARow(benchmark::State& state) {
    World w;
    float y = 0;
    for (auto _ : state) {
        y = y >= kPitch - 1 ? 0 : y + 1;
        w.ScrollTo(y);
    }
    Report(state, w, 0, 0);
}
BENCHMARK(BM_EndlessList_UpdateWithinARow);

// A row per update: one cell recycled and one taken from the pool and bound, every time.
void BM_EndlessList_UpdateByARow(benchmark::State& state) {
    World w;
    float y = 0;
    for (auto _ : state) {
        y += kPitch;
        if (y + kViewport >= w.End()) {
            state.PauseTiming();
            w.ScrollTo(0);
            y = 0;
            state.ResumeTiming();
        }
        w.ScrollTo(y);
    }
    Report(state, w, 0, 0);
}
BENCHMARK(BM_EndlessList_UpdateByARow);

// From the top to the end of the content (11 million units) in half-row steps.
void BM_EndlessList_WholeContent(benchmark::State& state) {
    World w;
    double seconds = 0;
    long long updates = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (float y = 0; y <= w.End(); y += kPitch / 2.f, ++updates) w.ScrollTo(y);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        w.ScrollTo(0);
        state.ResumeTiming();
    }
    Report(state, w, seconds, updates);
}
BENCHMARK(BM_EndlessList_WholeContent)->Unit(benchmark::kMillisecond);

// The same pass, computing only the visible range of each step.
void BM_Baseline_RangeOnly(benchmark::State& state) {
    const double end = static_cast<double>(kItems) * kPitch;
    for (auto _ : state) {
        long long sum = 0;
        for (double y = 0; y <= end; y += kPitch / 2.0) {
            long long min = static_cast<long long>(std::trunc(y / kPitch));
            long long max = std::min<long long>(
                kItems - 1, 1 + static_cast<long long>(std::trunc((y + kViewport) / kPitch)) - 1);
            sum += max - min;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Baseline_RangeOnly)->Unit(benchmark::kMillisecond);

}  // namespace
