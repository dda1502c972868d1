// Rectangle maths, canvas fitting, layout groups and colour parsing of the UI toolkit.
#include <gtest/gtest.h>

#include "engine/core/geometry.hpp"
#include "engine/render/theme.hpp"
#include "engine/ui/layout_math.hpp"

using namespace engine::ui;

namespace {
// Compares the four components one at a time, so a failure names the one that is off. The failing
// line is reported in here, which is why the table loops add a SCOPED_TRACE.
void ExpectRect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.w, w);
    EXPECT_FLOAT_EQ(r.h, h);
}
}  // namespace

// A size is the anchor span times the parent's size plus sizeDelta, and anchoredPosition moves the
// pivot away from the anchor point. In the top-left case the pivot sits at (0 + 32, 2000 - 32) =
// (32, 1968); the rectangle hangs 96 below it, so y is 1872.
TEST(UiRect, LocalRectFollowsAnchorsPivotAndSize) {
    const Rect parent{0, 0, 1000, 2000};
    struct Case {
        const char* what;
        RectGeometry g;
        Rect want;
    };
    const Case cases[] = {
        {"centred point anchor",
         {{.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 50}},
         {450, 975, 100, 50}},
        {"moved by anchored position",
         {{.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {10, -20}, {100, 50}},
         {460, 955, 100, 50}},
        {"top-left anchor, top-left pivot",
         {{0, 1}, {0, 1}, {0, 1}, {32, -32}, {200, 96}},
         {32, 1872, 200, 96}},
        {"stretch fills parent", {{0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}}, {0, 0, 1000, 2000}},
        {"stretch with margins", {{0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-64, -100}}, {32, 50, 936, 1900}},
        {"bottom bar stretched across", {{0, 0}, {1, 0}, {.5f, 0}, {0, 0}, {0, 150}}, {0, 0, 1000, 150}},
        {"pivot at right edge", {{1, .5f}, {1, .5f}, {1, .5f}, {0, 0}, {300, 100}}, {700, 950, 300, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rect r = c.g.LocalRect(parent);
        ExpectRect(r, c.want.x, c.want.y, c.want.w, c.want.h);
    }
    // Relative to a parent that does not start at the origin.
    RectGeometry g{{0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-20, -20}};
    // The parent's own corner is part of the result: 300 - 20 = 280 wide, inset by 10 from x = 100
    // gives 110. The returned rectangle is in the same space as the one passed in.
    ExpectRect(g.LocalRect({100, 200, 300, 400}), 110, 210, 280, 380);
}

// The offsets are the distances of the rectangle's two corners from the matching anchor corners.
// Here offsetMin is (15 - 0.3 * 30, -40 - 0.7 * 60) = (6, -82) and offsetMax is (36, -22). Writing
// them back must leave position and size unchanged, within float rounding.
TEST(UiRect, OffsetsRoundTripAndZeroOffsetsFillTheParent) {
    RectGeometry g{{0.2f, 0.1f}, {0.8f, 0.9f}, {0.3f, 0.7f}, {15, -40}, {30, 60}};
    Vec2 mn = g.offsetMin(), mx = g.offsetMax();
    RectGeometry h = g;
    h.SetOffsetMin(mn);
    h.SetOffsetMax(mx);
    EXPECT_NEAR(h.anchoredPosition.x, 15, 1e-4);
    EXPECT_NEAR(h.sizeDelta.y, 60, 1e-4);

    // Moving one corner keeps the other where it was.
    const Rect parent{0, 0, 1000, 1000};
    Rect before = g.LocalRect(parent);
    // A setter has to change both sizeDelta and anchoredPosition, or the opposite corner would
    // drift. The rectangle goes from (206, 18) sized 630 x 860 to (196, 23) sized 640 x 855, and
    // the far corner stays at (836, 878).
    g.SetOffsetMin({mn.x - 10, mn.y + 5});
    Rect after = g.LocalRect(parent);
    EXPECT_NEAR(after.xMax(), before.xMax(), 1e-3);
    EXPECT_NEAR(after.yMax(), before.yMax(), 1e-3);
    EXPECT_NEAR(after.x, before.x - 10, 1e-3);
    EXPECT_NEAR(after.y, before.y + 5, 1e-3);

    // What a freshly placed popup does: stretch anchors, both offsets zero -> fills the parent.
    RectGeometry popup{{0, 0}, {1, 1}, {.5f, .5f}, {123, 45}, {-7, 900}};
    // Old position and size leave no trace once both offsets are set. The first call takes the
    // width delta from -7 to 119.5 and the x position from 123 to 59.75; the second brings both to
    // 0.
    popup.SetOffsetMin({0, 0});
    popup.SetOffsetMax({0, 0});
    ExpectRect(popup.LocalRect({0, 0, 1080, 1920}), 0, 0, 1080, 1920);
}

TEST(UiRect, LocalPositionIsPivotRelativeToParentPivot) {
    const Rect parent{0, 0, 1080, 1920};
    RectGeometry g{{0, 1}, {0, 1}, {0, 1}, {100, -100}, {200, 200}};
    // The child's pivot lies at (100, 1820) in the parent and the parent's pivot at (540, 960), so
    // the local position is the difference, (-440, 860).
    Vec2 lp = g.LocalPosition(parent, {.5f, .5f});
    EXPECT_FLOAT_EQ(lp.x, 100 - 540);
    EXPECT_FLOAT_EQ(lp.y, 1820 - 960);
    g.SetLocalPosition({0, 0}, parent, {.5f, .5f});
    Rect r = g.LocalRect(parent);
    EXPECT_FLOAT_EQ(r.x, 540);  // pivot (top-left corner) now at the parent's centre
    EXPECT_FLOAT_EQ(r.yMax(), 960);
}

TEST(UiRect, ScaleShrinksAroundThePivot) {
    const Rect parent{0, 0, 1000, 1000};
    RectGeometry g{{.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {400, 200}};
    g.localScale = {0.5f, 0.5f};
    Affine a = g.ToParent(parent);
    // LocalRect leaves localScale out; the scale comes in through ToParent. The unscaled rectangle
    // is (300, 400, 400, 200), and halving it about the pivot at (500, 500) gives (400, 450, 200,
    // 100).
    ExpectRect(a.Apply(g.LocalRect(parent)), 400, 450, 200, 100);
    g.localScale = {0, 0};  // a popup at the start of its scale-in covers nothing
    Rect z = g.ToParent(parent).Apply(g.LocalRect(parent));
    EXPECT_FLOAT_EQ(z.w, 0);
    EXPECT_FALSE(z.Contains({500, 500}));
    // Composition: parent scaled by 2 about the origin, child scaled by 0.5 about its pivot.
    g.localScale = {0.5f, 0.5f};
    Affine parentToCanvas{{2, 2}, {10, 20}};
    // Then applies the child's transform first and the parent's second. The pivot (500, 500) is a
    // fixed point of the child's scaling, so the parent alone moves it: 500 * 2 + 10 = 1010 and
    // 500 * 2 + 20 = 1020.
    Affine child = parentToCanvas.Then(g.ToParent(parent));
    Vec2 p = child.Apply(Vec2{500, 500});
    EXPECT_FLOAT_EQ(p.x, 1010);
    EXPECT_FLOAT_EQ(p.y, 1020);
    Vec2 back = child.Inverse(p);
    EXPECT_FLOAT_EQ(back.x, 500);
}

TEST(UiCanvas, FitKeepsAspectAndLetterboxes) {
    struct Case {
        int w, h;
        float scale, left, top;
    };
    const Case cases[] = {
        {1080, 1920, 1, 0, 0},      // reference size
        {540, 960, 0.5f, 0, 0},     // same aspect, half size
        {1000, 960, 0.5f, 230, 0},  // wide window: bars left and right
        {540, 1200, 0.5f, 0, 120},  // tall window: bars top and bottom
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        // The scale is the smaller of w / 1080 and h / 1920, and leftover window space is split in
        // two. At 1000 x 960 that is min(0.93, 0.5) = 0.5, so the canvas takes 540 of 1000 pixels
        // and 230 remain on each side.
        CanvasFit f = CanvasFit::For(c.w, c.h);
        EXPECT_FLOAT_EQ(f.scale, c.scale);
        EXPECT_FLOAT_EQ(f.left, c.left);
        EXPECT_FLOAT_EQ(f.top, c.top);
        // Canvas corners land on the letterboxed area; the mapping inverts.
        Vec2 topLeft = f.ToWindow(Vec2{0, 1920});
        EXPECT_FLOAT_EQ(topLeft.x, c.left);
        EXPECT_FLOAT_EQ(topLeft.y, c.top);
        Vec2 back = f.ToCanvas(f.ToWindow(Vec2{300, 700}));
        EXPECT_NEAR(back.x, 300, 1e-3);
        EXPECT_NEAR(back.y, 700, 1e-3);
    }
    // Canvas y runs up and window y runs down, so a rectangle must swap its vertical edges: the
    // canvas strip from 1820 to 1920 becomes the top 50 pixels of the window, with y naming its
    // upper edge.
    Rect w = CanvasFit::For(540, 960).ToWindow(Rect{0, 1820, 1080, 100});
    ExpectRect(w, 0, 0, 540, 50);
    EXPECT_EQ(CanvasFit::For(0, 100).scale, 0);  // minimised: nothing to draw, no division by zero
}

// A window taller than 9:16 (a phone held upright) gets a taller canvas, so nothing is left as
// bands above and below; other shapes keep the 1080 x 1920 fit.
TEST(UiCanvas, FillingGrowsTheCanvasOnlyForTallWindows) {
    struct Case {
        int w, h;
        float refH, scale, left;
    };
    const Case cases[] = {
        {1080, 1920, 1920, 1, 0},                              // the reference shape
        {540, 1200, 2400, 0.5f, 0},                            // taller: the canvas grows
        {1170, 2532, 2532.f * 1080 / 1170, 1170.f / 1080, 0},  // a phone at 3 device pixels
        {1000, 960, 1920, 0.5f, 230},                          // wider: bars at the sides, as before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        // For a tall window the width sets the scale and the canvas height is h / scale, as in
        // 1200 / 0.5 = 2400. A wide window keeps 1920 and scales by height, which leaves (1000 -
        // 540) / 2 = 230 at each side.
        CanvasFit f = CanvasFit::Filling(c.w, c.h);
        EXPECT_FLOAT_EQ(f.refW, 1080);
        EXPECT_NEAR(f.refH, c.refH, 1e-2);
        EXPECT_FLOAT_EQ(f.scale, c.scale);
        EXPECT_FLOAT_EQ(f.left, c.left);
        EXPECT_NEAR(f.top, 0, 1e-3);
        // The canvas's bottom right corner is the window's (less the side bars).
        Vec2 corner = f.ToWindow(Vec2{1080, 0});
        EXPECT_NEAR(corner.x, c.w - c.left, 1e-2);
        EXPECT_NEAR(corner.y, c.h, 1e-2);
    }
    EXPECT_EQ(CanvasFit::Filling(0, 100).scale, 0);
}

TEST(UiLayout, VerticalGroupStacksTopDown) {
    std::vector<LayoutItem> items = {{200, 100}, {300, 50}, {100, 80}};
    LinearLayout v;
    // The first two paddings are the sides, the last two top and bottom. Slot y counts down from
    // the group's top edge, unlike canvas y.
    v.padding = {10, 10, 20, 20};
    v.spacing = 16;
    auto s = v.Place(500, 600, items);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_FLOAT_EQ(s[0].y, 20);
    EXPECT_FLOAT_EQ(s[1].y, 20 + 100 + 16);
    EXPECT_FLOAT_EQ(s[2].y, 20 + 100 + 16 + 50 + 16);
    EXPECT_FLOAT_EQ(s[1].x, 10);
    EXPECT_FLOAT_EQ(s[1].w, 300);  // widths left alone
    // Spacing goes between children and not after the last: three children add two gaps, 302 in
    // all. Across the axis the widest child counts, 300 plus 20 of padding. With no children just
    // the padding is left.
    EXPECT_FLOAT_EQ(v.PreferredHeight(items), 20 + 100 + 16 + 50 + 16 + 80 + 20);
    EXPECT_FLOAT_EQ(v.PreferredWidth(items), 320);
    EXPECT_FLOAT_EQ(v.PreferredHeight({}), 40);
    EXPECT_TRUE(v.Place(500, 600, {}).empty());
}

TEST(UiLayout, LinearGroupControlExpandAndAlignment) {
    std::vector<LayoutItem> items = {{100, 40}, {100, 60}};
    struct Case {
        const char* what;
        LinearLayout g;
        Slot first, second;
    };
    LinearLayout base;
    base.vertical = false;
    auto with = [&](auto f) {
        LinearLayout g = base;
        f(g);
        return g;
    };
    // The children take 200 of 500, so 300 is left over. Middle-centre puts half of it, 150,
    // before the first child, and centres each child on the cross axis by its own height: (200 -
    // 40) / 2 = 80 and (200 - 60) / 2 = 70.
    const Case cases[] = {
        {"horizontal, upper left", base, {0, 0, 100, 40}, {100, 0, 100, 60}},
        {"centred leftover",
         with([](LinearLayout& g) { g.childAlignment = Align::MiddleCenter; }),
         {150, 80, 100, 40},
         {250, 70, 100, 60}},
        {"lower right",
         with([](LinearLayout& g) { g.childAlignment = Align::LowerRight; }),
         {300, 160, 100, 40},
         {400, 140, 100, 60}},
        {"control and expand width share leftover",
         with([](LinearLayout& g) {
             g.controlWidth = true;
             g.expandWidth = true;
         }),
         {0, 0, 250, 40},
         {250, 0, 250, 60}},
        {"expand without control widens slots only",
         with([](LinearLayout& g) {
             // Each slot grows to 250 but the child keeps its 100, so alignment works inside the
             // slot: 75 before the first child and 250 + 75 = 325 for the second.
             g.expandWidth = true;
             g.childAlignment = Align::UpperCenter;
         }),
         {75, 0, 100, 40},
         {325, 0, 100, 60}},
        {"control height with expand fills the cross axis",
         with([](LinearLayout& g) {
             g.controlHeight = true;
             g.expandHeight = true;
         }),
         {0, 0, 100, 200},
         {100, 0, 100, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = c.g.Place(500, 200, items);
        const Slot* want[] = {&c.first, &c.second};
        for (int i = 0; i < 2; ++i) {
            EXPECT_FLOAT_EQ(s[i].x, want[i]->x) << i;
            EXPECT_FLOAT_EQ(s[i].y, want[i]->y) << i;
            EXPECT_FLOAT_EQ(s[i].w, want[i]->w) << i;
            EXPECT_FLOAT_EQ(s[i].h, want[i]->h) << i;
        }
    }
    // Flexible weights split leftover space in proportion.
    LinearLayout g = base;
    // expandWidth stays off, so the weights alone hand out the 300 left over: 1/4 of it is 75 and
    // 3/4 is 225, on top of 100 each.
    g.controlWidth = true;
    auto s = g.Place(500, 200, {{100, 10, 1, 0}, {100, 10, 3, 0}});
    EXPECT_FLOAT_EQ(s[0].w, 175);
    EXPECT_FLOAT_EQ(s[1].w, 325);
    // Children that do not fit overflow instead of shrinking below their size.
    auto o = base.Place(150, 200, items);
    EXPECT_FLOAT_EQ(o[1].x, 100);
    EXPECT_FLOAT_EQ(o[1].w, 100);
}

TEST(UiLayout, GridFillsRowsAndReportsItsHeight) {
    GridLayout g;
    g.cellW = 300;
    g.cellH = 200;
    g.spacingX = 20;
    g.spacingY = 30;
    g.padding = {10, 10, 10, 10};
    struct Case {
        const char* what;
        GridLayout::Constraint constraint;
        int count;
        int cols;
        float prefHeight;
    };
    const Case cases[] = {
        {"flexible: as many as fit", GridLayout::Constraint::Flexible, 7, 3, 20 + 3 * 200 + 2 * 30},
        {"flexible never more columns than children", GridLayout::Constraint::Flexible, 2, 2, 20 + 200},
        {"fixed two columns", GridLayout::Constraint::FixedColumns, 5, 2, 20 + 3 * 200 + 2 * 30},
        {"fixed two rows", GridLayout::Constraint::FixedRows, 5, 3, 20 + 2 * 200 + 30},
        {"empty", GridLayout::Constraint::Flexible, 0, 1, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g.constraint = c.constraint;
        // Flexible counts how many cells with their gaps fit in the 980 inside the padding: (980 +
        // 20) / (300 + 20) = 3.1, so 3. The fixed cases rely on constraintCount being 2 before the
        // test sets it. Five children in two rows need 5 / 2 rounded up, 3 columns.
        EXPECT_EQ(g.Columns(1000, c.count), c.cols);
        EXPECT_FLOAT_EQ(g.PreferredHeight(1000, c.count), c.prefHeight);
        EXPECT_EQ(g.Place(1000, 1000, c.count).size(), static_cast<size_t>(c.count));
    }
    g.constraint = GridLayout::Constraint::Flexible;
    auto s = g.Place(1000, 1000, 4);
    EXPECT_FLOAT_EQ(s[1].x, 10 + 320);
    EXPECT_FLOAT_EQ(s[3].x, 10);  // second row starts at the left again
    EXPECT_FLOAT_EQ(s[3].y, 10 + 230);
    g.childAlignment = Align::UpperCenter;
    // Alignment applies to the block of used columns: one child makes a block 300 wide, not three
    // columns, so it sits at 350.
    auto centred = g.Place(1000, 1000, 1);
    EXPECT_FLOAT_EQ(centred[0].x, (1000 - 300) / 2.f);
    g.constraint = GridLayout::Constraint::FixedColumns;
    g.constraintCount = 2;
    EXPECT_FLOAT_EQ(g.PreferredWidth(5), 20 + 600 + 20);
}

TEST(UiTheme, ParsesHexAndNamedColours) {
    struct Case {
        const char* text;
        std::optional<Colour> want;
    };
    const Case cases[] = {
        {"E5942A", Colour{0xE5, 0x94, 0x2A, 255}},
        {"#e53c3c", Colour{0xE5, 0x3C, 0x3C, 255}},
        {"#00000099", Colour{0, 0, 0, 0x99}},
        {"primary", theme::primary},
        {"", std::nullopt},
        {"#12345", std::nullopt},
        {"GG0000", std::nullopt},
        {"red!", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A bad text yields no value instead of a fallback colour, so the caller can tell. The
        // hash sign is optional, the case of hex digits does not matter, and six digits mean full
        // alpha while eight carry it last.
        EXPECT_EQ(ParseColour(c.text), c.want);
    }
    // 0.5 * 255 = 127.5 rounds up to 128, and an alpha above 1 is clamped to 255.
    EXPECT_EQ(theme::primary.WithAlpha(0.5f).a, 128);
    EXPECT_EQ(theme::primary.WithAlpha(7).a, 255);
}
