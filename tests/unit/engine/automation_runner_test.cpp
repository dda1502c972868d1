// The automation script player over a small UI world: exit statuses, why a click did not land,
// typing, sliding and toggling through the pointer path, what print, dump and log write, repeats,
// waits for a text in real time and presses that must be refused.
#include <sstream>

#include "engine/automation/runner.hpp"
#include "engine/platform/log.hpp"
#include "ui_fixture.hpp"

using namespace uitest;
namespace au = engine::automation;

class AutomationRunner : public UiWorld {
  protected:
    void SetUp() override {
        UiWorld::SetUp();
        n = 1;
        GameObject* panel = Make("Panel", canvas, {0, 0, 1080, 1920});
        level = Make("Text_等级", panel, {0, 1700, 600, 100})->AddComponent<ui::Text>();
        level->SetText("Lv1");
        ui::Button* up = MakeButton("Button_升级", panel, {100, 100, 300, 120}, nullptr);
        up->onClick.AddListener([this] { level->SetText("Lv" + std::to_string(++n)); });
        Make("Text", &up->gameObject(), {0, 0, 300, 120})->AddComponent<ui::Text>()->SetText("升级");
        MakeButton("Button_隐藏", panel, {500, 100, 300, 120}, nullptr)->gameObject().SetActive(false);

        GameObject* field = MakeImage("InputField_兑换码", panel, {100, 400, 600, 100});
        Make("Text", field, {0, 0, 600, 100})->AddComponent<ui::Text>();
        input = field->AddComponent<ui::InputField>();
        input->edit().SetContent(ui::TextEdit::Content::IntegerNumber);

        GameObject* s = MakeImage("Slider_音效", panel, {100, 600, 800, 50});
        slider = s->AddComponent<ui::Slider>();
        slider->maxValue = 100;
        slider->wholeNumbers = true;

        toggle = MakeImage("Toggle_音乐", panel, {100, 800, 100, 100})->AddComponent<ui::Toggle>();

        GameObject* system = Make("System", canvas, {0, 0, 1080, 1920});
        popup = MakeImage("Popup", system, {0, 0, 1080, 1920});
        Make("Text", popup, {0, 0, 1080, 100})->AddComponent<ui::Text>()->SetText("确定要清空存档吗？");
        popup->SetActive(false);
    }

    int Play(const std::string& script) {
        out.str("");
        err.str("");
        au::ParseResult parsed = au::ParseScript(script);
        EXPECT_TRUE(parsed.ok()) << parsed.error;
        au::Hooks hooks;
        hooks.runFrame = [this](double) {
            ++frames;
            realNow += 0.001;  // a frame costs a little real time
            if (everyFrame) everyFrame();
            ui::EventSystem::Get().Dispatch();
            ui::RunLayout();
        };
        hooks.realTime = [this] { return realNow; };
        hooks.sleep = [this](double s) {
            realNow += s;
            slept += s;
        };
        hooks.popups = [this] {
            return popup->activeSelf() ? std::vector<std::string>{"Popup"} : std::vector<std::string>{};
        };
        hooks.quit = [this] { ++quits; };
        au::Runner runner(hooks, 0.05, out, err);
        return runner.Run(parsed.commands);
    }

    ui::Text* level = nullptr;
    ui::InputField* input = nullptr;
    ui::Slider* slider = nullptr;
    ui::Toggle* toggle = nullptr;
    GameObject* popup = nullptr;
    int n = 1, frames = 0, quits = 0;
    std::ostringstream out, err;
    std::function<void()> everyFrame;  // runs at the start of each frame
    double realNow = 0, slept = 0;     // the runner's real clock, which only its sleeps and frames move
};

TEST_F(AutomationRunner, ExitStatusAndWhyAClickFailed) {
    struct Case {
        const char* script;
        int status;
        const char* err;  // a part of the error output; "" for none
    };
    const Case cases[] = {
        {"click Canvas/**/Button_升级\nexpect Canvas/**/Text_等级 Lv2\n", au::kOk, ""},
        {"click-text 升级\nexpect Canvas/Panel/Text_等级 Lv2\n", au::kOk, ""},
        {"expect Canvas/Panel/Text_等级 Lv9\n", au::kExpectationFailed,
         "line 1: expect Canvas/Panel/Text_等级 Lv9: expectation failed: shows 'Lv1', wanted 'Lv9'"},
        {"click Canvas/Panel/Nope\n", au::kExpectationFailed, "no object at Canvas/Panel/Nope"},
        {"click Canvas/Panel/Button_隐藏\n", au::kExpectationFailed,
         "not clicked: Canvas/Panel/Button_隐藏 is hidden (inactive)"},
        {"click-text 没有这个\n", au::kExpectationFailed, "no visible button labelled '没有这个'"},
        {"type Canvas/Panel/Text_等级 12\n", au::kScriptError,
         "Canvas/Panel/Text_等级 is not an input field"},
        // A failed line does not stop the script; quit does.
        {"expect Canvas/Panel/Text_等级 Lv9\nclick Canvas/**/Button_升级\nexpect Canvas/**/Text_等级 Lv2\n",
         au::kExpectationFailed, "wanted 'Lv9'"},
        {"quit\nexpect Canvas/Panel/Text_等级 Lv9\n", au::kOk, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        SetUp();
        EXPECT_EQ(Play(c.script), c.status);
        EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
        if (!*c.err) {
            EXPECT_EQ(err.str(), "");
        }
    }
    EXPECT_EQ(quits, 1);
}

TEST_F(AutomationRunner, ClickUnderAnOpenPopupDoesNotFire) {
    popup->SetActive(true);
    EXPECT_EQ(Play("click Canvas/**/Button_升级\npopups\n"), au::kExpectationFailed);
    EXPECT_NE(err.str().find("is covered by Canvas/System/Popup"), std::string::npos) << err.str();
    EXPECT_EQ(level->text(), "Lv1");
    EXPECT_EQ(out.str(), "popup 1: Popup\n");
    popup->SetActive(false);
    EXPECT_EQ(Play("click Canvas/**/Button_升级\npopups\n"), au::kOk);
    EXPECT_EQ(level->text(), "Lv2");
    EXPECT_EQ(out.str(), "(no popups)\n");
}

TEST_F(AutomationRunner, TypeSlideAndToggleGoThroughThePointer) {
    input->SetText("99");
    EXPECT_EQ(Play("type Canvas/**/InputField_兑换码 12a3\n"
                   "slide Canvas/**/Slider_音效 30\n"
                   "toggle Canvas/**/Toggle_音乐 on\n"
                   "toggle Canvas/**/Toggle_音乐 on\n"
                   "print Canvas/**/InputField_兑换码\n"),
              au::kOk)
        << err.str();
    EXPECT_EQ(input->text(), "123");  // replaced, and filtered like typed text
    EXPECT_FALSE(input->focused());   // the edit was confirmed
    EXPECT_EQ(slider->value(), 30);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(out.str(), "123\n");
}

TEST_F(AutomationRunner, WaitAdvancesFixedStepsAndLogShowsNewLines) {
    EXPECT_EQ(Play("frames 3\nwait 1\n"), au::kOk);
    EXPECT_EQ(frames, 3 + 20);
    engine::Log("before the script");  // seen by no one: the runner starts after it
    frames = 0;
    std::string script = "log\nclick Canvas/**/Button_升级\nlog\n";
    out.str("");
    au::ParseResult parsed = au::ParseScript(script);
    au::Hooks hooks;
    hooks.runFrame = [&](double) {
        ui::EventSystem::Get().Dispatch();
        engine::Log("frame");
    };
    au::Runner runner(hooks, 0.05, out, err);
    EXPECT_EQ(runner.Run(parsed.commands), au::kOk);
    EXPECT_EQ(out.str(), "log: frame\nlog: frame\n");
}

TEST_F(AutomationRunner, DumpListsTheActiveSubtreeWithTexts) {
    EXPECT_EQ(Play("dump Canvas/Panel\n"), au::kOk);
    EXPECT_EQ(out.str(),
              "Panel\n"
              "  Text_等级 \"Lv1\"\n"
              "  Button_升级 [Button]\n"
              "    Text \"升级\"\n"
              "  InputField_兑换码 [InputField \"\"]\n"
              "    Text \"\"\n"
              "  Slider_音效 [Slider 0]\n"
              "  Toggle_音乐 [Toggle off]\n");
}

TEST_F(AutomationRunner, LogKeepsShowingNewLinesPastTheHistoryLimit) {
    au::ParseResult parsed = au::ParseScript("frames 1\nlog\nframes 1\nlog\n");
    au::Hooks hooks;
    int frame = 0;
    hooks.runFrame = [&](double) {
        ++frame;
        for (int i = 0; i < 5100; ++i) engine::Log("busy");  // more than the history keeps
        engine::Log("frame " + std::to_string(frame) + " done");
    };
    std::ostringstream o, e;
    au::Runner runner(hooks, 0.05, o, e);
    EXPECT_EQ(runner.Run(parsed.commands), au::kOk);
    std::string s = o.str();
    EXPECT_NE(s.find("log: frame 1 done\n"), std::string::npos);
    EXPECT_NE(s.find("log: frame 2 done\n"), std::string::npos);
    EXPECT_LT(s.find("frame 1 done"), s.find("frame 2 done"));
}

TEST_F(AutomationRunner, RepeatPlaysItsBodyTheGivenTimesNestedOrNot) {
    struct Case {
        const char* script;
        int frames;
        const char* level;  // after the script
    };
    const Case cases[] = {
        {"repeat 3\nframes 2\nend\n", 6, "Lv1"},
        {"repeat 2\n repeat 3\n  frames 1\n end\n frames 10\nend\nframes 1\n", 27, "Lv1"},
        {"repeat 0\nframes 5\nend\nframes 1\n", 1, "Lv1"},
        {"repeat 1\nrepeat 0\nframes 5\nend\nframes 2\nend\n", 2, "Lv1"},
        // A click is a press and a release, a frame each.
        {"repeat 4\nclick Canvas/**/Button_升级\nend\n", 8, "Lv5"},
        {"repeat 3\nclick Canvas/**/Button_升级\nrepeat 2\nclick Canvas/**/Button_升级\nend\nend\n", 18,
         "Lv10"},
        // Quit inside a body ends the whole script.
        {"repeat 5\nframes 1\nquit\nend\nframes 100\n", 1, "Lv1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        SetUp();
        frames = 0;
        EXPECT_EQ(Play(c.script), au::kOk) << err.str();
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(level->text(), c.level);
    }
}

TEST_F(AutomationRunner, WaitUntilRunsFramesAtRealPaceUntilTheTextShows) {
    struct Case {
        const char* script;
        int showsAt;  // the frame from which the level reads Lv7 (0: never)
        int status;
        int frames;       // frames the wait ran
        const char* err;  // a part of the error output; "" for none
    };
    const Case cases[] = {
        {"wait-until Canvas/Panel/Text_等级 Lv7\n", 5, au::kOk, 5, ""},
        {"wait-until Canvas/Panel/Text_等级 Lv1\n", 0, au::kOk, 0, ""},  // holds already: no frame
        // One fixed step of 0.05 s per 0.05 s of real time: 1 s is twenty frames past the first.
        {"wait-until Canvas/Panel/Text_等级 Lv7 1\n", 0, au::kExpectationFailed, 21,
         "line 1: wait-until Canvas/Panel/Text_等级 Lv7 1: timed out after 1 s: shows 'Lv1', wanted 'Lv7'"},
        {"wait-until Canvas/Panel/Text_没有 Lv7 0.5\n", 0, au::kExpectationFailed, 11,
         "timed out after 0.5 s: no active object at Canvas/Panel/Text_没有"},
        // A failed wait does not stop the script.
        {"wait-until Canvas/Panel/Text_等级 Lv9 0.2\nexpect Canvas/Panel/Text_等级 Lv8\n", 0,
         au::kExpectationFailed, 5, "line 2: expect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        SetUp();
        frames = 0;
        realNow = slept = 0;
        everyFrame = [&] {
            if (c.showsAt && frames >= c.showsAt) level->SetText("Lv7");
        };
        EXPECT_EQ(Play(c.script), c.status);
        EXPECT_EQ(frames, c.frames);
        EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
        if (!*c.err) {
            EXPECT_EQ(err.str(), "");
        }
        // The frames were paced, not run flat out: the game's time never ran ahead of real time.
        EXPECT_LE(frames * 0.05, realNow + 0.05 + 1e-9);
        if (frames > 1) {
            EXPECT_GT(slept, 0);
        }
    }
    everyFrame = nullptr;
}

TEST_F(AutomationRunner, WaitUntilSeesAnObjectThatAppearsLater) {
    popup->SetActive(false);
    everyFrame = [&] {
        if (frames == 3) popup->SetActive(true);
    };
    EXPECT_EQ(Play("wait-until Canvas/System/Popup 清空存档\n"), au::kOk) << err.str();
    EXPECT_EQ(frames, 3);
    everyFrame = nullptr;
}

TEST_F(AutomationRunner, WaitUntilLogWaitsForANewLine) {
    engine::Log("已连接 before the script");  // older than the runner: not seen
    everyFrame = [&] {
        if (frames == 4) engine::Log("http://127.0.0.1/x: 已连接");
    };
    EXPECT_EQ(Play("wait-until log 已连接\n"), au::kOk) << err.str();
    EXPECT_EQ(frames, 4);
    // A log command empties what the next wait looks at.
    frames = 0;
    EXPECT_EQ(Play("frames 5\nlog\nwait-until log 已连接 0.3\n"), au::kExpectationFailed);
    EXPECT_NE(err.str().find("timed out after 0.3 s: no new log line with '已连接'"), std::string::npos)
        << err.str();
    everyFrame = nullptr;
}

TEST_F(AutomationRunner, ExpectRefusedHoldsOnlyWhenNoControlTakesThePress) {
    auto* up = engine::GameObject::FindInWorld("Canvas/Panel/Button_升级")->GetComponent<ui::Button>();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* script;
        int status;
        const char* err;  // a part of the error output; "" for none
    };
    const Case cases[] = {
        {"taken", [] {}, "expect-refused click Canvas/Panel/Button_升级\n", au::kExpectationFailed,
         "expectation failed: the press was taken by Canvas/Panel/Button_升级"},
        {"taken by label", [] {}, "expect-refused click-text 升级\n", au::kExpectationFailed,
         "the press was taken by"},
        {"disabled", [&] { up->interactable = false; }, "expect-refused click Canvas/Panel/Button_升级\n",
         au::kOk, ""},
        {"disabled by label", [&] { up->interactable = false; }, "expect-refused click-text 升级\n", au::kOk,
         ""},
        {"covered", [&] { popup->SetActive(true); }, "expect-refused click Canvas/Panel/Button_升级\n",
         au::kOk, ""},
        {"hidden", [] {}, "expect-refused click Canvas/Panel/Button_隐藏\n", au::kOk, ""},
        // A path that names nothing is a mistake in the script, not a refusal.
        {"missing", [] {}, "expect-refused click Canvas/Panel/Button_没有\n", au::kExpectationFailed,
         "no object at Canvas/Panel/Button_没有"},
        {"no label", [] {}, "expect-refused click-text 没有这个\n", au::kExpectationFailed,
         "no visible button labelled '没有这个'"},
        // A press that only lands on a plain image reaches no handler.
        {"plain text", [] {}, "expect-refused click Canvas/Panel/Text_等级\n", au::kOk, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        up = engine::GameObject::FindInWorld("Canvas/Panel/Button_升级")->GetComponent<ui::Button>();
        c.arrange();
        EXPECT_EQ(Play(c.script), c.status);
        EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
        if (!*c.err) {
            EXPECT_EQ(err.str(), "");
        }
        const bool taken = std::string(c.err).find("taken") != std::string::npos;
        EXPECT_EQ(level->text(), taken ? "Lv2" : "Lv1") << "a refused press changes nothing";
    }
}
