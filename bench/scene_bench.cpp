// Frame cost of the game scene's screens in the offscreen software renderer (540 x 960): the whole
// frame as the game runs it (lifecycle, timers, tweens, the per-second work of whatever panels
// have landed, layout) plus drawing, for each tab of the tab bar. Baseline in the same run: a
// frame that only clears the surface. Percentiles as counters p50_us and p99_us.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/assets.hpp"
#include "engine/core/frame.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/app_info.hpp"
#include "engine/render/sdl_renderer.hpp"
#include "engine/save/save.hpp"
#include "engine/time/routine.hpp"
#include "engine/time/timers.hpp"
#include "engine/time/tween.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/ui_draw.hpp"
#include "engine/ui/widgets.hpp"
#include "game/app/game_setup.hpp"
#include "game/ui/ui_manager.hpp"

namespace {

namespace fs = std::filesystem;
namespace rd = engine::render;
namespace ui = engine::ui;
using Clock = std::chrono::steady_clock;

// The benchmark argument indexes this array, and the entry is also the tail of the scene object's
// name, "Toggle_" plus the tab. Adding or removing a tab means changing the DenseRange at the
// registration too.
const char* kTabs[] = {"首页", "殖民", "能源", "粮食", "仿生人", "矿石", "合成", "仓库"};

// Gives null when no font is found, and otherwise whatever CreateOffscreen returns, so callers
// must test the pointer. The error text is dropped.
std::unique_ptr<rd::SdlRenderer> MakeRenderer() {
    std::string error;
    auto font = rd::SdlRenderer::DefaultFont(fs::path(GI_ASSET_DIR) / "Fonts", &error);
    if (!font) return nullptr;
    return rd::SdlRenderer::CreateOffscreen({540, 960}, *font, &error);
}

// Sorts the caller's samples in place and picks by rank without interpolating. With 1000 samples
// p50 is index 500 and p99 index 990; with 10 samples p99 is index 9, simply the slowest frame.
void Percentiles(benchmark::State& state, std::vector<double>& us) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// Starts from an emptied data folder, so no earlier save alters what is measured. The folders,
// asset root and scene source are all set before LoadScene, whose result is returned.
bool OpenGame(const fs::path& data) {
    fs::remove_all(data);
    engine::SetDataFolder(data);
    engine::save::SetFolder(data);
    engine::assets::SetRoot(GI_ASSET_DIR);
    // A scene file that cannot be opened gives nullopt, while malformed JSON makes parse throw.
    engine::SetSceneSource([](std::string_view name) -> std::optional<nlohmann::ordered_json> {
        std::ifstream in(fs::path(GI_ASSET_DIR) / "Scenes" / (std::string(name) + ".json"));
        if (!in) return std::nullopt;
        return nlohmann::ordered_json::parse(in);
    });
    SetUpGame();
    bool ok = engine::LoadScene("Game");
    Mod_ui管理器::GetInstance().Refresh();
    return ok;
}

// Empties the global timers, tweens, routines and world, so the next tab's run does not inherit
// them. The error_code overload keeps a failed delete from throwing.
void Close(const fs::path& data) {
    engine::routines::Kit().Clear();
    engine::timers::Kit().Clear();
    engine::tweens::Kit().Clear();
    engine::ClearWorld();
    std::error_code ec;
    fs::remove_all(data, ec);
}

void BM_GameScreenFrame(benchmark::State& state) {
    auto r = MakeRenderer();
    if (!r) return state.SkipWithError("no CJK font or renderer");
    ui::SetTextMetrics(&r->Metrics());
    fs::path data = fs::temp_directory_path() / ("gi_scene_bench_" + std::to_string(::getpid()));
    if (!OpenGame(data)) return state.SkipWithError("the game scene does not load");
    const std::string tab = kTabs[state.range(0)];
    auto* toggle = engine::Find(std::string("Canvas/Bot/游戏首页/导航栏/Toggle_") + tab);
    engine::RunFrame(1.0 / 60);
    if (auto* t = toggle ? toggle->GetComponent<ui::Toggle>() : nullptr) t->SetIsOn(true);
    for (int i = 0; i < 30; ++i) engine::RunFrame(1.0 / 60);  // pages built, tweens settled
    std::vector<double> us;
    for (auto _ : state) {
        // Each frame is timed by hand because percentiles need single samples, not the library's
        // mean.
        auto t0 = Clock::now();
        // The step is fixed, so 60 iterations are one game second however fast they run. Work done
        // once a second falls in about 1.7% of frames, enough to show in p99.
        engine::RunFrame(1.0 / 60);
        ui::RunLayout();
        r->BeginFrame({5, 8, 16, 255});
        ui::DrawUi(*r);
        r->EndFrame();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    Percentiles(state, us);
    state.SetLabel(tab);
    // The metrics belong to r, which is destroyed on return, so the global pointer is cleared
    // first.
    ui::SetTextMetrics(nullptr);
    Close(data);
}
BENCHMARK(BM_GameScreenFrame)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

void BM_FrameClearOnly(benchmark::State& state) {
    auto r = MakeRenderer();
    if (!r) return state.SkipWithError("no CJK font or renderer");
    std::vector<double> us;
    for (auto _ : state) {
        auto t0 = Clock::now();
        r->BeginFrame({5, 8, 16, 255});
        r->EndFrame();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    Percentiles(state, us);
}
BENCHMARK(BM_FrameClearOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
