// The demo scene rendered offscreen and compared with a stored picture, with a small tolerance so
// that anti-aliasing noise passes and a moved, missing or recoloured widget does not.
// GI_UPDATE_REFERENCE=1 rewrites the stored picture instead.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/render/sdl_renderer.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/ui_draw.hpp"
#include "engine/ui/widgets.hpp"

namespace {

namespace fs = std::filesystem;
namespace rd = engine::render;
namespace ui = engine::ui;

// Builds the demo scene from JSON in an empty world, lays it out, draws one 540 x 960 frame
// offscreen and reads the pixels back. After that it either writes the frame out as the new
// reference or decodes the stored PNG with LoadRgba and compares the two buffers byte by byte. The
// world and the text metrics are shared engine state, so both are reset as soon as the pixels are
// copied, ahead of the checks that can end the test early.
const fs::path kReference = fs::path(GI_SOURCE_DIR) / "tests/unit/engine/reference/ui_demo.png";

// Returns tightly packed rows of R, G, B, A. On failure the result is empty and *w and *h stay
// untouched, so a caller that starts them at zero can tell from the size alone.
std::vector<std::uint8_t> LoadRgba(const fs::path& file, int* w, int* h) {
    SDL_Surface* raw = IMG_Load(file.string().c_str());
    if (!raw) return {};
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0);  // bytes R, G, B, A
    SDL_FreeSurface(raw);
    if (!s) return {};
    *w = s->w;
    *h = s->h;
    std::vector<std::uint8_t> out(static_cast<size_t>(s->w) * s->h * 4);
    // Copied row by row because a surface's pitch may be larger than width * 4; one block copy
    // would carry the padding along and shear the picture.
    for (int y = 0; y < s->h; ++y)
        std::memcpy(out.data() + static_cast<size_t>(y) * s->w * 4,
                    static_cast<std::uint8_t*>(s->pixels) + y * s->pitch, static_cast<size_t>(s->w) * 4);
    SDL_FreeSurface(s);
    return out;
}

}  // namespace

TEST(UiScreenshot, DemoSceneMatchesTheStoredPicture) {
    std::string error;
    auto font = rd::SdlRenderer::DefaultFont(fs::path(GI_ASSET_DIR) / "Fonts", &error);
    if (!font) GTEST_SKIP() << "no CJK font: " << error;
    auto r = rd::SdlRenderer::CreateOffscreen({540, 960}, *font, &error);
    ASSERT_TRUE(r) << error;

    engine::ClearWorld();
    ui::RegisterUiComponents();
    ui::SetTextMetrics(&r->Metrics());
    std::ifstream in(fs::path(GI_ASSET_DIR) / "Scenes/Demo.json");
    auto scene = nlohmann::ordered_json::parse(in);
    for (const auto& root : scene["children"]) ASSERT_TRUE(engine::InstantiateJson(root, nullptr, "Demo"));
    ui::RunLayout();
    ui::RunLayout();
    r->BeginFrame({5, 8, 16, 255});
    ui::DrawUi(*r);
    r->EndFrame();
    std::vector<std::uint8_t> got = r->ReadPixels();
    // The metrics belong to r, which dies with this test, so the global pointer must not outlive
    // it.
    ui::SetTextMetrics(nullptr);
    engine::ClearWorld();
    ASSERT_EQ(got.size(), 540u * 960u * 4u);

    if (const char* up = std::getenv("GI_UPDATE_REFERENCE"); up && *up == '1') {
        fs::create_directories(kReference.parent_path());
        ASSERT_EQ(r->SaveScreenshot(kReference), "");
        GTEST_SKIP() << "reference rewritten: " << kReference;
    }
    int w = 0, h = 0;
    std::vector<std::uint8_t> want = LoadRgba(kReference, &w, &h);
    ASSERT_EQ(w, 540) << "missing or unreadable " << kReference;
    ASSERT_EQ(h, 960);
    size_t differing = 0;
    double total = 0;
    // Steps by pixel and reads three channels; alpha is left out of both measures.
    for (size_t i = 0; i < got.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            int d = std::abs(int(got[i + c]) - int(want[i + c]));
            worst = std::max(worst, d);
            total += d;
        }
        if (worst > 48) ++differing;
    }
    const double pixels = 540.0 * 960.0;
    // 0.4 % of 518,400 pixels is 2073.6, so 2073 clearly different pixels pass and 2074 fail. The
    // mean below catches a slight tint over the whole picture, which never reaches 48 in one
    // channel.
    EXPECT_LT(differing / pixels, 0.004) << differing << " pixels differ clearly";
    EXPECT_LT(total / (pixels * 3), 2.0) << "mean channel difference";
}
