// UI frame cost in the offscreen software renderer: a screen of 100 visible texts on cards (a few
// of them changing every frame, as counters do), laid out and drawn, against a baseline frame
// that only clears and keeps the surface; and start-up to the first drawn frame of the demo
// scene. Frame percentiles are reported as counters (p50_us, p99_us), peak memory as peak_rss_mb.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/core/rect_transform.hpp"
#include "engine/core/scene.hpp"
#include "engine/render/null_renderer.hpp"
#include "engine/render/sdl_renderer.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/ui_draw.hpp"
#include "engine/ui/widgets.hpp"

namespace {

namespace fs = std::filesystem;
namespace rd = engine::render;
namespace ui = engine::ui;
using Clock = std::chrono::steady_clock;

std::unique_ptr<rd::SdlRenderer> MakeRenderer(rd::SizeI size) {
    std::string error;
    auto font = rd::SdlRenderer::DefaultFont(fs::path(GI_ASSET_DIR) / "Fonts", &error);
    if (!font) return nullptr;
    return rd::SdlRenderer::CreateOffscreen(size, *font, &error);
}

double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

void Percentiles(benchmark::State& state, std::vector<double>& us) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    state.counters["peak_rss_mb"] = PeakRssMb();
}

// 25 cards of four texts each: a title, a level, a rate that changes every frame, a state.
std::vector<ui::Text*> BuildTextScreen() {
    engine::ClearWorld();
    ui::RegisterUiComponents();
    engine::GameObject* canvas = engine::GameObject::Create("Canvas");
    canvas->AddComponent<ui::Canvas>();
    auto* bg = canvas->AddComponent<ui::Image>();
    bg->color = ui::theme::backgroundTop;
    bg->gradientBottom = ui::theme::backgroundBottom;
    std::vector<ui::Text*> changing;
    for (int i = 0; i < 25; ++i) {
        engine::GameObject* card = engine::GameObject::Create("卡片" + std::to_string(i), canvas);
        auto* rt = ui::RectOf(card);
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 1};
        rt->anchoredPosition = {32.f + (i % 2) * 516, -32.f - (i / 2) * 144};
        rt->sizeDelta = {500, 128};
        auto* img = card->AddComponent<ui::Image>();
        img->color = ui::theme::card;
        img->radius = 16;
        const char* texts[] = {"能源工厂", "Lv128", "+1.25万/s", "工作中"};
        for (int k = 0; k < 4; ++k) {
            engine::GameObject* t = engine::GameObject::Create("Text" + std::to_string(k), card);
            auto* trt = ui::RectOf(t);
            trt->anchorMin = trt->anchorMax = trt->pivot = {0, 1};
            trt->anchoredPosition = {16.f + (k % 2) * 240, -12.f - (k / 2) * 56};
            trt->sizeDelta = {228, 52};
            auto* text = t->AddComponent<ui::Text>();
            text->SetText(texts[k]);
            text->fontSize = k == 0 ? 34 : 28;
            text->color = k == 2 ? ui::theme::gain : ui::theme::text;
            if (k == 2) changing.push_back(text);
        }
    }
    return changing;
}

void BM_Frame100Texts(benchmark::State& state) {
    auto r = MakeRenderer({540, 960});
    if (!r) return state.SkipWithError("no CJK font or renderer");
    ui::SetTextMetrics(&r->Metrics());
    std::vector<ui::Text*> changing = BuildTextScreen();
    std::vector<double> us;
    long frame = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // Three counters tick per frame; the rest hit the layout cache.
        for (int k = 0; k < 3; ++k)
            changing[(frame + k) % changing.size()]->SetText("+" + std::to_string(frame % 1000) + "万/s");
        ++frame;
        ui::RunLayout();
        r->BeginFrame({5, 8, 16, 255});
        ui::DrawUi(*r);
        r->EndFrame();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    Percentiles(state, us);
    ui::SetTextMetrics(nullptr);
    engine::ClearWorld();
}
BENCHMARK(BM_Frame100Texts)->Unit(benchmark::kMicrosecond);

// The toolkit's own share of that frame: the same screen into the recording null renderer.
void BM_Frame100TextsNoPixels(benchmark::State& state) {
    rd::NullRenderer r({540, 960});
    ui::SetTextMetrics(&r.Metrics());
    std::vector<ui::Text*> changing = BuildTextScreen();
    std::vector<double> us;
    long frame = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int k = 0; k < 3; ++k)
            changing[(frame + k) % changing.size()]->SetText("+" + std::to_string(frame % 1000) + "万/s");
        ++frame;
        ui::RunLayout();
        r.BeginFrame({5, 8, 16, 255});
        ui::DrawUi(r);
        r.EndFrame();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    Percentiles(state, us);
    ui::SetTextMetrics(nullptr);
    engine::ClearWorld();
}
BENCHMARK(BM_Frame100TextsNoPixels)->Unit(benchmark::kMicrosecond);

// Baseline in the same run: a frame that only clears the surface.
void BM_FrameClearOnly(benchmark::State& state) {
    auto r = MakeRenderer({540, 960});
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

// An unchanged screen in the window loop costs only its fingerprint.
void BM_IdleFingerprint(benchmark::State& state) {
    auto r = MakeRenderer({540, 960});
    if (!r) return state.SkipWithError("no CJK font or renderer");
    ui::SetTextMetrics(&r->Metrics());
    BuildTextScreen();
    ui::RunLayout();
    for (auto _ : state) benchmark::DoNotOptimize(ui::DrawSignature(*r));
    ui::SetTextMetrics(nullptr);
    engine::ClearWorld();
}
BENCHMARK(BM_IdleFingerprint)->Unit(benchmark::kMicrosecond);

// Renderer and font up, the demo scene built, laid out and drawn once.
void BM_StartupToFirstFrame(benchmark::State& state) {
    std::ifstream in(fs::path(GI_ASSET_DIR) / "Scenes/Demo.json");
    auto scene = nlohmann::ordered_json::parse(in);
    for (auto _ : state) {
        auto r = MakeRenderer({540, 960});
        if (!r) return state.SkipWithError("no CJK font or renderer");
        ui::SetTextMetrics(&r->Metrics());
        engine::ClearWorld();
        ui::RegisterUiComponents();
        for (const auto& root : scene["children"]) engine::InstantiateJson(root, nullptr, "Demo");
        ui::RunLayout();
        r->BeginFrame({5, 8, 16, 255});
        ui::DrawUi(*r);
        r->EndFrame();
        ui::SetTextMetrics(nullptr);
        engine::ClearWorld();
        ui::TextCache().Clear();  // every start lays its texts out afresh
    }
    state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
