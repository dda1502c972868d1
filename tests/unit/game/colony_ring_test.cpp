// The progress ring drawn in layers: it looks like the one-piece reference picture at every fill,
// and a new fill amount (every press of 点击殖民 moves it) makes no new texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine/render/null_renderer.hpp"
#include "engine/render/sdl_renderer.hpp"
#include "game/features/colony_look.hpp"

namespace rd = engine::render;
using engine::ui::Colour;
using engine::ui::Hex;

namespace {

constexpr int kSide = 200;
const Colour kTrack = Hex(0x26324D), kFill = Hex(0x40C0FF), kBack = Hex(0x0B1020);

进度环画法 Look(float amount) {
    进度环画法 look;
    look.side = kSide;
    look.粗细 = 16;
    look.进度 = amount;
    look.轨道 = kTrack;
    look.填充 = kFill;
    return look;
}

}  // namespace

TEST(ColonyRing, LayersLookLikeTheOnePiecePicture) {
    std::string error;
    auto font = rd::SdlRenderer::DefaultFont({}, &error);
    if (!font) GTEST_SKIP() << error;
    auto r = rd::SdlRenderer::CreateOffscreen({kSide, kSide}, *font, &error);
    ASSERT_TRUE(r) << error;
    const rd::RectF dst{0, 0, kSide, kSide};
    for (float amount : {0.004f, 0.03f, 0.3f, 0.62f, 0.97f, 1.f}) {
        像素 ref = Fun_进度环像素(kSide, 16, amount, kTrack, kFill);
        rd::TextureId whole = r->CreateTexture(kSide, kSide, ref.data());
        r->BeginFrame(kBack);
        r->DrawTexture(whole, dst, {}, Colour{255, 255, 255, 255});
        r->EndFrame();
        const auto want = r->ReadPixels();
        r->DestroyTexture(whole);
        r->BeginFrame(kBack);
        Fun_画进度环(*r, dst, Look(amount));
        r->EndFrame();
        const auto got = r->ReadPixels();
        ASSERT_EQ(got.size(), want.size());
        // Arcs and small pictures compose a little differently from one picture at the edges' last
        // pixel (the software renderer shades its edge triangles coarsely), so the two are compared
        // as blocks of 4 × 4 pixels: a missing round end or spark, a reversed gradient or a ring
        // filling the wrong way differs by 66 or more, the layered ring by 35 at most.
        constexpr int kBlock = 4;
        int worst = 0, wx = 0, wy = 0;
        for (int by = 0; by < kSide; by += kBlock)
            for (int bx = 0; bx < kSide; bx += kBlock)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int y = by; y < by + kBlock; ++y)
                        for (int x = bx; x < bx + kBlock; ++x) {
                            const std::size_t i = (std::size_t(y) * kSide + x) * 4 + c;
                            sum += int(got[i]) - int(want[i]);
                        }
                    const int d = std::abs(sum) / (kBlock * kBlock);
                    if (d > worst) worst = d, wx = bx, wy = by;
                }
        EXPECT_LE(worst, 45) << "fill " << amount << ": block at " << wx << "," << wy;
    }
}

TEST(ColonyRing, NewFillAmountsMakeNoNewPicture) {
    rd::NullRenderer r({kSide, kSide});
    const rd::RectF dst{0, 0, kSide, kSide};
    r.BeginFrame(kBack);
    Fun_画进度环(r, dst, Look(0.5f));
    const auto made = r.TexturesCreated();
    EXPECT_GT(made, 0u);
    for (int step = 0; step <= 2048; step += 7) {
        r.BeginFrame(kBack);
        Fun_画进度环(r, dst, Look(step / 2048.f));
    }
    r.BeginFrame(kBack);
    Fun_画进度环(r, dst, Look(1));
    EXPECT_EQ(r.TexturesCreated(), made) << "a fill amount made a picture of its own";
    // A fading ring (a celebration's shock ring) draws the same pictures, fainter.
    进度环画法 faded = Look(0.4f);
    faded.不透明度 = 0.3f;
    r.BeginFrame(kBack);
    Fun_画进度环(r, dst, faded);
    EXPECT_EQ(r.TexturesCreated(), made);
}
