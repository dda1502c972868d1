// Raycasts and input dispatch: the topmost target gets the event; hidden, covered and
// non-interactable controls do not; toggles, sliders, scroll views and input fields through the
// same pointer path a player uses.
#include <string>
#include <vector>

#include "engine/core/frame.hpp"
#include "engine/core/scene.hpp"
#include "engine/ui/popup_layer.hpp"

#include "ui_fixture.hpp"

using namespace uitest;

// The buttons overlap between x = 300 and 500. Sibling order decides which one gets the press, so
// the second one made wins at (350, 200), and once it is inactive the same point goes to the
// first.
TEST_F(UiWorld, TopmostRaycastTargetTakesTheClick) {
    int below = 0, above = 0;
    MakeButton("Below", canvas, {100, 100, 400, 200}, &below);
    ui::Button* top = MakeButton("Above", canvas, {300, 100, 400, 200}, &above);
    Tap({350, 200});  // the overlap: the later sibling is drawn on top
    Tap({150, 200});  // only the lower one there
    EXPECT_EQ(above, 1);
    EXPECT_EQ(below, 1);

    top->gameObject().SetActive(false);  // hidden controls take nothing
    Tap({350, 200});
    EXPECT_EQ(above, 1);
    EXPECT_EQ(below, 2);

    // A text on top that is no raycast target lets the click through.
    GameObject* label = Make("Label", canvas, {100, 100, 400, 200});
    // The label covers the whole lower button and is drawn after it, yet the tap still counts:
    // nothing here turns raycasts off, so a Text lets them through by default while an Image
    // catches them.
    label->AddComponent<ui::Text>()->SetText("升级");
    Tap({150, 200});
    EXPECT_EQ(below, 3);
}

TEST_F(UiWorld, PopupsAndGroupsBlockWhatLiesUnder) {
    int under = 0, ok = 0;
    GameObject* bot = Make("Bot", canvas, {0, 0, 1080, 1920});
    // Bot and System are bare objects without an Image, so they catch nothing themselves. System
    // is made second, which puts its popups above what is in Bot.
    GameObject* system = Make("System", canvas, {0, 0, 1080, 1920});
    ui::Button* upgrade = MakeButton("Button_升级", bot, {100, 100, 300, 120}, &under);
    GameObject* popup = MakeImage("信息框", system, {0, 0, 1080, 1920});  // full-screen dim
    MakeButton("Button_确定", popup, {400, 800, 280, 120}, &ok);

    Tap(ui::WorldRectOf(&upgrade->gameObject()).center());
    EXPECT_EQ(under, 0);
    ui::ClickProbe probe = ui::ProbeClick(&upgrade->gameObject());
    EXPECT_FALSE(probe.ok);
    EXPECT_EQ(probe.reason, "covered by Canvas/System/信息框");
    TapCentre(popup->Find("Button_确定"));
    EXPECT_EQ(ok, 1);

    // A CanvasGroup that lets raycasts through uncovers the button; one that is not interactable
    // keeps its buttons from firing while still catching the press.
    auto* group = popup->AddComponent<ui::CanvasGroup>();
    group->blocksRaycasts = false;
    TapCentre(&upgrade->gameObject());
    EXPECT_EQ(under, 1);
    group->blocksRaycasts = true;
    group->interactable = false;
    TapCentre(popup->Find("Button_确定"));
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(ui::ProbeClick(popup->Find("Button_确定")).reason, "not interactable");

    popup->SetActive(false);
    TapCentre(&upgrade->gameObject());
    EXPECT_EQ(under, 2);
}

TEST_F(UiWorld, ProbeNamesWhyAClickCannotLand) {
    int n = 0;
    GameObject* panel = Make("Panel", canvas, {0, 0, 1080, 1920});
    ui::Button* b = MakeButton("Button_x", panel, {100, 100, 200, 100}, &n);
    GameObject* go = &b->gameObject();
    struct Case {
        const char* what;
        // arrange breaks one condition and undo restores it, so that a case fails for its own
        // reason alone. They capture the locals by reference and run in the loop below, while
        // those are still alive.
        std::function<void()> arrange, undo;
        std::string reason;
    };
    const Case cases[] = {
        {"itself inactive", [&] { go->SetActive(false); }, [&] { go->SetActive(true); }, "hidden (inactive)"},
        {"parent inactive", [&] { panel->SetActive(false); }, [&] { panel->SetActive(true); },
         "hidden: Canvas/Panel is inactive"},
        {"scaled to nothing",
         [&] {
             ui::RectOf(go)->localScale = {0, 0};
         },
         [&] {
             ui::RectOf(go)->localScale = {1, 1};
         },
         "has no size on screen"},
        {"not interactable", [&] { b->interactable = false; }, [&] { b->interactable = true; },
         "not interactable"},
        {"off the canvas",
         [&] {
             ui::RectOf(go)->anchoredPosition = {-500, 100};
         },
         [&] {
             ui::RectOf(go)->anchoredPosition = {100, 100};
         },
         "outside the canvas"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        ui::ClickProbe p = ui::ProbeClick(go);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.reason, c.reason);
        // The tap checks the probe against real input: where the probe says no, a click must not
        // arrive.
        TapCentre(go);
        EXPECT_EQ(n, 0);
        c.undo();
    }
    EXPECT_TRUE(ui::ProbeClick(go).ok);
    // Clicking a label inside a button reaches the button.
    GameObject* label = Make("Text", go, {0, 0, 200, 100});
    label->AddComponent<ui::Text>()->SetText("确定");
    // The probe starts from the label but asks whether the click reaches the button above it in
    // the hierarchy. The Text takes no raycast, so the ray ends on the button's own Image.
    EXPECT_TRUE(ui::ProbeClick(label).ok);
}

TEST_F(UiWorld, ReleaseOutsideThePressedButtonIsNoClick) {
    int pressed = 0, other = 0;
    MakeButton("B", canvas, {100, 100, 200, 100}, &pressed);
    MakeButton("Other", canvas, {500, 100, 200, 100}, &other);
    struct Case {
        const char* where;
        ui::Vec2 release;
    };
    const Case cases[] = {{"over empty space", {900, 900}}, {"over another button", {600, 150}}};
    auto& es = ui::EventSystem::Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Press and release sit in the queue together and are handled in order by one Dispatch. A
        // click needs both on the same button; (600, 150) lies in Other, which saw no press.
        es.PointerDown({150, 150});
        es.PointerUp(c.release);
        es.Dispatch();
        EXPECT_EQ(pressed, 0);
        EXPECT_EQ(other, 0);  // released over, never pressed
    }
    Tap({150, 150});
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(other, 0);
}

// The page dispatches each tap between frames. A scene switch asked for by a click waits for the
// next frame's destroy phase: the rest of the click still runs on the pressed button's objects.
TEST_F(UiWorld, SceneAskedForByAClickBetweenFramesWaitsForTheFrame) {
    // The source gives the same small scene for any name. It and the hook outlive a single call,
    // so both are reset at the end; the hook refers to the local switches and must not survive it.
    engine::SetSceneSource([](std::string_view) -> std::optional<nlohmann::ordered_json> {
        return nlohmann::ordered_json::parse(R"({"children": [{"name": "Next"}]})");
    });
    int switches = 0;
    engine::SetSceneSwitchHook([&switches] {
        EXPECT_EQ(GameObject::FindInWorld("Canvas"), nullptr);  // the old scene is gone
        EXPECT_EQ(GameObject::FindInWorld("Next"), nullptr);    // the new one not there yet
        ++switches;
    });
    ui::Button* b = MakeButton("Button_确定", canvas, {100, 100, 200, 100}, nullptr);
    std::vector<std::string> seen;
    b->onClick.AddListener([&seen, b] {
        EXPECT_TRUE(engine::LoadScene("Next"));
        seen.push_back(b->gameObject().name());  // the pressed button is still whole
    });
    // A second listener on the same click runs after the load was asked for. It needs the parent
    // chain for the path, so it would break if the canvas had been destroyed in between.
    b->onClick.AddListener([&seen, b] { seen.push_back(b->gameObject().path()); });
    Tap({150, 150});
    EXPECT_EQ(seen, (std::vector<std::string>{"Button_确定", "Canvas/Button_确定"}));
    EXPECT_TRUE(engine::IsSceneLoadPending());
    EXPECT_NE(GameObject::FindInWorld("Canvas/Button_确定"), nullptr);
    EXPECT_EQ(switches, 0);

    // The frame carries out the waiting switch: old world destroyed, hook called, new scene built.
    // From here on canvas and b point at destroyed objects and must not be used; TearDown does not
    // touch them.
    engine::RunFrame(0.1);
    EXPECT_FALSE(engine::IsSceneLoadPending());
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(GameObject::FindInWorld("Canvas"), nullptr);
    EXPECT_NE(GameObject::FindInWorld("Next"), nullptr);
    // Outside input and frames a switch is still immediate (the first scene at start).
    ASSERT_TRUE(engine::LoadScene("Next"));
    EXPECT_EQ(switches, 2);
    engine::SetSceneSwitchHook(nullptr);
    engine::SetSceneSource(nullptr);
}

TEST_F(UiWorld, ToggleGroupReportsSwitchOffBeforeSwitchOn) {
    GameObject* bar = Make("导航栏", canvas, {0, 0, 1080, 150});
    auto* group = bar->AddComponent<ui::ToggleGroup>();
    std::vector<std::string> events;
    std::vector<ui::Toggle*> tabs;
    for (int i = 0; i < 3; ++i) {
        GameObject* t = MakeImage("Toggle_" + std::to_string(i), bar, {i * 360.f, 0, 360, 150});
        auto* tog = t->AddComponent<ui::Toggle>();
        // The starting state is set before the listener is added and without notice, so events
        // begins empty with tab 0 on. The listener copies i, as the loop variable is gone when a
        // tap comes.
        tog->SetIsOnWithoutNotify(i == 0);
        tog->onValueChanged.AddListener(
            [&events, i](bool on) { events.push_back(std::to_string(i) + (on ? " on" : " off")); });
        tabs.push_back(tog);
    }
    EXPECT_EQ(tabs[0]->group.get(), group);  // joined the group on its parent
    TapCentre(&tabs[1]->gameObject());
    EXPECT_EQ(events, (std::vector<std::string>{"0 off", "1 on"}));
    EXPECT_TRUE(tabs[1]->isOn());
    EXPECT_FALSE(tabs[0]->isOn());
    events.clear();
    TapCentre(&tabs[1]->gameObject());  // the last one on stays on
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(tabs[1]->isOn());
    group->allowSwitchOff = true;
    TapCentre(&tabs[1]->gameObject());
    EXPECT_EQ(events, (std::vector<std::string>{"1 off"}));
    EXPECT_FALSE(group->AnyTogglesOn());
}

TEST_F(UiWorld, SliderFollowsThePointerAndRoundsWholeNumbers) {
    GameObject* go = MakeImage("Slider_音效", canvas, {100, 500, 800, 60});
    GameObject* fill = Make("Fill", go, {0, 0, 10, 60});
    auto* s = go->AddComponent<ui::Slider>();
    s->minValue = 0;
    s->maxValue = 100;
    s->wholeNumbers = true;
    s->fillRect = fill->handle();
    std::vector<float> seen;
    s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    struct Case {
        float x;
        float want;
    };
    // The track runs from x = 100 to 900, so the value is (x - 100) / 8 before rounding. 0.304
    // along gives 30.4, which rounds to the 30 already held and is not reported; 101 gives 0.125,
    // so 0; 899.9 gives 99.99, so 100.
    for (Case c :
         {Case{100 + 800 * 0.3f, 30}, Case{100 + 800 * 0.304f, 30}, Case{101, 0}, Case{899.9f, 100}}) {
        Tap({c.x, 530});
        EXPECT_EQ(s->value(), c.want) << c.x;
    }
    EXPECT_EQ(seen, (std::vector<float>{30, 0, 100}));  // no report when the value stays
    EXPECT_FLOAT_EQ(ui::WorldRectOf(fill).w, 800);      // the fill follows the value
    // Dragging moves it too.
    auto& es = ui::EventSystem::Get();
    // The press sets 50 and the move 25, as (300 - 100) / 8. After the press the slider keeps the
    // pointer, so the later move to -200, far outside its rectangle, still counts and is clamped
    // to 0.
    es.PointerDown({500, 530});
    es.PointerMove({300, 530});
    es.Dispatch();
    EXPECT_EQ(s->value(), 25);
    es.PointerMove({-200, 530});  // past the end: clamped
    es.PointerUp({-200, 530});
    es.Dispatch();
    EXPECT_EQ(s->value(), 0);
    // NaN compares false with both limits, so a plain clamp could let it through; the value must
    // stay a real number.
    s->SetValue(NAN);
    EXPECT_EQ(s->value(), 0);
    Tap(s->PointForValue(70));
    EXPECT_EQ(s->value(), 70);
}

TEST_F(UiWorld, SliderDrivesTheFillAmountOfAFilledImageAndLeavesItsRectangle) {
    GameObject* go = Make("Slider_进度", canvas, {100, 500, 600, 600});
    GameObject* ring = MakeImage("Fill", go, {100, 500, 600, 600});
    auto* image = ring->GetComponent<ui::Image>();
    image->fillMethod = ui::FillMethod::Radial360;
    auto* s = go->AddComponent<ui::Slider>();
    s->maxValue = 6666;
    s->fillRect = ring->handle();
    for (float v : {0.f, 1666.5f, 6666.f}) {
        // A filled image is driven through fillAmount, a share from 0 to 1: 1666.5 / 6666 = 0.25.
        // The value keeps its half because whole numbers were not asked for, and the width stays
        // 600, where a plain fill would be resized.
        s->SetValueWithoutNotify(v);
        EXPECT_FLOAT_EQ(image->fillAmount, v / 6666) << v;
        EXPECT_FLOAT_EQ(ui::WorldRectOf(ring).w, 600) << v;
    }
}

TEST_F(UiWorld, ScrollViewScrollsClipsAndCancelsClicksOnDrag) {
    GameObject* view = MakeImage("Scroll View", canvas, {100, 100, 600, 400});
    GameObject* viewport = Make("Viewport", view, {0, 0, 600, 400});
    GameObject* content = Make("Content", viewport, {0, 0, 600, 1000});
    auto* crt = ui::RectOf(content);
    // With anchor and pivot at the top left, a positive y lifts the content above the viewport's
    // top edge, so y equals the distance scrolled. Content 1000 high in a viewport 400 high gives
    // a range of 0 to 600.
    crt->anchorMin = crt->anchorMax = crt->pivot = {0, 1};
    crt->anchoredPosition = {0, 0};  // top edges aligned
    int clicks = 0;
    ui::Button* row = MakeButton("Row", content, {0, 900, 600, 100}, &clicks);
    ui::Button* hidden = MakeButton("Far", content, {0, 0, 600, 100}, nullptr);
    auto* sr = view->AddComponent<ui::ScrollRect>();
    EXPECT_EQ(sr->content.get(), content);
    // Far lies at canvas y -500 to -400, so it is off the canvas too, but the probe names the
    // clipping viewport, which tells the reader that scrolling would help.
    EXPECT_EQ(ui::ProbeClick(&hidden->gameObject()).reason,
              "scrolled out of view of Canvas/Scroll View/Viewport");
    EXPECT_FLOAT_EQ(sr->verticalNormalizedPosition(), 1);

    auto& es = ui::EventSystem::Get();
    es.Wheel({300, 300}, {0, -2});  // towards the user: further down the list
    es.Dispatch();
    EXPECT_FLOAT_EQ(crt->anchoredPosition.y, 2 * sr->scrollSensitivity);
    es.Wheel({300, 300}, {0, -100});
    es.Dispatch();
    EXPECT_FLOAT_EQ(crt->anchoredPosition.y, 600);  // clamped at the bottom
    EXPECT_FLOAT_EQ(sr->verticalNormalizedPosition(), 0);
    EXPECT_TRUE(ui::ProbeClick(&hidden->gameObject()).ok);
    sr->SetVerticalNormalizedPosition(1);
    EXPECT_FLOAT_EQ(crt->anchoredPosition.y, 0);

    // A press on a row that turns into a drag scrolls and does not click.
    ui::Vec2 start = ui::WorldRectOf(&row->gameObject()).center();
    es.PointerDown(start);
    // The drag follows the pointer in full: 150 up from the press moves the content by 150, with
    // no threshold taken off. It ends at y = 600, above the view's top edge at 500, and still
    // counts.
    es.PointerMove({start.x, start.y + 50});
    es.PointerMove({start.x, start.y + 150});
    es.PointerUp({start.x, start.y + 150});
    es.Dispatch();
    EXPECT_EQ(clicks, 0);
    EXPECT_FLOAT_EQ(crt->anchoredPosition.y, 150);
    sr->SetVerticalNormalizedPosition(1);
    Tap(ui::WorldRectOf(&row->gameObject()).center());
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiWorld, InputFieldTakesTextWhileFocused) {
    GameObject* go = MakeImage("InputField_兑换码", canvas, {100, 800, 800, 100});
    GameObject* text = Make("Text", go, {0, 0, 800, 100});
    text->AddComponent<ui::Text>();
    GameObject* placeholder = Make("Placeholder", go, {0, 0, 800, 100});
    placeholder->AddComponent<ui::Text>()->SetText("请输入兑换码");
    auto* field = go->AddComponent<ui::InputField>();
    std::vector<std::string> ended;
    field->onEndEdit.AddListener([&](std::string s) { ended.push_back(s); });
    auto& es = ui::EventSystem::Get();
    bool wanted = false;
    es.onTextInputWanted = [&](bool on) { wanted = on; };

    es.TextInput("ignored");  // nothing focused yet
    es.Dispatch();
    EXPECT_EQ(field->text(), "");
    TapCentre(go);
    EXPECT_TRUE(field->focused());
    EXPECT_TRUE(wanted);
    EXPECT_FALSE(placeholder->activeSelf());
    es.TextInput("VIP礼包");
    // Backspace removes one whole character, the three UTF-8 bytes of 包, and not a single byte,
    // which would leave a broken string. Typing and keys stay in order in the queue, so 8 lands
    // after the deletion.
    es.KeyDown(ui::EventSystem::Key::Backspace);
    es.TextInput("8");
    es.Dispatch();
    EXPECT_EQ(field->text(), "VIP礼8");
    EXPECT_EQ(text->GetComponent<ui::Text>()->text(), "VIP礼8");
    es.KeyDown(ui::EventSystem::Key::Enter);
    es.Dispatch();
    EXPECT_FALSE(field->focused());
    EXPECT_FALSE(wanted);
    EXPECT_EQ(ended, (std::vector<std::string>{"VIP礼8"}));

    // Integer-only fields drop other characters; a press elsewhere ends the edit.
    field->edit().SetContent(ui::TextEdit::Content::IntegerNumber);
    field->SetText("");
    TapCentre(go);
    // The field filters characters one by one instead of refusing the whole text, so 1a2.3 becomes
    // 123. The tap at (10, 10) hits no control, which is enough to take the focus away and report
    // the edit.
    es.TextInput("1a2.3");
    es.Dispatch();
    Tap({10, 10});
    EXPECT_EQ(field->text(), "123");
    EXPECT_EQ(ended.back(), "123");
    EXPECT_EQ(es.focused(), nullptr);
    // The callback refers to the local wanted, so it is removed from the shared event system
    // before the test returns.
    es.onTextInputWanted = nullptr;
}

TEST_F(UiWorld, EventTriggerAndEscapeHook) {
    GameObject* go = MakeImage("资源模板", canvas, {0, 0, 500, 500});
    auto* trig = go->AddComponent<ui::EventTrigger>();
    std::vector<ui::Vec2> clicks;
    int downs = 0;
    trig->Add(ui::PointerEvent::PointerClick,
              [&](const ui::PointerEventData& d) { clicks.push_back(d.position); });
    trig->Add(ui::PointerEvent::PointerDown, [&](const ui::PointerEventData&) { ++downs; });
    Tap({123, 45});
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_FLOAT_EQ(clicks[0].x, 123);
    EXPECT_EQ(downs, 1);

    int escapes = 0;
    auto& es = ui::EventSystem::Get();
    es.escapeHandler = [&] {
        ++escapes;
        return true;
    };
    es.KeyDown(ui::EventSystem::Key::Escape);
    es.Dispatch();
    EXPECT_EQ(escapes, 1);
}

TEST_F(UiWorld, OpenPopupTextsListsTheLayersOpenBoxesLowestFirst) {
    GameObject* system = Make("System", canvas, {0, 0, 1080, 1920});
    auto box = [&](const std::string& name) {
        // Later boxes are later siblings and so lie higher, which sets the order of the list. The
        // text sits two levels down, below the card, so the search must go deeper than the box's
        // direct children. The button has no Text and adds nothing.
        GameObject* p = MakeImage(name, system, {0, 0, 1080, 1920});
        GameObject* card = Make("卡片", p, {90, 600, 900, 600});
        Make("Text_具体内容", card, {0, 200, 900, 300})->AddComponent<ui::Text>()->SetText(name + "的内容");
        MakeButton("Button_关闭", card, {300, 40, 300, 96}, nullptr);
        return p;
    };
    box("信息框");
    GameObject* confirm = box("确定框");
    EXPECT_EQ(ui::OpenPopupTexts(system),
              (std::vector<std::string>{"信息框: 信息框的内容", "确定框: 确定框的内容"}));
    confirm->SetActive(false);
    EXPECT_EQ(ui::OpenPopupTexts(system), (std::vector<std::string>{"信息框: 信息框的内容"}));
    EXPECT_TRUE(ui::OpenPopupTexts(nullptr).empty());
}
