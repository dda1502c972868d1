// What DrawUi asks of a renderer: letterboxed placement, tree order, group alpha, masks, fills and
// tints; and the fingerprint that lets an unchanged window skip a frame.
#include "engine/ui/ui_draw.hpp"
#include "engine/render/null_renderer.hpp"

#include <optional>
#include "ui_fixture.hpp"

using namespace uitest;
namespace rd = engine::render;

namespace {
const rd::DrawCommand* Find(const rd::NullRenderer& r, rd::DrawCommand::Kind kind, std::uint8_t red) {
    for (const auto& c : r.commands())
        if (c.kind == kind && c.colour.r == red) return &c;
    return nullptr;
}
}  // namespace

TEST_F(UiWorld, DrawsInTreeOrderLetterboxedFadedAndClipped) {
    auto* bg = MakeImage("背景", canvas, {0, 0, 1080, 1920})->GetComponent<ui::Image>();
    bg->color = {10, 0, 0, 255};
    GameObject* group = Make("组", canvas, {0, 0, 1080, 1920});
    group->AddComponent<ui::CanvasGroup>()->alpha = 0.5f;
    auto* faded = MakeImage("半透明", group, {100, 100, 200, 100})->GetComponent<ui::Image>();
    faded->color = {20, 0, 0, 255};
    auto* bar = MakeImage("进度", canvas, {0, 1000, 400, 40})->GetComponent<ui::Image>();
    bar->color = {30, 0, 0, 255};
    bar->fillMethod = ui::FillMethod::Horizontal;
    bar->fillAmount = 0.25f;
    GameObject* view = Make("Viewport", canvas, {0, 1200, 1080, 200});
    view->AddComponent<ui::RectMask>();
    auto* inside = MakeImage("行1", view, {0, 150, 1080, 100})->GetComponent<ui::Image>();  // half out
    inside->color = {40, 0, 0, 255};
    auto* outside = MakeImage("行9", view, {0, -400, 1080, 100})->GetComponent<ui::Image>();
    outside->color = {50, 0, 0, 255};
    auto* off = MakeImage("隐藏", canvas, {0, 0, 100, 100})->GetComponent<ui::Image>();
    off->color = {60, 0, 0, 255};
    off->gameObject().SetActive(false);
    ui::Button* b = MakeButton("Button_x", canvas, {500, 100, 200, 100}, nullptr);
    b->gameObject().GetComponent<ui::Image>()->color = {70, 200, 200, 255};
    b->interactable = false;
    GameObject* label = Make("Text", canvas, {0, 1700, 1080, 100});
    label->AddComponent<ui::Text>()->SetText("星际基地");

    rd::NullRenderer r({1000, 960});  // wide: the canvas is half size with bars left and right
    r.BeginFrame({0, 0, 0, 255});
    ui::DrawUi(r);
    ASSERT_NE(Find(r, rd::DrawCommand::Rect, 10), nullptr);
    EXPECT_FLOAT_EQ(Find(r, rd::DrawCommand::Rect, 10)->rect.x, 230);
    EXPECT_FLOAT_EQ(Find(r, rd::DrawCommand::Rect, 10)->rect.w, 540);
    EXPECT_EQ(r.commands().front().colour.r, 10);  // the first child is drawn first
    EXPECT_EQ(Find(r, rd::DrawCommand::Rect, 20)->colour.a, 128);
    EXPECT_FLOAT_EQ(Find(r, rd::DrawCommand::Rect, 30)->rect.w, 400 * 0.25f * 0.5f);
    const rd::DrawCommand* clipped = Find(r, rd::DrawCommand::Rect, 40);
    ASSERT_NE(clipped, nullptr);
    EXPECT_FLOAT_EQ(clipped->clip.h, 100);  // the viewport's 200 units at half scale
    EXPECT_EQ(Find(r, rd::DrawCommand::Rect, 50), nullptr);
    EXPECT_EQ(Find(r, rd::DrawCommand::Rect, 60), nullptr);
    const rd::DrawCommand* disabled = nullptr;
    for (const auto& c : r.commands())
        if (c.kind == rd::DrawCommand::Rect && c.colour.g > 0 && c.colour.g < 200) disabled = &c;
    ASSERT_NE(disabled, nullptr) << "the disabled tint darkens the button";
    EXPECT_LT(disabled->colour.a, 255);
    bool text = false;
    for (const auto& c : r.commands()) text |= c.kind == rd::DrawCommand::Text && c.text == "星际基地";
    EXPECT_TRUE(text);
    EXPECT_EQ(r.clipDepth(), 0u);
}

// On a screen taller than 9:16 the canvas grows: a bar anchored to the bottom sits at the screen's
// bottom edge and a panel stretched over the canvas covers the whole screen; clicks land where the
// picture shows things. Back on a 9:16 screen the canvas is 1920 tall again.
TEST_F(UiWorld, ATallScreenGrowsTheCanvasToItsEdges) {
    struct Restore {
        ~Restore() { ui::SetReferenceCanvasHeight(ui::kReferenceHeight); }
    } restore;
    GameObject* page = MakeImage("页面", canvas, {0, 0, 0, 0});
    ui::RectTransform* prt = ui::RectOf(page);
    prt->anchorMin = {0, 0};
    prt->anchorMax = {1, 1};
    prt->sizeDelta = {0, 0};
    page->GetComponent<ui::Image>()->color = {10, 0, 0, 255};
    int clicks = 0;
    ui::Button* bar = MakeButton("Button_底栏", canvas, {0, 0, 1080, 100}, &clicks);
    bar->gameObject().GetComponent<ui::Image>()->color = {20, 0, 0, 255};

    rd::NullRenderer tall({540, 1200});
    tall.BeginFrame({0, 0, 0, 255});
    ui::DrawUi(tall);
    EXPECT_FLOAT_EQ(ui::ReferenceCanvas().h, 2400);
    const rd::DrawCommand* cover = Find(tall, rd::DrawCommand::Rect, 10);
    ASSERT_NE(cover, nullptr);
    EXPECT_FLOAT_EQ(cover->rect.y, 0);
    EXPECT_FLOAT_EQ(cover->rect.h, 1200);
    const rd::DrawCommand* bottom = Find(tall, rd::DrawCommand::Rect, 20);
    ASSERT_NE(bottom, nullptr);
    EXPECT_FLOAT_EQ(bottom->rect.y + bottom->rect.h, 1200);
    // A tap in the window's bottom strip reaches the bar.
    ui::CanvasFit fit = ui::FitFor(tall);
    Tap(fit.ToCanvas({270, 1175}));
    EXPECT_EQ(clicks, 1);

    rd::NullRenderer normal({540, 960});
    normal.BeginFrame({0, 0, 0, 255});
    ui::DrawUi(normal);
    EXPECT_FLOAT_EQ(ui::ReferenceCanvas().h, 1920);
    EXPECT_FLOAT_EQ(Find(normal, rd::DrawCommand::Rect, 10)->rect.h, 960);
}

// A line wider than its box (a long entry in a field) is still cut at the mask around the box.
TEST_F(UiWorld, OverflowingTextIsCutAtTheMaskAroundIt) {
    GameObject* field = Make("InputField", canvas, {100, 800, 400, 100});
    field->AddComponent<ui::RectMask>();
    auto* t = Make("Text", field, {20, 0, 360, 100})->AddComponent<ui::Text>();
    t->wrap = false;
    t->SetText(std::string(200, 'A'));
    rd::NullRenderer r({1080, 1920});
    r.BeginFrame({0, 0, 0, 255});
    ui::DrawUi(r);
    const rd::DrawCommand* drawn = nullptr;
    for (const auto& c : r.commands())
        if (c.kind == rd::DrawCommand::Text) drawn = &c;
    ASSERT_NE(drawn, nullptr);
    EXPECT_GT(drawn->rect.w, 400);  // the line really is wider than the field
    EXPECT_FLOAT_EQ(drawn->clip.x, 100);
    EXPECT_FLOAT_EQ(drawn->clip.w, 400);
    EXPECT_EQ(r.clipDepth(), 0u);
}

TEST_F(UiWorld, FingerprintChangesOnlyWithThePicture) {
    GameObject* go = Make("Text_数量", canvas, {0, 0, 500, 100});
    auto* t = go->AddComponent<ui::Text>();
    t->SetText("1.5万");
    rd::NullRenderer r({540, 960});
    const std::uint64_t a = ui::DrawSignature(r);
    EXPECT_EQ(ui::DrawSignature(r), a);
    t->SetText("1.6万");
    const std::uint64_t b = ui::DrawSignature(r);
    EXPECT_NE(b, a);
    ui::RectOf(go)->anchoredPosition.x += 1;
    EXPECT_NE(ui::DrawSignature(r), b);
    ui::RectOf(go)->anchoredPosition.x -= 1;
    EXPECT_EQ(ui::DrawSignature(r), b);
    go->SetActive(false);
    EXPECT_NE(ui::DrawSignature(r), b);
    r.SetOutputSize({600, 960});
    go->SetActive(true);
    EXPECT_NE(ui::DrawSignature(r), b);  // a resized window draws again
}

TEST_F(UiWorld, AScaledBoxDrawsItsTextScaledNotRewrapped) {
    GameObject* box = Make("确定框", canvas, {240, 760, 600, 400});
    GameObject* go = Make("Text_具体内容", box, {0, 0, 600, 400});
    auto* t = go->AddComponent<ui::Text>();
    t->fontSize = 40;
    t->SetText("失败会重试5次，每次间隔3秒，期间窗口锁死，动不了是正常状态");
    auto drawn = [&]() -> std::optional<rd::DrawCommand> {
        rd::NullRenderer r({1080, 1920});
        r.BeginFrame({0, 0, 0, 255});
        ui::DrawUi(r);
        for (const auto& c : r.commands())
            if (c.kind == rd::DrawCommand::Text) return c;
        return std::nullopt;
    };
    const auto full = drawn();
    ASSERT_TRUE(full);
    ASSERT_NE(full->text.find('\n'), std::string::npos) << "the fixture needs a text that wraps";

    ui::RectOf(box)->localScale = {0.25f, 0.25f};  // a box half-way through its opening animation
    const auto small = drawn();
    ASSERT_TRUE(small);
    EXPECT_EQ(small->text, full->text) << "the lines break where they do at full size";
    EXPECT_NEAR(small->rect.w, full->rect.w * 0.25f, full->rect.w * 0.05f);
    EXPECT_NEAR(small->rect.h, full->rect.h * 0.25f, full->rect.h * 0.1f);
    const ui::Rect area = ui::RectOf(go)->worldRect();  // the output is the canvas size: 1 px a unit
    EXPECT_LE(small->rect.h, area.h) << "the text stays inside its shrunken box";

    ui::RectOf(box)->localScale = {0.01f, 0.01f};
    EXPECT_FALSE(drawn()) << "a text too small to read is not drawn";
}

// A box's screen dim scales with the box's root: it must keep covering the screen and fade out,
// not shrink into a dark rectangle in the middle of the screen.
TEST_F(UiWorld, AScalingBackdropCoversTheScreenAndFades) {
    GameObject* box = MakeImage("信息框", canvas, {0, 0, 1080, 1920});
    auto* dim = box->GetComponent<ui::Image>();
    dim->color = {1, 0, 0, 160};
    dim->backdrop = true;
    auto* card = MakeImage("具体内容", box, {90, 560, 900, 800})->GetComponent<ui::Image>();
    card->color = {2, 0, 0, 255};
    struct Case {
        float scale;
        std::uint8_t dimAlpha;
        float cardWidth;
    };
    for (const Case& c : {Case{1, 160, 900}, Case{0.5f, 80, 450}, Case{0.25f, 40, 225}}) {
        SCOPED_TRACE(c.scale);
        ui::RectOf(box)->localScale = {c.scale, c.scale};
        rd::NullRenderer r({540, 960});
        r.BeginFrame({0, 0, 0, 255});
        ui::DrawUi(r);
        const rd::DrawCommand* d = Find(r, rd::DrawCommand::Rect, 1);
        ASSERT_NE(d, nullptr);
        EXPECT_NEAR(d->rect.x, 0, 0.01);
        EXPECT_NEAR(d->rect.y, 0, 0.01);
        EXPECT_NEAR(d->rect.w, 540, 0.01);
        EXPECT_NEAR(d->rect.h, 960, 0.01);
        EXPECT_EQ(d->colour.a, c.dimAlpha);
        const rd::DrawCommand* k = Find(r, rd::DrawCommand::Rect, 2);
        ASSERT_NE(k, nullptr);
        EXPECT_NEAR(k->rect.w, c.cardWidth / 2, 0.01) << "the card itself still scales";
    }
    ui::RectOf(box)->localScale = {0, 0};
    rd::NullRenderer r({540, 960});
    r.BeginFrame({0, 0, 0, 255});
    ui::DrawUi(r);
    EXPECT_EQ(Find(r, rd::DrawCommand::Rect, 1), nullptr);
}

// A text with a shadow draws a dark copy first, offset down-right by 2 units at the canvas scale,
// faded with its group; a text without one draws once.
TEST_F(UiWorld, ATextShadowIsDrawnFirstOffsetAndFaded) {
    GameObject* group = Make("UI飘字", canvas, {0, 0, 1080, 1920});
    auto* alpha = group->AddComponent<ui::CanvasGroup>();
    auto* t = Make("飘字", group, {0, 900, 1080, 100})->AddComponent<ui::Text>();
    t->color = {229, 60, 60, 255};
    t->SetText("升级成功 能源-2000");
    struct Case {
        std::optional<ui::Colour> shadow;
        float groupAlpha;
        std::size_t draws;
    };
    for (const Case& c : {Case{std::nullopt, 1, 1}, Case{ui::Colour{0, 0, 0, 192}, 1, 2},
                          Case{ui::Colour{0, 0, 0, 192}, 0.5f, 2}}) {
        t->shadowColor = c.shadow;
        alpha->alpha = c.groupAlpha;
        rd::NullRenderer r({540, 960});  // half scale: the shadow lies 1 px off
        r.BeginFrame({0, 0, 0, 255});
        ui::DrawUi(r);
        std::vector<rd::DrawCommand> texts;
        for (const auto& d : r.commands())
            if (d.kind == rd::DrawCommand::Text) texts.push_back(d);
        ASSERT_EQ(texts.size(), c.draws);
        EXPECT_EQ(texts.back().colour.r, 229) << "the text itself is drawn last, over its shadow";
        if (c.draws < 2) continue;
        EXPECT_EQ(texts[0].colour.r, 0);
        EXPECT_EQ(texts[0].colour.a, static_cast<std::uint8_t>(192 * c.groupAlpha + 0.5f));
        EXPECT_FLOAT_EQ(texts[0].rect.x - texts[1].rect.x, 1);
        EXPECT_FLOAT_EQ(texts[0].rect.y - texts[1].rect.y, 1);
    }
}

// A shrinking text keeps any number on one line inside its box: short texts keep their size, long
// ones (the longest unit name) get a smaller font, never a second line or a line past the box.
TEST_F(UiWorld, AShrinkingTextStaysOnOneLineInsideItsBox) {
    GameObject* go = Make("Text_数量", canvas, {100, 900, 500, 60});
    auto* t = go->AddComponent<ui::Text>();
    t->fontSize = 32;
    t->wrap = false;
    t->shrinkToFit = true;
    struct Case {
        const char* text;
        bool shrinks;
    } cases[] = {
        {"5.5 兆", false},
        {"1234.5678 NoveNonagintillion", false},
        {"9876.5432 QuattuorQuinquagintaQuadringentillion", true},
        {"-9999.9999 QuattuorQuinquagintaQuadringentillion/s", true},
    };
    for (const Case& c : cases) {
        t->SetText(c.text);
        rd::NullRenderer r({1080, 1920});
        r.BeginFrame({0, 0, 0, 255});
        ui::DrawUi(r);
        const rd::DrawCommand* d = nullptr;
        for (const auto& k : r.commands())
            if (k.kind == rd::DrawCommand::Text) d = &k;
        ASSERT_NE(d, nullptr) << c.text;
        EXPECT_EQ(d->text.find('\n'), std::string::npos) << c.text;
        EXPECT_LE(d->rect.w, 500.5f) << c.text;
        EXPECT_GE(d->rect.x, 99.5f) << c.text;
        EXPECT_EQ(d->rect.h < 32 * 1.0f, c.shrinks) << c.text << " h=" << d->rect.h;
    }
}
