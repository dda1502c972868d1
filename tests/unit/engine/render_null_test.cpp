// The recording null renderer: nested clips, frames, textures and drawn text.
#include <gtest/gtest.h>

#include "engine/render/null_renderer.hpp"

using namespace engine::render;

// Draws into a renderer that lists commands instead of painting, then reads back their clips,
// bounds and text. The clip in force is the intersection of those pushed, and BeginFrame empties
// both the clip stack and the list. Texture id 0 means failure, and drawing a destroyed texture
// records nothing.
TEST(NullRendererTest, ClipsNestByIntersectionAndExtraPopsAreHarmless) {
    NullRenderer r({200, 100});
    r.BeginFrame({});
    r.PushClip({10, 10, 100, 50});
    r.PushClip({50, 0, 100, 30});
    r.FillRect({0, 0, 5, 5}, {});
    // x runs from max(10, 50) to min(110, 150) and y from max(10, 0) to min(60, 30), which leaves
    // 60 by 20 at (50, 10).
    EXPECT_EQ(r.commands().back().clip, (RectF{50, 10, 60, 20}));
    r.PopClip();
    r.PopClip();
    r.PopClip();
    EXPECT_EQ(r.clipDepth(), 0u);
    EXPECT_EQ(r.CurrentClip(), (RectF{0, 0, 200, 100}));
    r.PushClip({10, 10, 1, 1});
    r.BeginFrame({});  // a new frame starts unclipped and empty
    EXPECT_EQ(r.clipDepth(), 0u);
    EXPECT_TRUE(r.commands().empty());
}

TEST(NullRendererTest, RecordsTextWithItsBoundsAndSkipsUnknownTextures) {
    NullRenderer r;
    TextStyle s;
    s.fontSize = 10;
    TextLayout l = LayoutText("能源\nab", s, 100, 100, r.Metrics());
    r.BeginFrame({});
    r.DrawText(l, {5, 7}, engine::ui::Hex(0xEAF0FF));
    ASSERT_EQ(r.commands().size(), 1u);
    EXPECT_EQ(r.commands()[0].text, "能源\nab");
    // The wider line is two CJK glyphs of 10 each, hence 20; the two lines together are 25 high.
    EXPECT_EQ(r.commands()[0].rect, (RectF{5, 7, 20, 25}));

    std::uint8_t px[16] = {};
    TextureId t = r.CreateTexture(2, 2, px);
    EXPECT_EQ(r.TextureSize(t).w, 2);
    EXPECT_EQ(r.CreateTexture(0, 2, px), 0u);
    r.DrawTexture(t, {0, 0, 4, 4}, {}, {});
    r.DestroyTexture(t);
    r.DrawTexture(t, {0, 0, 4, 4}, {}, {});
    // The text and the first texture draw; the draw after DestroyTexture added nothing.
    EXPECT_EQ(r.commands().size(), 2u);
    EXPECT_EQ(r.LoadTexture("/no/such/file.png"), 0u);
    EXPECT_FALSE(r.SaveScreenshot("/tmp/x.png").empty());
}
