// Cost of a typical Chinese label: laying it out (fresh and from the layout cache), rasterising its
// glyphs into a cold atlas, and drawing it from a warm atlas into the offscreen software renderer;
// and a busy frame of 100 such labels. Baseline: decoding the label's UTF-8, the least any layout
// must do to read the text.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <memory>
#include <string>

#include "engine/render/glyph_atlas.hpp"
#include "engine/render/sdl_renderer.hpp"

using namespace engine::render;

namespace {

const char* kLabel = "太阳能电站 Lv10/20 <color=#7FE08A>+1.23万/s</color> 能源";
constexpr float kWidth = 600, kHeight = 60;

TextStyle LabelStyle() {
    TextStyle s;
    s.fontSize = 34;
    s.alignment = TextAnchor::MiddleLeft;
    return s;
}

// One offscreen 1080 x 1920 renderer for the whole run (the headless screenshot size).
SdlRenderer* Renderer() {
    static std::unique_ptr<SdlRenderer> r = [] {
        std::string error;
        auto font = SdlRenderer::DefaultFont({}, &error);
        std::unique_ptr<SdlRenderer> made;
        if (font) made = SdlRenderer::CreateOffscreen({1080, 1920}, *font, &error);
        if (!made) std::fprintf(stderr, "text_bench: %s\n", error.c_str());
        return made;
    }();
    return r.get();
}

void BM_Baseline_DecodeUtf8(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(DecodeUtf8(kLabel));
}
BENCHMARK(BM_Baseline_DecodeUtf8);

void BM_Layout_Uncached(benchmark::State& state) {
    SdlRenderer* r = Renderer();
    if (!r) return state.SkipWithError("no font");
    for (auto _ : state)
        benchmark::DoNotOptimize(LayoutText(kLabel, LabelStyle(), kWidth, kHeight, r->Metrics()));
}
BENCHMARK(BM_Layout_Uncached);

void BM_Layout_Cached(benchmark::State& state) {
    SdlRenderer* r = Renderer();
    if (!r) return state.SkipWithError("no font");
    TextLayoutCache cache;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.Get(kLabel, LabelStyle(), kWidth, kHeight, r->Metrics()));
}
BENCHMARK(BM_Layout_Cached);

// Layout and drawing with a new atlas each time: every glyph is rasterised by SDL_ttf.
void BM_LayoutAndDraw_ColdAtlas(benchmark::State& state) {
    std::string error;
    auto font = SdlRenderer::DefaultFont({}, &error);
    if (!font) return state.SkipWithError(error.c_str());
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1080, 200, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    for (auto _ : state) {
        GlyphAtlas atlas(sdl, *font);
        TextLayout l = LayoutText(kLabel, LabelStyle(), kWidth, kHeight, atlas);
        for (const auto& g : l.glyphs) benchmark::DoNotOptimize(atlas.Get(g.codepoint, g.size, g.bold));
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
}
BENCHMARK(BM_LayoutAndDraw_ColdAtlas)->Unit(benchmark::kMicrosecond);

void BM_Draw_WarmAtlas(benchmark::State& state) {
    SdlRenderer* r = Renderer();
    if (!r) return state.SkipWithError("no font");
    TextLayout l = LayoutText(kLabel, LabelStyle(), kWidth, kHeight, r->Metrics());
    r->BeginFrame({0, 0, 0, 255});
    for (auto _ : state) {
        r->DrawText(l, {40, 40}, {234, 240, 255, 255});
        r->EndFrame();  // flushes the software renderer's queue: the pixels are really written
    }
}
BENCHMARK(BM_Draw_WarmAtlas)->Unit(benchmark::kMicrosecond);

// A busy screen: the background gradient and 100 labels on cards, layouts from the cache.
void BM_Frame_100Labels(benchmark::State& state) {
    SdlRenderer* r = Renderer();
    if (!r) return state.SkipWithError("no font");
    TextLayoutCache cache;
    for (auto _ : state) {
        r->BeginFrame({11, 16, 32, 255});
        r->FillGradient({0, 0, 1080, 1920}, {11, 16, 32, 255}, {18, 26, 51, 255},
                        GradientDirection::Vertical);
        for (int i = 0; i < 100; ++i) {
            float x = 32 + (i % 2) * 520.f, y = 32 + (i / 2) * 37.f;
            if (i % 10 == 0) r->FillRoundedRect({x, y, 500, 360}, 16, {24, 33, 61, 255});
            auto l = cache.Get(kLabel, LabelStyle(), 480, 36, r->Metrics());
            r->DrawText(*l, {x + 10, y}, {234, 240, 255, 255});
        }
        r->EndFrame();
    }
}
BENCHMARK(BM_Frame_100Labels)->Unit(benchmark::kMillisecond);

}  // namespace
