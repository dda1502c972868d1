// The panel base (control registry, dispatch by name, show and hide), the UI manager's layers and
// the frame-rate meter.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/ui/fps.hpp"
#include "game/ui/panel_base.hpp"
#include "game/ui/sound.hpp"
#include "ui_fixture.hpp"

using engine::GameObject;
using engine::ui::Button;
using engine::ui::Image;
using engine::ui::Text;
using Json = nlohmann::ordered_json;

namespace {
// A panel that logs what the base dispatches to it. Control names arrive in clicks and slider
// changes in slides, so a test can compare the exact sequence of calls. The using-declaration
// makes the base's typed lookup callable from the tests.
class RecordingPanel : public Mod_ui基类 {
  public:
    std::vector<std::string> clicks;
    std::vector<std::pair<std::string, float>> slides;
    using Mod_ui基类::Fun_Get控件;

  protected:
    void OnClick(const std::string& name) override {
        // The base handler still runs, so recording adds to the panel's normal click behaviour
        // instead of replacing it.
        Mod_ui基类::OnClick(name);
        clicks.push_back(name);
    }
    void OnValueChanged(const std::string& name, float v) override { slides.push_back({name, v}); }
};

// A panel whose root carries a button too, with two buttons "Button_升级" (one of them also an
// image) and a text.
RecordingPanel* BuildPanel(GameObject* parent) {
    // The type name must be known before InstantiateJson meets it in the description. The call is
    // repeated on every build, so a test may build several panels.
    engine::RegisterComponentType<RecordingPanel>("RecordingPanel");
    Json desc = Json::parse(R"({"name": "面板", "components": [{"type": "Button"}],
        "children": [
          {"name": "行", "children": [{"name": "Button_升级", "components": [{"type": "Image"}, {"type": "Button"}]}]},
          {"name": "Button_升级", "active": false, "components": [{"type": "Button"}]},
          {"name": "Text_等级", "components": [{"type": "Text", "text": "Lv1"}]},
          {"name": "Slider_音效", "components": [{"type": "Slider", "maxValue": 100, "wholeNumbers": true}]}
        ]})");
    // Appended to the root's own component list, which puts the panel on the same object as the
    // root's button.
    desc["components"].push_back({{"type", "RecordingPanel"}});
    GameObject* go = engine::InstantiateJson(desc, parent, "test");
    return go ? go->GetComponent<RecordingPanel>() : nullptr;
}
}  // namespace

class PanelBase : public UiTest {};

TEST_F(PanelBase, RegistersControlsByNameDepthFirstAndDispatchesOncePerClick) {
    // Built on the Mid layer. BuildPanel gives null when the description can't be instantiated,
    // hence the assertion before first use.
    RecordingPanel* p = BuildPanel(Mod_ui管理器::GetInstance().mid.get());
    ASSERT_NE(p, nullptr);
    p->Init();  // a second Init must not attach a second listener
    p->Init();

    ASSERT_EQ(p->controlDic.count("Button_升级"), 1u);
    // Two buttons and one image share the name; the root's own button is not registered.
    EXPECT_EQ(p->controlDic["Button_升级"].size(), 3u);
    // Had the root been included in the walk, its button would appear here under the root's name.
    EXPECT_EQ(p->controlDic.count("面板"), 0u);
    Button* first = p->Fun_Get控件<Button>("Button_升级");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->gameObject().parent()->name(), "行");  // met first in depth-first order
    EXPECT_NE(p->Fun_Get控件<Image>("Button_升级"), nullptr);

    first->onClick.Invoke();
    GameObject* second = p->gameObject().Find("Button_升级");
    ASSERT_NE(second, nullptr);
    second->GetComponent<Button>()->onClick.Invoke();  // inactive controls are registered too
    // The third press, on the root's own button, must add nothing. The list below holds two
    // entries for three presses, and still two after the repeated Init calls.
    p->gameObject().GetComponent<Button>()->onClick.Invoke();
    EXPECT_EQ(p->clicks, (std::vector<std::string>{"Button_升级", "Button_升级"}));

    // 42 is a whole number within the slider's maximum of 100, so it is neither rounded nor
    // clamped and can be compared exactly.
    p->Fun_Get控件<engine::ui::Slider>("Slider_音效")->SetValue(42);
    ASSERT_EQ(p->slides.size(), 1u);
    EXPECT_EQ(p->slides[0].second, 42.f);
}

// A panel inside another: a press on the inner panel's button reaches both handlers and sounds once.
TEST_F(PanelBase, APressInANestedPanelReachesBothAndSoundsOnce) {
    RecordingPanel* outer = BuildPanel(Mod_ui管理器::GetInstance().mid.get());
    RecordingPanel* inner = BuildPanel(&outer->gameObject());
    // Must come after the inner panel is built, because the controls are collected from the
    // children present at that moment.
    outer->Init();  // the outer panel now also knows the inner panel's buttons
    auto& sound = Mod_声音::GetInstance();
    for (int press = 1; press <= 2; ++press) {
        Frames(1);
        // Emptied just before the press, so the size checked below counts this press alone. The
        // click lists are not emptied and therefore grow with press.
        sound.soundList.clear();
        inner->Fun_Get控件<Button>("Button_升级")->onClick.Invoke();
        Frames(1);
        EXPECT_EQ(inner->clicks.size(), static_cast<size_t>(press));
        EXPECT_EQ(outer->clicks.size(), static_cast<size_t>(press));
        EXPECT_EQ(sound.soundList.size(), 1u) << "press " << press;
    }
}

TEST_F(PanelBase, MissingControlLogsItsNameAndGivesNothing) {
    RecordingPanel* p = BuildPanel(Mod_ui管理器::GetInstance().mid.get());
    // Lookup goes by name and type together. A known name with the wrong type gives the same null
    // and the same log line as an unknown name.
    EXPECT_EQ(p->Fun_Get控件<Button>("Text_等级"), nullptr);  // exists, but only as a text
    EXPECT_TRUE(Logged("Text_等级 - 没有获取到这个控件"));
    EXPECT_EQ(p->Fun_Get控件<Text>("Text_没有"), nullptr);
    EXPECT_TRUE(Logged("Text_没有 - 没有获取到这个控件（面板 " + p->gameObject().path() + "："));
}

TEST_F(PanelBase, HideDestroysAtOnceOrAfterTheShrink) {
    RecordingPanel* quick = BuildPanel(Mod_ui管理器::GetInstance().mid.get());
    // A handle turns false once its object is gone, whereas the raw panel pointer would dangle
    // after the hide.
    engine::Handle<GameObject> quickObj = quick->gameObject().handle();
    quick->HideMe();
    Frames(1);
    EXPECT_FALSE(quickObj);

    RecordingPanel* slow = BuildPanel(Mod_ui管理器::GetInstance().mid.get());
    // With this flag set, showing grows the panel and hiding shrinks it before it is destroyed.
    // The quick panel above leaves it alone and is gone after one frame.
    slow->是否开启动画 = true;
    engine::Handle<GameObject> slowObj = slow->gameObject().handle();
    slow->ShowMe();
    // Two steps of 0.05 s land in the middle of the growth; after six steps in all the scale has
    // reached 1.
    Seconds(0.1);
    EXPECT_GT(slow->rectTransform->localScale.x, 0.f);
    EXPECT_LT(slow->rectTransform->localScale.x, 1.f);
    Seconds(0.2);
    EXPECT_FLOAT_EQ(slow->rectTransform->localScale.x, 1.f);
    EXPECT_FALSE(slow->是否在动画);
    slow->HideMe();
    Seconds(0.15);
    // Three steps into the shrink the object still exists, and this must hold before slow is
    // dereferenced again. Three more steps and it is gone.
    ASSERT_TRUE(slowObj);
    EXPECT_LT(slow->rectTransform->localScale.x, 1.f);
    Seconds(0.15);
    EXPECT_FALSE(slowObj);
}

TEST_F(PanelBase, ManagerFindsTheSixLayersAndHidePanelOfUnknownNameIsQuiet) {
    auto& ui = Mod_ui管理器::GetInstance();
    const char* names[] = {"Bot", "Mid", "Top", "System", "toast", "UI飘字"};
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(ui.GetLayerFather(i), nullptr) << names[i];
        EXPECT_EQ(ui.GetLayerFather(i)->name(), names[i]);
    }
    EXPECT_EQ(ui.GetLayerFather(6), nullptr);
    EXPECT_EQ(ui.GetLayerFather(-1), nullptr);
    // Checked before GetPanel, because the log must still be empty here and GetPanel on an unknown
    // name writes to it.
    ui.HidePanel("从未打开");
    EXPECT_TRUE(engine::LogHistory().empty());
    EXPECT_EQ(ui.GetPanel<Mod_ui基类>("从未打开"), nullptr);
    EXPECT_TRUE(Logged("没有得到面板从未打开"));
}

TEST_F(PanelBase, CustomPointerEventGoesToTheControlsTrigger) {
    RecordingPanel* p = BuildPanel(Mod_ui管理器::GetInstance().mid.get());
    Text* t = p->Fun_Get控件<Text>("Text_等级");
    int got = 0;
    Mod_ui管理器::Fun_自定义事件(t, engine::ui::PointerEvent::PointerClick, [&](const auto&) { ++got; });
    // The two listeners add different amounts, so the sum tells which ran: 11 means both, while 1
    // or 10 would mean that one had displaced the other.
    Mod_ui管理器::Fun_自定义事件(t, engine::ui::PointerEvent::PointerClick, [&](const auto&) { got += 10; });
    auto* trigger = t->gameObject().GetComponent<engine::ui::EventTrigger>();
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->triggers.size(), 2u);
    trigger->Fire(engine::ui::PointerEvent::PointerClick, {});
    EXPECT_EQ(got, 11);
}

TEST(FpsMeter, CountsFramesOverEachWindow) {
    // Each row fills one window: 2 frames of 0.5 s or 4 of 0.25 s make a second and show 2 and 4.
    // A single 3 s frame is a third of a frame per second and shows 0.
    struct Case {
        float frame;
        int frames;
        const char* shown;
    } cases[] = {{0.5f, 2, " Fps：2"}, {0.25f, 4, " Fps：4"}, {3.0f, 1, " Fps：0"}};
    for (const auto& c : cases) {
        GameObject* go = GameObject::Create("Fps");
        auto* text = go->AddComponent<Text>();
        auto* fps = go->AddComponent<Mod_Fps计算>();
        fps->tvFpsInfo = engine::Handle<Text>(text);
        // Stops one frame short of the window, so the text must still be empty. For the one-frame
        // row the loop doesn't run at all.
        for (int i = 0; i + 1 < c.frames; ++i) fps->Step(c.frame);
        EXPECT_EQ(text->text(), "") << c.frame;
        fps->Step(c.frame);
        EXPECT_EQ(text->text(), c.shown) << c.frame;
        EXPECT_EQ(fps->count, 0);
        // This test has no fixture to reset the world, so each row removes its own object.
        engine::ClearWorld();
    }
}
