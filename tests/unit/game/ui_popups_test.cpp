// The popups: information boxes (ordering, no-break spaces, indent, alignment, closing), the
// self-closing countdown, the confirmation's OK and Cancel, floating texts and toasts through the
// pool, the close-button lock, and the sound service's effect voices.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/audio/null_audio.hpp"
#include "engine/render/text_layout.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/ui_draw.hpp"
#include "game/ui/popups.hpp"
#include "game/ui/sound.hpp"
#include "ui_fixture.hpp"

using engine::GameObject;
using engine::ui::Text;

namespace {
// Null stands for both a missing box and a box without a text node. Tests that dereference the
// result directly first assert that the box exists.
Text* BoxText(GameObject* box) {
    GameObject* t = box ? box->Find("**/Text_具体内容") : nullptr;
    return t ? t->GetComponent<Text>() : nullptr;
}
// Child order is stacking order, so back() is the newest, topmost box. A box that is still
// shrinking counts as open; it drops out once it is marked as being destroyed.
std::vector<GameObject*> OpenBoxes() {
    std::vector<GameObject*> out;
    for (GameObject* c : Mod_ui管理器::GetInstance().system->children())
        if (!c->IsDestroying()) out.push_back(c);
    return out;
}
// U+00A0 replaces ordinary spaces in the plain boxes, so a line cannot break there. The indent is
// two full-width U+3000 spaces, as wide as two Chinese characters.
const std::string kNbsp = "\u00A0";
const std::string kIndent = "\u3000\u3000";
}  // namespace

class Popups : public UiTest {};

// The flags true, false give an indented, left-aligned text; false, true give no indent and a
// centred one. Both boxes are requested before any frame runs, so this also checks that they
// arrive in the order of the calls.
TEST_F(Popups, InformationBoxesStackAndShowTheirTextAsAsked) {
    Mod_信息框::GetInstance().Fun_信息框_普通("第一 条", true, false);
    EXPECT_TRUE(OpenBoxes().empty());  // the template arrives on a later frame
    Mod_信息框::GetInstance().Fun_信息框_普通("second line", false, true);
    Frames(2);
    auto boxes = OpenBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(BoxText(boxes[0])->text(), kIndent + "第一" + kNbsp + "条");
    EXPECT_EQ(BoxText(boxes[0])->alignment, engine::ui::Align::MiddleLeft);
    EXPECT_EQ(BoxText(boxes[1])->text(), "second" + kNbsp + "line");
    EXPECT_EQ(BoxText(boxes[1])->alignment, engine::ui::Align::MiddleCenter);

    // Closing the upper box leaves the lower one; the box shrinks before it goes.
    GameObject* close = boxes[1]->Find("**/Button_关闭");
    ASSERT_NE(close, nullptr);
    close->GetComponent<engine::ui::Button>()->onClick.Invoke();
    // Two frames of 0.05 s are too few for the shrink to finish, so the box still counts. The five
    // frames after them bring the total to 0.35 s, by which time it must be gone.
    Seconds(0.1);
    EXPECT_EQ(OpenBoxes().size(), 2u);
    Seconds(0.25);
    boxes = OpenBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(BoxText(boxes[0])->text(), kIndent + "第一" + kNbsp + "条");
}

TEST_F(Popups, LongTextGetsAScrollContentAsTallAsTheText) {
    std::string longText;
    // Twelve characters repeated 60 times make 720, far more than the tallest card can show, so
    // the content has to outgrow its viewport.
    for (int i = 0; i < 60; ++i) longText += "这是一段很长的说明文字，";
    Mod_信息框::GetInstance().Fun_信息框_普通(longText, true, false);
    Seconds(0.7);
    auto boxes = OpenBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    GameObject* content = boxes[0]->Find("具体内容/Scroll View/Viewport/Content");
    ASSERT_NE(content, nullptr);
    GameObject* viewport = content->parent();
    // Scrolling needs the content to be taller than the viewport; with equal heights the wheel
    // check below would have nothing to move.
    EXPECT_GT(engine::ui::RectOf(content)->size().y, engine::ui::RectOf(viewport)->size().y);

    // The wheel over the text scrolls it, although the box shows nothing there but text (which
    // takes no pointer input), and stops at the top.
    auto& events = engine::ui::EventSystem::Get();
    // Taken once in world coordinates: the viewport stays in place while only the content inside
    // it moves.
    const engine::ui::Vec2 over = engine::ui::WorldRectOf(viewport).center();
    // Queues a wheel step at the centre of the viewport, dispatches it and runs one frame so the
    // scroll view can react. The result is the content's vertical offset, 0 at the top and
    // positive once scrolled down.
    auto wheel = [&](float steps) {
        events.Wheel(over, {0, steps});
        events.Dispatch();
        Frames(1);
        return engine::ui::RectOf(content)->anchoredPosition.y;
    };
    EXPECT_GT(wheel(-2), 0) << "a step towards the player shows what follows";
    // Five steps up after two down overshoot the top by three, so an exact 0 proves the offset is
    // clamped.
    EXPECT_EQ(wheel(5), 0) << "back at the top, and no further";
}

TEST_F(Popups, SelfClosingBoxCountsDownAndKeepsItsSpaces) {
    // Unlike the plain box, this one leaves the ordinary space between 了 and 问题 as it is, and the
    // colour tag passes through unchanged. The indent is still added.
    Mod_信息框::GetInstance().Fun_信息框_自动销毁("你的存档<color=red>库存数据</color>出现了 问题", 10);
    Frames(1);
    auto boxes = OpenBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(BoxText(boxes[0])->text(), kIndent + "你的存档<color=red>库存数据</color>出现了 问题");
    // Looks the label up on each call, through the boxes list captured by reference. It may only
    // be called while that box still exists, so the last checks use OpenBoxes() instead.
    auto countdown = [&] { return boxes[0]->Find("**/Text_倒计时")->GetComponent<Text>()->text(); };
    // With the frame above, 1.05 s have passed and the 10 has dropped to 9. Eight more seconds
    // make 9.05 s and show 1, so each check falls just after a whole second and not on its edge.
    Seconds(1.0);
    EXPECT_EQ(countdown(), "9");
    Seconds(8.0);
    EXPECT_EQ(countdown(), "1");
    Seconds(1.0);
    EXPECT_EQ(OpenBoxes().size(), 1u);  // at 10 s the shrink begins
    Seconds(0.35);
    EXPECT_TRUE(OpenBoxes().empty());
}

// Both buttons close the box, so the run counter is what tells them apart: it stays 0 after Cancel
// and reaches 1 after OK.
TEST_F(Popups, ConfirmationRunsItsActionOnlyOnOkBeforeClosing) {
    int runs = 0;
    Mod_确定框::GetInstance().Fun_确定框_普通(
        "确定 要清除存档吗？", [&] { ++runs; }, false);
    // No frame runs in between: unlike the information box, whose template arrives later, the
    // confirmation must be there as soon as the call returns.
    auto boxes = OpenBoxes();
    ASSERT_EQ(boxes.size(), 1u);  // built before the call returns
    EXPECT_EQ(BoxText(boxes[0])->text(), "确定" + kNbsp + "要清除存档吗？");
    boxes[0]->Find("**/Button_取消")->GetComponent<engine::ui::Button>()->onClick.Invoke();
    // Eight frames, longer than the closing shrink, so the list is empty before the next box is
    // opened.
    Seconds(0.4);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(OpenBoxes().empty());

    Mod_确定框::GetInstance().Fun_确定框_普通(
        "再来", [&] { ++runs; }, true);
    boxes = OpenBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(BoxText(boxes[0])->text(), kIndent + "再来");
    boxes[0]->Find("**/Button_确定")->GetComponent<engine::ui::Button>()->onClick.Invoke();
    EXPECT_EQ(runs, 1);  // before the box starts to shrink
    Seconds(0.4);
    EXPECT_TRUE(OpenBoxes().empty());
}

TEST_F(Popups, EscapeClosesTheTopmostBoxAsACancel) {
    int runs = 0;
    Mod_信息框::GetInstance().Fun_信息框_普通("下面", true, false);
    // Needed for the stacking order: the information box arrives on a later frame while the
    // confirmation is built at once. Without this frame the confirmation would be the lower of the
    // two.
    Frames(1);
    Mod_确定框::GetInstance().Fun_确定框_普通(
        "上面", [&] { ++runs; }, false);
    // Closes one box per call, and as a cancel: the confirmation goes first without running its
    // action, then the information box. The last call returns false because nothing is left to
    // close.
    EXPECT_TRUE(CloseTopmostPopup());
    Seconds(0.4);
    EXPECT_EQ(runs, 0);
    auto boxes = OpenBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(BoxText(boxes[0])->text(), kIndent + "下面");
    EXPECT_TRUE(CloseTopmostPopup());
    Seconds(0.4);
    EXPECT_FALSE(CloseTopmostPopup());
}

TEST_F(Popups, FloatingTextRisesFromItsAnchorAndGoesBackToThePool) {
    auto& pool = Mod_缓存池::GetInstance();
    // With no anchor there is nowhere to show the text, but the object fetched for it still ends
    // up in the pool, where the next call finds it.
    Mod_飘字::GetInstance().飘字_普通("+100", nullptr, false, "E5942A", 0, 24, false);
    Frames(1);
    // Asserted first because at() throws when the key is missing; the pool is keyed by template
    // path.
    ASSERT_EQ(pool.poolDic.count("常用/飘字"), 1u);
    EXPECT_EQ(pool.poolDic.at("常用/飘字").poolList.size(), 1u);  // never shown, parked at once

    GameObject* anchor = GameObject::Create("Button_升级", Mod_ui管理器::GetInstance().mid.get());
    auto* art = engine::ui::RectOf(anchor);
    art->sizeDelta = {200, 80};
    // Gives the anchor its final rectangle before the text is placed; its height of 80 also sets
    // how far the text rises.
    engine::ui::RunLayout();
    Mod_飘字::GetInstance().飘字_普通("升级成功", anchor, false, "E53C3C", 10, 30, false);
    EXPECT_TRUE(pool.poolDic.at("常用/飘字").poolList.empty());  // the parked one is taken at once
    GameObject* fly = Mod_ui管理器::GetInstance().UI飘字->GetChild(0);
    ASSERT_NE(fly, nullptr);
    Text* t = fly->GetComponent<Text>();
    EXPECT_EQ(t->text(), "升级成功");
    // 30 was asked for, and the smallest allowed size was used instead.
    EXPECT_EQ(t->fontSize, kFloatMinSize) << "never smaller than a button label";
    EXPECT_EQ(t->color.r, 0xE5);
    EXPECT_EQ(t->color.g, 0x3C);
    float startY = engine::ui::RectOf(fly)->anchoredPosition.y;
    Seconds(0.8);
    // The object is parked and deactivated, not destroyed, which is why fly can still be read
    // after the flight.
    EXPECT_EQ(pool.poolDic.at("常用/飘字").poolList.size(), 1u);
    EXPECT_FALSE(fly->activeSelf());
    // The rise is the anchor's height plus the offset passed in the call: 80 + 10 = 90 units above
    // the start.
    EXPECT_NEAR(engine::ui::RectOf(fly)->anchoredPosition.y, startY + 80 + 10, 0.01);
}

// Fast clicking: texts from one anchor within one rise take different lanes (no two start at the
// same place), fade out as they rise, and a pause puts the next one back in the first lane.
TEST_F(Popups, QuickFloatingTextsFromOneAnchorNeverPileUp) {
    GameObject* anchor = GameObject::Create("点击殖民", Mod_ui管理器::GetInstance().mid.get());
    engine::ui::RectOf(anchor)->sizeDelta = {360, 360};
    engine::ui::RunLayout();
    std::vector<engine::ui::Vec2> starts;
    for (int i = 0; i < 5; ++i) {
        // Counting before and after each click shows that exactly one text was added and that no
        // earlier one has gone back to the pool yet. That makes back() the text just started.
        const size_t before = Mod_ui管理器::GetInstance().UI飘字->children().size();
        Mod_飘字::GetInstance().飘字_普通("殖民+15", anchor, false, "E5942A", 0, 24, false);
        Frames(1);  // a new text arrives from the pool on a later frame
        const auto flying = Mod_ui管理器::GetInstance().UI飘字->children();
        ASSERT_EQ(flying.size(), before + 1);
        starts.push_back(engine::ui::RectOf(flying.back())->anchoredPosition);
    }
    // Compares all ten pairs of the five starts. Two lanes may share an x or a y, but not both.
    for (size_t i = 0; i < starts.size(); ++i)
        for (size_t j = i + 1; j < starts.size(); ++j)
            EXPECT_FALSE(starts[i].x == starts[j].x && starts[i].y == starts[j].y) << i << " and " << j;
    Text* t = Mod_ui管理器::GetInstance().UI飘字->children().back()->GetComponent<Text>();
    // Three quarters of the way through its rise the text must have lost visible opacity: alpha is
    // below 200 of 255.
    Seconds(kFloatSeconds * 0.75);
    EXPECT_LT(t->color.a, 200) << "fading while it rises";
    Seconds(1);
    // Each call takes a lane for the anchor and remembers it, so the order of these two checks
    // matters. The first follows a pause and gets offset 0; the second, at the same moment, must
    // get another lane.
    EXPECT_EQ(Fun_飘字错位(anchor, engine::Time::time).y, 0) << "after a pause the first lane again";
    EXPECT_NE(Fun_飘字错位(anchor, engine::Time::time).y, 0) << "and the next lane right after it";
}

// Every box kind is as wide as its text needs, from what its buttons need up to the 900 card, and
// as tall as the text, up to the tallest card (then the text scrolls); its buttons (or countdown)
// stay inside the card, below the text and apart from each other.
TEST_F(Popups, BoxesAreSizedToTheirTextUpToTheCard) {
    enum Kind { Information, SelfClosing, Confirmation };
    // The smallest card width is set by the controls under the text, so the confirmation with its
    // two buttons starts wider, at 640, than the other kinds at 560.
    struct KindCase {
        Kind kind;
        float minWidth;
        std::vector<std::string> below;  // what sits under the text
    } kinds[] = {{Information, 560, {"Button_关闭"}},
                 {SelfClosing, 560, {"Text_倒计时"}},
                 {Confirmation, 640, {"Button_取消", "Button_确定"}}};
    std::string longText;
    for (int i = 0; i < 60; ++i) longText += "这是一段很长的说明文字，";
    const std::string shortText = "好的";
    const std::string oneLine = "你的仿生人不足，暂时无法继续殖民下一颗星球";  // 20 characters
    // Two frames cover both ways a box is built, at once or on a later frame. Returns the topmost
    // box, or null when none opened, so the previous box must be gone before the next call.
    auto open = [](Kind k, const std::string& text) {
        if (k == Information) Mod_信息框::GetInstance().Fun_信息框_普通(text, false, false);
        if (k == SelfClosing) Mod_信息框::GetInstance().Fun_信息框_自动销毁(text, 10);
        if (k == Confirmation)
            Mod_确定框::GetInstance().Fun_确定框_普通(
                text, [] {}, false);
        Frames(2);
        auto boxes = OpenBoxes();
        return boxes.empty() ? nullptr : boxes.back();
    };
    // Shared edges count as inside, so a part may lie flush with the card's border.
    auto inside = [](const engine::ui::Rect& outer, const engine::ui::Rect& r) {
        return r.x >= outer.x && r.y >= outer.y && r.xMax() <= outer.xMax() && r.yMax() <= outer.yMax();
    };
    // Needs a common area with both width and height, so parts that only touch do not overlap.
    auto overlap = [](const engine::ui::Rect& a, const engine::ui::Rect& b) {
        const engine::ui::Rect c = a.Intersect(b);
        return c.w > 0 && c.h > 0;
    };
    // A missing node gives an empty rectangle, which the width assertion in the loop below turns
    // into a failure that names the part.
    auto rectOf = [](GameObject* box, const std::string& path) {
        GameObject* o = box->Find(path);
        return o ? engine::ui::WorldRectOf(o) : engine::ui::Rect{};
    };
    for (const auto& k : kinds) {
        // Indexed by text: 0 the single word, 1 the one-liner, 2 the long text. They are kept so
        // that the sizes can be compared once all three boxes have been measured.
        float widths[3], heights[3];
        const std::string* texts[3] = {&shortText, &oneLine, &longText};
        for (int i = 0; i < 3; ++i) {
            GameObject* box = open(k.kind, *texts[i]);
            ASSERT_NE(box, nullptr);
            const engine::ui::Rect card = rectOf(box, "具体内容");
            const engine::ui::Rect view = rectOf(box, "具体内容/Scroll View");
            widths[i] = card.w;
            heights[i] = card.h;
            EXPECT_GE(card.w, k.minWidth) << k.kind << " " << i;
            EXPECT_LE(card.w, 900) << k.kind << " " << i;
            EXPECT_LE(card.h, kBoxMaxHeight) << k.kind << " " << i;
            EXPECT_TRUE(inside(card, view)) << k.kind << " " << i;
            if (i < 2) {
                // The bound is 63.75, one and a half times 42.5: room for a single line but not
                // for a second.
                EXPECT_LE(BoxText(box)->preferredHeight(), 34 * 1.25f * 1.5f)
                    << "one line stays one line: " << k.kind << " " << i;
            }
            std::vector<engine::ui::Rect> parts;
            for (const auto& name : k.below) {
                const engine::ui::Rect r = rectOf(box, "具体内容/" + name);
                ASSERT_GT(r.w, 0) << name;
                EXPECT_TRUE(inside(card, r)) << name << " " << i;
                // World y grows upwards, so the part's top edge must not rise above the bottom
                // edge of the text view.
                EXPECT_LE(r.yMax(), view.y) << name << " sits below the text " << i;
                for (const auto& other : parts) EXPECT_FALSE(overlap(r, other)) << name << " " << i;
                parts.push_back(r);
            }
            // The self-closing kind need not answer to CloseTopmostPopup(), so it is hidden
            // through its own component. The wait after that lets the box vanish before the next
            // one is measured.
            EXPECT_TRUE(CloseTopmostPopup() || k.kind == SelfClosing);
            if (k.kind == SelfClosing) box->GetComponent<信息框_自动销毁>()->HideMe();
            Seconds(0.4);
        }
        // The word lands exactly on the minimum width, the one-liner between minimum and maximum,
        // the long text exactly on 900. The first two have equal heights because both fill a
        // single line.
        EXPECT_EQ(widths[0], k.minWidth) << "a word needs only the buttons' width: " << k.kind;
        EXPECT_GT(widths[1], widths[0]) << k.kind;
        EXPECT_LT(widths[1], 900) << k.kind;
        EXPECT_EQ(widths[2], 900) << k.kind;
        EXPECT_EQ(heights[0], heights[1]) << k.kind;
        EXPECT_EQ(heights[2], kBoxMaxHeight) << "a long text scrolls inside the tallest card: " << k.kind;
        EXPECT_LT(heights[0], heights[2] / 2) << k.kind;
    }
}

// A box is sized by its text's measure at the reference size, but the text is drawn at the
// screen's pixel size, its font rounded to whole pixels: a little wider on one screen, narrower on
// another. Drawn on common phone and desktop widths, a one-line text keeps to one line and no
// text needs more lines than its box has room for; a toast's text keeps to its one line.
TEST_F(Popups, BoxTextsKeepTheirLinesAtTheScreensPixelSize) {
    // Each scale is a screen width in pixels over the reference width of 1080: 1170 gives 1.083,
    // 540 gives 0.5, and 412 × 2.625 = 1081.5 gives just over 1.
    const float kScales[] = {1170.f / 1080, 1242.f / 1080, 1284.f / 1080,      750.f / 1080,
                             1080.f / 1080, 540.f / 1080,  412 * 2.625f / 1080};
    struct Case {
        std::string text;
        bool oneLine;
    } cases[] = {
        {"抱歉，离线时间低于300秒是没有挂机资源的。", true},
        {"你的仿生人不足，暂时无法继续殖民下一颗星球", true},
        {"抱歉，你的【能源】不足，检测到您的仓库内【能源】只有【0】，而此次操作需要的【能源】为：【666】，"
         "两者相差【666】。",
         false}};
    for (const Case& c : cases) {
        Mod_信息框::GetInstance().Fun_信息框_普通(c.text, true, false);
        Frames(2);
        auto boxes = OpenBoxes();
        ASSERT_FALSE(boxes.empty());
        Text* text = BoxText(boxes.back());
        ASSERT_NE(text, nullptr);
        const engine::ui::Rect area = engine::ui::WorldRectOf(&text->gameObject());
        engine::render::TextStyle reference;
        reference.fontSize = text->fontSize;
        reference.lineSpacing = text->lineSpacing;
        // The height of one line at the reference size, measured on a single character with the
        // same font size and line spacing as the box's text.
        const float lineHeight =
            engine::ui::TextCache().Get("字", reference, 0, 0, engine::ui::TextMetrics())->height;
        // Rounded to the nearest whole line, so an area of 2.98 lines counts as room for three and
        // a tiny measuring difference does not cost a line.
        const auto roomFor = static_cast<std::size_t>(std::lround(area.h / lineHeight));
        for (float scale : kScales) {
            engine::render::TextStyle drawn;
            // The rounding is what can make a text relatively wider: size 34 at scale 1.083 would
            // be 36.8 and becomes 37, while the area grows only by the exact scale.
            drawn.fontSize = static_cast<int>(std::lround(text->fontSize * scale));
            drawn.lineSpacing = text->lineSpacing;
            drawn.sizeScale = scale;
            // The wrapping width is scaled to pixels like the font, so text and area are compared
            // in the same unit.
            auto layout = engine::ui::TextCache().Get(text->text(), drawn, area.w * scale, 0,
                                                      engine::ui::TextMetrics());
            if (c.oneLine) {
                EXPECT_EQ(layout->lines.size(), 1u) << c.text << " at " << scale;
            }
            EXPECT_LE(layout->lines.size(), roomFor) << c.text << " at " << scale;
        }
        EXPECT_TRUE(CloseTopmostPopup());
        Seconds(0.4);
    }
    // A toast is as wide as its text too, and as tall as one line needs.
    Mod_toast::GetInstance().SetText("出售一共获得的能源为120");
    Frames(2);
    GameObject* toast = Mod_toast::GetInstance().toast->GetChild(0);
    ASSERT_NE(toast, nullptr);
    Text* label = toast->Find("Text")->GetComponent<Text>();
    const engine::ui::Rect area = engine::ui::WorldRectOf(&label->gameObject());
    EXPECT_LT(engine::ui::WorldRectOf(toast).h, 2 * 1.5f * static_cast<float>(label->fontSize) + 40)
        << "a one-line toast is one line tall";
    for (float scale : kScales) {
        engine::render::TextStyle drawn;
        drawn.fontSize = static_cast<int>(std::lround(label->fontSize * scale));
        auto layout =
            engine::ui::TextCache().Get(label->text(), drawn, area.w * scale, 0, engine::ui::TextMetrics());
        EXPECT_EQ(layout->lines.size(), 1u) << "the toast at " << scale;
    }
}

// 关闭 and 取消 are secondary buttons; 确定 is the primary one.
TEST_F(Popups, CloseAndCancelAreSecondaryAndOkIsPrimary) {
    Mod_信息框::GetInstance().Fun_信息框_普通("好的", true, false);
    Mod_确定框::GetInstance().Fun_确定框_普通(
        "确定吗？", [] {}, true);
    Frames(2);
    // Both boxes are open at once, so this searches each of them and takes the first button with
    // the given name.
    auto colour = [](const char* name) {
        for (GameObject* box : OpenBoxes())
            if (GameObject* b = box->Find(std::string("**/") + name))
                return b->GetComponent<engine::ui::Image>()->color;
        return engine::ui::Colour{};
    };
    EXPECT_EQ(colour("Button_关闭"), engine::ui::theme::secondary);
    EXPECT_EQ(colour("Button_取消"), engine::ui::theme::secondary);
    EXPECT_EQ(colour("Button_确定"), engine::ui::theme::primary);
}

TEST_F(Popups, ToastFadesOutAndStartsOpaqueNextTime) {
    Mod_toast::GetInstance().SetText("已保存");
    Frames(2);
    auto& pool = Mod_缓存池::GetInstance();
    Seconds(1.0);
    GameObject* toast = Mod_toast::GetInstance().toast->GetChild(0);
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->Find("Text")->GetComponent<Text>()->text(), "已保存");
    // Read 1.1 s after the call, in the middle of the fade. At 2.3 s the toast must be back in the
    // pool.
    EXPECT_LT(toast->GetComponent<engine::ui::Image>()->color.a, 200);
    Seconds(1.2);
    ASSERT_EQ(pool.poolDic.count("常用/toast"), 1u);
    ASSERT_EQ(pool.poolDic.at("常用/toast").poolList.size(), 1u);
    Mod_toast::GetInstance().SetText("再次");
    // Checked without running a frame: the pooled toast is reused within the call, so the pointer
    // from before still refers to it. Its alpha has to be set back to 255, because the fade left
    // it transparent.
    EXPECT_EQ(toast->GetComponent<engine::ui::Image>()->color.a, 255);
    EXPECT_EQ(toast->Find("Text")->GetComponent<Text>()->text(), "再次");
}

TEST_F(Popups, CloseButtonLockSkipsDestroyedButtons) {
    engine::RegisterComponentType<Mod_悬浮窗_关闭>("Mod_悬浮窗_关闭");
    // The list is global and outlives a test case, so entries left by an earlier one would spoil
    // the exact count below.
    List_关闭按钮().clear();
    GameObject* a = GameObject::Create("Button_关闭", Mod_ui管理器::GetInstance().mid.get());
    auto* ba = a->AddComponent<engine::ui::Button>();
    a->AddComponent<Mod_悬浮窗_关闭>();
    Frames(1);  // registered when enabled and once more at its start
    EXPECT_EQ(List_关闭按钮().size(), 2u);
    GameObject* b = GameObject::Create("Button_关闭2", Mod_ui管理器::GetInstance().mid.get());
    b->AddComponent<engine::ui::Button>();
    b->AddComponent<Mod_悬浮窗_关闭>();
    Frames(1);
    // The second button was registered like the first and is then destroyed. Switching the lock
    // off and on must get past it and still reach the button that is left.
    engine::Destroy(b);
    Frames(1);
    Fun_关闭按钮激活失活(false);
    EXPECT_FALSE(ba->interactable);
    Fun_关闭按钮激活失活(true);
    EXPECT_TRUE(ba->interactable);
}

// Adds a silent audio device and a temporary asset folder to the UI world, so voices can be
// counted and clip lengths are known. Base set-up must run first, because it sets the asset root
// and clears the device, both of which are replaced here.
class Sound : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // Clips only need to exist: the silent backend does not read them.
        root = std::filesystem::temp_directory_path() / ("gi_sound_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "Resources/Music/Sound");
        std::filesystem::create_directories(root / "Resources/Music/BK");
        std::ofstream(root / "Resources/Music/Sound/点击声音.ogg") << "x";
        std::ofstream(root / "Resources/Music/BK/休闲游戏背景音乐.ogg") << "x";
        engine::assets::SetRoot(root);
        auto device = std::make_unique<engine::audio::NullAudio>();
        device->defaultLength = 0.2;  // a short click
        // A plain pointer taken before ownership moves to the audio system. It is valid only until
        // the device is replaced, which the base TearDown does.
        null = device.get();
        engine::audio::SetDevice(std::move(device));
        // The sound service is a singleton and keeps its voices, music and volumes between cases,
        // so each case starts from empty lists and both volumes at 0.5.
        auto& s = Mod_声音::GetInstance();
        s.soundList.clear();
        s.bkMusic.reset();
        s.Fun_改变音效大小(0.5f);
        s.Fun_改变背景大小(0.5f);
    }
    void TearDown() override {
        // Runs first so that the world and the audio device are gone before the clip files are
        // deleted.
        UiTest::TearDown();
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
    engine::audio::NullAudio* null = nullptr;
};

TEST_F(Sound, TenClicksMakeTenVoicesEachReclaimedAfterItEnds) {
    auto& s = Mod_声音::GetInstance();
    for (int i = 0; i < 10; ++i) s.Fun_播放音效("点击声音", false, nullptr);
    Frames(1);
    EXPECT_EQ(s.soundList.size(), 10u);
    EXPECT_EQ(null->sourceCount(), 10u);
    // With the frame above, 0.35 s have passed, more than the 0.2 s clip. Both the service's list
    // and the device's own count must reach zero, so neither side keeps a finished voice.
    Seconds(0.3);
    EXPECT_TRUE(s.soundList.empty());
    EXPECT_EQ(null->sourceCount(), 0u);
}

TEST_F(Sound, EffectVolumeReachesPlayingAndLaterVoicesAndMusicLoops) {
    auto& s = Mod_声音::GetInstance();
    engine::audio::AudioSource* looping = nullptr;
    // The source is handed over through the callback, not a return value, and the pointer is
    // checked only after a frame has run.
    s.Fun_播放音效("点击声音", true, [&](engine::audio::AudioSource* src) { looping = src; });
    Frames(1);
    ASSERT_NE(looping, nullptr);
    s.Fun_改变音效大小(0);
    EXPECT_EQ(looping->volume(), 0.f);
    s.Fun_播放音效("点击声音", false, nullptr);
    Frames(1);
    // The second voice starts after the volume was changed, so the setting must be remembered and
    // not only applied to voices already playing.
    EXPECT_EQ(s.soundList.back()->volume(), 0.f);
    s.Fun_停止音效(looping);
    Frames(1);
    // Only the looping voice was stopped. The other has played for 0.1 s of its 0.2 s and is still
    // listed; running more frames here would let it end and change the count.
    EXPECT_EQ(s.soundList.size(), 1u);

    s.Fun_暂停播放背景();  // before any music: nothing happens
    s.Fun_播放背景音乐("休闲游戏背景音乐");
    Frames(1);
    ASSERT_TRUE(s.bkMusic);
    EXPECT_TRUE(s.bkMusic->isPlaying());
    EXPECT_TRUE(s.bkMusic->loop);
    // Still the 0.5 from SetUp, although the effect volume is now 0: the two volumes are
    // independent.
    EXPECT_FLOAT_EQ(s.bkMusic->volume(), 0.5f);
    Seconds(3);  // longer than the clip: it loops
    EXPECT_TRUE(s.bkMusic->isPlaying());
    s.Fun_改变背景大小(0.3f);
    EXPECT_FLOAT_EQ(s.bkMusic->volume(), 0.3f);
    s.Fun_停止播放背景();
    // Stopping keeps the music source, so it can still be asked for its state.
    EXPECT_FALSE(s.bkMusic->isPlaying());
}
