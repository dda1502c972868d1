// The SDL backend drawing into an offscreen software surface: shapes land where asked, clips hold,
// Chinese text leaves ink inside its box only, and screenshots are real PNG files.
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <filesystem>

#include "engine/render/sdl_renderer.hpp"

using namespace engine::render;
using engine::ui::Hex;

namespace {

// Draws small scenes with SdlRenderer and compares the pixels read back with exact colours. The
// fixture gives each of its tests a fresh 200 × 120 offscreen renderer, or skips the test when no
// font is found. Those tests draw between BeginFrame and EndFrame and read the pixels afterwards,
// while the window test reads before EndFrame. The font tests check how a face is found and
// refused, and the last tests compare noted draw calls to find the part of a picture that must be
// redrawn.
class SdlRender : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        auto font = SdlRenderer::DefaultFont({}, &error);
        // A machine without a usable font is not a failure. Skipping here also keeps the test body
        // from running with `r` still null.
        if (!font) GTEST_SKIP() << error;
        r = SdlRenderer::CreateOffscreen({200, 120}, *font, &error);
        ASSERT_TRUE(r) << error;
    }
    // The 200 is the surface width from SetUp and must change with it. Four bytes make a pixel, so
    // (15, 15) starts at byte (15 * 200 + 15) * 4 = 12060. Nothing checks the range of x and y.
    Colour At(const std::vector<std::uint8_t>& px, int x, int y) {
        const std::uint8_t* p = &px[(std::size_t(y) * 200 + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    std::unique_ptr<SdlRenderer> r;
};

const Colour kBack = Hex(0x0B1020);

}  // namespace

TEST_F(SdlRender, ShapesFillTheirAreaAndClipsCutThem) {
    r->BeginFrame(kBack);
    r->FillRect({10, 10, 20, 20}, Hex(0xFF0000));
    r->PushClip({50, 0, 10, 120});
    r->FillRect({40, 10, 40, 20}, Hex(0x00FF00));  // only x 50..59 survives
    r->PushClip({0, 0, 10, 10});                   // disjoint: nothing draws
    r->FillRect({0, 0, 200, 120}, Hex(0xFFFFFF));
    // Both clips must go before the round shapes are drawn: these lie outside x 50..59, so a clip
    // left on the stack would swallow them.
    r->PopClip();
    r->PopClip();
    r->FillRoundedRect({100, 10, 60, 40}, 16, Hex(0x2F7BF5));
    r->FillCircle({30, 90}, 20, Hex(0xE53C3C));
    r->EndFrame();
    auto px = r->ReadPixels();
    ASSERT_EQ(px.size(), 200u * 120 * 4);
    struct Probe {
        int x, y;
        std::uint32_t rgb;
    } probes[] = {
        {15, 15, 0xFF0000},  {9, 9, 0x0B1020},                         // rect and just outside
        {55, 20, 0x00FF00},  {45, 20, 0x0B1020},  {65, 20, 0x0B1020},  // clipped rect
        {2, 2, 0x0B1020},                                              // the disjoint clip drew nothing
        {130, 30, 0x2F7BF5}, {101, 11, 0x0B1020},                      // rounded: centre filled, corner cut
        {130, 10, 0x2F7BF5}, {100, 30, 0x2F7BF5},                      // edge midpoints filled
        {30, 90, 0xE53C3C},  {12, 72, 0x0B1020},                       // circle centre, outside its corner
    };
    // The corner probes follow from distances. Pixel (101, 11) is about 20.5 from the corner's
    // centre (116, 26), beyond the radius of 16, and (12, 72) is about 25 from the circle's
    // centre, beyond 20.
    for (const auto& p : probes) EXPECT_EQ(At(px, p.x, p.y), Hex(p.rgb)) << p.x << "," << p.y;
}

TEST_F(SdlRender, ChineseTextInksInsideItsBoxInTheRequestedColour) {
    TextStyle s;
    s.fontSize = 28;
    s.alignment = TextAnchor::MiddleCenter;
    auto layout = LayoutText("能源不足", s, 160, 50, r->Metrics());
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_NEAR(layout.width, 4 * 28, 4);  // CJK glyphs are one em wide
    r->BeginFrame(kBack);
    r->DrawText(layout, {20, 30}, Hex(0xEAF0FF));
    r->EndFrame();
    auto px = r->ReadPixels();
    // `strong` counts a subset of `inked`: glyph edges are blended with the background, so they
    // count as ink without matching the text colour.
    int inked = 0, strong = 0, outside = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            if (At(px, x, y) == kBack) continue;
            // The layout box of 160 × 50 moved to (20, 30) covers x 20..179 and y 30..79; the
            // upper bounds are exclusive.
            bool inBox = x >= 20 && x < 180 && y >= 30 && y < 80;
            (inBox ? inked : outside)++;
            if (At(px, x, y) == Hex(0xEAF0FF)) ++strong;
        }
    EXPECT_GT(inked, 300);
    EXPECT_GT(strong, 50);  // fully covered pixels take the exact colour: glyphs are not blurred
    EXPECT_EQ(outside, 0);
    EXPECT_GT(r->atlas().glyphCount(), 3u);

    // Coloured rich text keeps its own colour.
    r->BeginFrame(kBack);
    // White is passed as the text colour while the tag asks for red, so a single pure white pixel
    // would mean the tag lost.
    r->DrawText(LayoutText("<color=#FF0000>红红红</color>", s, 160, 50, r->Metrics()), {20, 30},
                Hex(0xFFFFFF));
    r->EndFrame();
    px = r->ReadPixels();
    int red = 0, white = 0;
    for (int y = 30; y < 80; ++y)
        for (int x = 20; x < 180; ++x) {
            red += At(px, x, y) == Hex(0xFF0000);
            white += At(px, x, y) == Hex(0xFFFFFF);
        }
    EXPECT_GT(red, 50);
    EXPECT_EQ(white, 0);
}

TEST_F(SdlRender, ScreenshotsArePngFilesOfTheFrameAndBadPathsReportAnError) {
    r->BeginFrame(Hex(0x123456));
    r->FillRect({0, 0, 10, 10}, Hex(0xFFFFFF));
    r->EndFrame();
    auto file = std::filesystem::temp_directory_path() / "gi_render_shot.png";
    // SaveScreenshot returns the error text, and an empty string means success. Loading the file
    // again proves that it decodes and has the size of the frame.
    ASSERT_EQ(r->SaveScreenshot(file), "");
    SDL_Surface* back = IMG_Load(file.c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->w, 200);
    EXPECT_EQ(back->h, 120);
    SDL_FreeSurface(back);
    std::filesystem::remove(file);
    EXPECT_NE(r->SaveScreenshot("/no/such/folder/shot.png"), "");
}

TEST_F(SdlRender, TexturesDrawTintedAndUnknownOnesAreIgnored) {
    // All 64 bytes are 255, opaque white, so multiplying by the tint gives exactly the tint
    // colour.
    std::vector<std::uint8_t> white(4 * 4 * 4, 255);
    TextureId t = r->CreateTexture(4, 4, white.data());
    ASSERT_NE(t, 0u);
    EXPECT_EQ(r->TextureSize(t).w, 4);
    r->BeginFrame(kBack);
    r->DrawTexture(t, {0, 0, 8, 8}, {}, Hex(0x00FF00));
    r->DrawTexture(999, {20, 20, 8, 8}, {}, Hex(0xFF0000));
    r->EndFrame();
    auto px = r->ReadPixels();
    EXPECT_EQ(At(px, 4, 4), Hex(0x00FF00));
    EXPECT_EQ(At(px, 24, 24), kBack);
    // A destroyed texture reports width 0, and id 0 is what a failed load returns, which is why
    // the created id was checked against 0.
    r->DestroyTexture(t);
    EXPECT_EQ(r->TextureSize(t).w, 0);
    EXPECT_EQ(r->LoadTexture("/no/such.png"), 0u);
}

TEST(FontDiscovery, PrefersEarlierCandidatesAndExplainsWhenNoneExists) {
    std::string error;
    std::vector<FontChoice> none = {{{"/no/a.ttc", 2, "a"}, std::nullopt},
                                    {{"/no/b.ttf", 0, "b"}, std::nullopt}};
    EXPECT_FALSE(FindCjkFont(none, &error));
    EXPECT_NE(error.find("/no/a.ttc"), std::string::npos);
    EXPECT_NE(error.find("fonts-noto-cjk"), std::string::npos);

    auto dir = std::filesystem::temp_directory_path() / "gi_font_dir";
    std::filesystem::create_directories(dir);
    std::filesystem::path fake = dir / "Shipped.ttf";
    {
        std::FILE* f = std::fopen(fake.c_str(), "w");
        std::fclose(f);
    }
    auto list = FontCandidates(dir);
    // FindCjkFont goes by whether the file exists: the shipped file is empty here and is still
    // chosen. Rejecting a file by its content is left to DefaultFont, tested further down.
    auto found = FindCjkFont(list);
    ASSERT_TRUE(found);
    // GI_FONT in the environment can change which font is picked, so the order is checked only
    // when it is unset.
    if (!std::getenv("GI_FONT")) {
        EXPECT_EQ(found->regular.file, fake);  // shipped beats system
    }
    // A missing bold file costs only the bold face; the choice itself is still returned with its
    // regular one.
    std::vector<FontChoice> boldGone = {{{fake, 0, "x"}, FontFace{"/no/bold.ttc", 0, "b"}}};
    EXPECT_FALSE(FindCjkFont(boldGone)->bold);
    std::filesystem::remove_all(dir);

    // A shipped file that is no font is passed over for the system font.
    std::filesystem::create_directories(dir);
    {
        std::FILE* f = std::fopen(fake.c_str(), "w");
        std::fputs("not a font", f);
        std::fclose(f);
    }
    auto usable = SdlRenderer::DefaultFont(dir, &error);
    // With the fake file passed over, a machine without a system font gets no result at all, which
    // is also acceptable here.
    if (usable && !std::getenv("GI_FONT")) {
        EXPECT_NE(usable->regular.file, fake);
    }
    std::filesystem::remove_all(dir);

    // A file that is no font is refused when the renderer opens it, not at draw time.
    std::string why;
    EXPECT_FALSE(SdlRenderer::CreateOffscreen({10, 10}, FontChoice{{"/etc/hostname", 0, "x"}, {}}, &why));
    EXPECT_NE(why, "");
}

TEST_F(SdlRender, AFullAtlasStartsOverAndKeepsDrawing) {
    // Glyphs at the largest size fill a page with a handful each.
    TextStyle s;
    s.fontSize = GlyphAtlas::kMaxSize;
    std::string many =
        "天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨露结为霜金生丽水玉出昆冈剑号"
        "巨阙珠称夜光果珍李柰菜重芥姜海咸河淡鳞潜羽翔";
    // No character in the text repeats, so each one asks for a new glyph. Ending with fewer glyphs
    // than characters means that earlier ones were dropped, and the page limit must hold
    // throughout.
    for (char32_t cp : DecodeUtf8(many)) r->atlas().Get(cp, GlyphAtlas::kMaxSize, false);
    EXPECT_LE(r->atlas().pageCount(), GlyphAtlas::kMaxPages);
    EXPECT_LT(r->atlas().glyphCount(), DecodeUtf8(many).size());  // it did start over
    r->BeginFrame(kBack);
    r->DrawText(LayoutText("天", s, 0, 0, r->Metrics()), {0, -200}, Hex(0xFFFFFF));
    r->EndFrame();
    auto px = r->ReadPixels();
    int inked = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) inked += !(At(px, x, y) == kBack);
    EXPECT_GT(inked, 100);
}

TEST_F(SdlRender, GradientsStrokesAndFansCoverTheRightPixels) {
    r->BeginFrame(kBack);
    // A length of 101 gives an exact middle: row 50 of 0..100 is halfway, so C8 becomes 64 and 64
    // becomes 32 (hex). The horizontal one has its middle at x = 60 + 50 = 110, where 127.5 rounds
    // up to 0x80.
    r->FillGradient({0, 0, 50, 101}, Hex(0x000000), Hex(0xC80064), GradientDirection::Vertical);
    r->FillGradient({60, 0, 101, 10}, Hex(0xFFFFFF), Hex(0x000000), GradientDirection::Horizontal);
    // The stroke lies inside the rectangle: its last row, 59, and last column, 119, are painted.
    r->StrokeRoundedRect({60, 20, 60, 40}, 10, 2, Hex(0x2B3A66));
    // The first point is the hub, and each neighbouring pair of the others makes a triangle with
    // it: here one above and one below y = 90, both to the right of x = 150.
    r->FillFan({{150, 90}, {150, 70}, {170, 90}, {150, 110}}, Hex(0xE5942A));  // a half diamond, right side
    r->EndFrame();
    auto px = r->ReadPixels();
    struct Probe {
        int x, y;
        std::uint32_t rgb;
    } probes[] = {
        {10, 0, 0x000000},   {10, 100, 0xC80064}, {10, 50, 0x640032},  // vertical ends and middle
        {60, 5, 0xFFFFFF},   {160, 5, 0x000000},  {110, 5, 0x808080},  // horizontal
        {90, 20, 0x2B3A66},  {90, 59, 0x2B3A66},  {60, 40, 0x2B3A66}, {119, 40, 0x2B3A66},  // edges
        {90, 40, 0x0B1020},  {60, 20, 0x0B1020},   // inside and cut corner
        {155, 90, 0xE5942A}, {145, 90, 0x0B1020},  // fan right of its spine only
    };
    for (const auto& p : probes) EXPECT_EQ(At(px, p.x, p.y), Hex(p.rgb)) << p.x << "," << p.y;
}

TEST_F(SdlRender, ManyAnimatedRadiiKeepDrawing) {
    // A popup scaling in draws its corners at a new radius every frame.
    for (int i = 1; i <= 400; ++i) {
        r->BeginFrame(kBack);
        r->FillRoundedRect({0, 0, 200, 120}, float(i % 60), Hex(0x2F7BF5));
        r->StrokeRoundedRect({0, 0, 200, 120}, float(i % 60), float(1 + i % 5), Hex(0xFFFFFF));
        r->FillCircle({100, 60}, float(10 + i % 50), Hex(0xE53C3C));
        r->EndFrame();
    }
    // The last frame has i = 400: corner radius 40, stroke width 1 and circle radius 10. The
    // centre is therefore red, and (100, 110), 50 px below it, shows the fill between circle and
    // stroke.
    auto px = r->ReadPixels();
    EXPECT_EQ(At(px, 100, 60), Hex(0xE53C3C));
    EXPECT_EQ(At(px, 100, 110), Hex(0x2F7BF5));
}

// A window dragged smaller than the readable minimum stops there (240 × 400 would draw the
// smallest text 5 px high).
TEST(SdlWindow, CannotBeMadeSmallerThanTheReadableMinimum) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // The null check comes first because building a std::string from a null pointer is undefined.
    // The dummy driver needs no display, and no window manager can alter the sizes.
    if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy";
    std::string error;
    auto font = SdlRenderer::DefaultFont({}, &error);
    if (!font) GTEST_SKIP() << error;
    WindowOptions options;
    auto w = SdlRenderer::CreateWindow(options, *font, &error);
    ASSERT_TRUE(w) << error;
    for (SizeI asked : {SizeI{240, 400}, SizeI{320, 560}, SizeI{390, 300}}) {
        SDL_SetWindowSize(w->window(), asked.w, asked.h);
        int ww = 0, wh = 0;
        // SDL raises a requested size to the window's minimum, so the size it settled on is read
        // back.
        SDL_GetWindowSize(w->window(), &ww, &wh);
        EXPECT_GE(ww, options.minimum.w) << asked.w << "x" << asked.h;
        EXPECT_GE(wh, options.minimum.h) << asked.w << "x" << asked.h;
    }
}

TEST(SdlWindow, OpensOnTheDummyDisplayDrawsAndFitsTheReferenceShape) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy";
    std::string error;
    auto font = SdlRenderer::DefaultFont({}, &error);
    if (!font) GTEST_SKIP() << error;
    WindowOptions options;
    options.reference = {90, 160};
    auto w = SdlRenderer::CreateWindow(options, *font, &error);
    ASSERT_TRUE(w) << error;
    EXPECT_FALSE(w->offscreen());
    SizeI size = w->OutputSize();
    // The width divides on the next line, so zero has to stop the test here.
    ASSERT_GT(size.w, 0);
    EXPECT_NEAR(double(size.h) / size.w, 160.0 / 90, 0.05);  // portrait, as the canvas
    w->BeginFrame(Hex(0x102030));
    w->FillRect({0, 0, 4, 4}, Hex(0xFF0000));
    auto px = w->ReadPixels();  // a window's frame is read before it is presented
    w->EndFrame();
    ASSERT_EQ(px.size(), std::size_t(size.w) * size.h * 4);
    EXPECT_EQ((Colour{px[0], px[1], px[2], px[3]}), Hex(0xFF0000));
    // The last four bytes are the bottom right pixel, far from the 4 × 4 red square at the top
    // left, so it must show the background.
    const std::uint8_t* last = &px[px.size() - 4];
    EXPECT_EQ((Colour{last[0], last[1], last[2], last[3]}), Hex(0x102030));
}

namespace {

// A picture with a bit of everything; `variant` changes a text and an arc on the right.
void Scene(SdlRenderer& r, int variant) {
    TextStyle s;
    s.fontSize = 18;
    s.alignment = TextAnchor::MiddleLeft;
    r.FillGradient({0, 0, 200, 120}, Hex(0x0B1020), Hex(0x1A2448), GradientDirection::Vertical);
    r.FillRoundedRect({8, 8, 90, 40}, 10, Hex(0xE5942A));
    r.StrokeRoundedRect({104, 8, 88, 40}, 8, 2, Hex(0x2B3A66));
    r.PushClip({104, 8, 88, 40});
    r.DrawText(LayoutText(variant ? "能源 2.5万" : "能源 150", s, 80, 40, r.Metrics()), {110, 8},
               Hex(0xEAF0FF));
    r.PopClip();
    r.StrokeArc({175, 80}, 14, 4, 0, variant ? 0.7f : 0.4f, Hex(0x2F7BF5), Hex(0x2FD28C));
    r.FillCircle({30, 85}, 14, Hex(0xE53C3C).WithAlpha(0.6f));
    // The fan overlaps the arc and is drawn after it. A redraw of the changed area must therefore
    // replay the unchanged calls too, or the new arc would lie on top.
    r.FillFan({{150, 100}, {150, 70}, {180, 100}, {150, 118}}, Hex(0x2FD28C));
    r.DrawText(LayoutText("星际基地", s, 90, 30, r.Metrics()), {60, 70}, Hex(0xFFFFFF));
}

// Collects the draw calls of one Scene as a list that ChangedArea can compare with another.
std::vector<NotedDraw> Noted(SdlRenderer& r, int variant) {
    r.BeginNoting();
    Scene(r, variant);
    return r.EndNoting();
}

}  // namespace

TEST_F(SdlRender, RedrawingOnlyTheChangedAreaGivesTheWholeRedrawsPicture) {
    // BeginFrameIn repaints one area only, so the rest of the surface must still hold the previous
    // frame.
    ASSERT_TRUE(r->KeepsPicture());
    r->BeginFrame(kBack);
    Scene(*r, 0);
    r->EndFrame();
    const auto before = Noted(*r, 0);
    ASSERT_FALSE(before.empty());
    EXPECT_FALSE(ChangedArea(before, Noted(*r, 0), {200, 120})) << "the same calls change nothing";

    const auto area = ChangedArea(before, Noted(*r, 1), {200, 120});
    ASSERT_TRUE(area);
    EXPECT_LT(area->w * area->h, 200 * 120 * 0.8f) << "the unchanged parts stay out of the area";
    // Variant 0 must be the picture on the surface at this point, since `area` was worked out as
    // the step from it to variant 1. The whole scene is replayed, but only this area may change.
    r->BeginFrameIn(kBack, *area);
    Scene(*r, 1);
    r->EndFrame();
    const auto partial = r->ReadPixels();

    // The full redraw is the reference. `partial` was copied out first because this frame
    // overwrites the surface.
    r->BeginFrame(kBack);
    Scene(*r, 1);
    r->EndFrame();
    EXPECT_TRUE(partial == r->ReadPixels()) << "pixels differ from the whole redraw";
    // Noting draws nothing: the picture stays the last frame's.
    Noted(*r, 0);
    EXPECT_TRUE(partial == r->ReadPixels());
}

// Calls shared at the start and end of both lists are set aside; the result encloses the boxes of
// the remaining old and new calls, widened to whole pixels and cut to the output.
TEST(ChangedArea, CoversTheCallsBetweenTheSharedStartAndEnd) {
    auto call = [](std::uint64_t what, float x, float y) { return NotedDraw{what, {x, y, 10, 10}}; };
    const std::vector<NotedDraw> base = {call(1, 0, 0), call(2, 20, 0), call(3, 40, 0), call(4, 60, 0)};
    // In "one moved" the old box spans x 20..30 and the new one 25.5..35.5, y 3..13; together they
    // reach 35.5 by 13, which widens to 16 × 13 from (20, 0). In "beyond the output" the union
    // runs from x 60 to 205 and y 0 to 125, cut to 140 × 120.
    struct Case {
        const char* what;
        std::vector<NotedDraw> now;
        std::optional<RectF> area;
    } cases[] = {
        {"same calls", base, std::nullopt},
        {"one changed",
         {call(1, 0, 0), call(9, 20, 0), call(3, 40, 0), call(4, 60, 0)},
         RectF{20, 0, 10, 10}},
        {"one moved",
         {call(1, 0, 0), call(2, 25.5f, 3), call(3, 40, 0), call(4, 60, 0)},
         RectF{20, 0, 16, 13}},
        {"one gone", {call(1, 0, 0), call(3, 40, 0), call(4, 60, 0)}, RectF{20, 0, 10, 10}},
        {"one more at the end",
         {call(1, 0, 0), call(2, 20, 0), call(3, 40, 0), call(4, 60, 0), call(5, 90, 50)},
         RectF{90, 50, 10, 10}},
        {"two apart: the calls between them too",
         {call(7, 0, 0), call(2, 20, 0), call(3, 40, 0), call(8, 60, 0)},
         RectF{0, 0, 70, 10}},
        {"beyond the output: cut to it",
         {call(1, 0, 0), call(2, 20, 0), call(3, 40, 0), call(6, 195, 115)},
         RectF{60, 0, 140, 120}},
    };
    for (const auto& c : cases) {
        const auto area = ChangedArea(base, c.now, {200, 120});
        // Stops on a mismatch, so the expected area below is read only when both have a value.
        ASSERT_EQ(area.has_value(), c.area.has_value()) << c.what;
        if (area) {
            EXPECT_EQ(*area, *c.area) << c.what;
        }
    }
    // The boxes in `base` cover just 70 × 10, yet the whole output is returned: without an earlier
    // list there is no picture to build on.
    EXPECT_EQ(ChangedArea({}, base, {200, 120}), (RectF{0, 0, 200, 120})) << "nothing kept: all of it";
}
