// The home screen's behaviours: the tab bar, the window page's buttons and red dots, the blinking
// marker, the guide pointer and the entry gate's identifier.
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/rect_transform.hpp"
#include "engine/ui/widgets.hpp"
#include "game/app/fcm.hpp"
#include "game/app/main_behaviour.hpp"
#include "game/home/blink.hpp"
#include "game/home/guide.hpp"
#include "game/home/navigation.hpp"
#include "game/home/window_page.hpp"
#include "game/state/plunder.hpp"
#include "game/ui/popups.hpp"
#include "scene_fixture.hpp"

using engine::GameObject;
using engine::ui::Toggle;
using Json = nlohmann::ordered_json;

namespace {

// A bar of four tabs in one toggle group, each showing window i; tab 3 names no window.
GameObject* BuildBar(int index) {
    Json bar = Json::parse(R"({"name": "栏", "components": [{"type": "ToggleGroup"}], "children": []})");
    Json list = Json::array();
    for (int i = 0; i < 4; ++i) {
        bar["children"].push_back(
            {{"name", "Toggle_" + std::to_string(i)},
             {"components", Json::array({{{"type", "Toggle"}, {"isOn", i == index}}})}});
        list.push_back(
            {{"Toggle", "Toggle_" + std::to_string(i)}, {"win", i < 3 ? "窗口/W" + std::to_string(i) : ""}});
    }
    bar["components"].push_back({{"type", "Mod_导航栏"}, {"Index", index}, {"List_导航栏", list}});
    // The windows are instantiated before the bar so that the paths in its list already name
    // objects. Only W0 starts shown, so a bar that ignored Index would be noticed.
    Json windows = Json::parse(R"({"name": "窗口", "children": [
        {"name": "W0"}, {"name": "W1", "active": false}, {"name": "W2", "active": false}]})");
    engine::InstantiateJson(windows);
    return engine::InstantiateJson(bar);
}

std::vector<bool> Shown() {
    std::vector<bool> out;
    for (int i = 0; i < 3; ++i)
        out.push_back(engine::GameObject::FindIncludingInactive("窗口/W" + std::to_string(i))->activeSelf());
    return out;
}

Toggle* Tab(GameObject* bar, int i) {
    return bar->Find("Toggle_" + std::to_string(i))->GetComponent<Toggle>();
}

}  // namespace

TEST_F(SceneTest, TabBarShowsTheFirstTabAndThenTheTabSwitchedOn) {
    GameObject* bar = BuildBar(2);
    Frames(1);
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true}));

    struct Case {
        int tab;
        std::vector<bool> shown;
    };
    // The rows run in order on one bar, each from the state the last one left, so reordering them
    // changes what they test: the second row for tab 1 checks a repeat only because tab 1 is still
    // on.
    const Case cases[] = {
        {0, {true, false, false}},  {1, {false, true, false}},
        {1, {false, true, false}},   // already on: nothing changes
        {3, {false, false, false}},  // a tab without a window hides them all
        {2, {false, false, true}},
    };
    for (const Case& c : cases) {
        Tab(bar, c.tab)->SetIsOn(true);
        EXPECT_EQ(Shown(), c.shown) << "tab " << c.tab;
        int on = 0;
        // Adds the bools as 0 or 1. One toggle stays on even for tab 3, so the group does not
        // depend on a window being there.
        for (int i = 0; i < 4; ++i) on += Tab(bar, i)->isOn();
        EXPECT_EQ(on, 1);
    }
}

TEST_F(SceneTest, HomePageButtonsOpenTheirWindowsAndTheWarMessage) {
    ASSERT_TRUE(OpenScene("Game"));
    Frames(2);
    const std::string home = "Canvas/Bot/游戏首页/窗口页面/范围/";
    const std::string windows = "Canvas/Bot/游戏首页/窗口大全/";
    const std::pair<const char*, const char*> cases[] = {
        {"Button_星际掠夺", "星际掠夺"},
        {"Button_星际商店", "星际商店"},
        {"Button_抽奖轮盘", "轮盘抽奖"},
        {"Button_离线资源", "离线资源"},
    };
    for (const auto& [button, window] : cases) {
        ASSERT_FALSE(Obj(windows + window)->activeSelf()) << window;
        Obj(home + button)->GetComponent<engine::ui::Button>()->onClick.Invoke();
        EXPECT_TRUE(Obj(windows + window)->activeSelf()) << button;
        // Hidden again because the war button's check at the end of the test expects no window to
        // be shown.
        Obj(windows + window)->SetActive(false);
    }

    Obj(home + "Button_攻城掠地")->GetComponent<engine::ui::Button>()->onClick.Invoke();
    Frames(3);
    GameObject* system = Obj("Canvas/System");
    ASSERT_EQ(system->childCount(), 1u);
    auto* text = system->Find("**/Text_具体内容")->GetComponent<engine::ui::Text>();
    EXPECT_EQ(text->text(), std::string(kFirstLineIndent) + 窗口页面::攻城掠地提示);
    for (GameObject* w : Obj("Canvas/Bot/游戏首页/窗口大全")->children())
        EXPECT_FALSE(w->activeSelf()) << w->name();
}

TEST_F(SceneTest, MissingWindowIsLoggedAndNothingOpens) {
    ASSERT_TRUE(OpenScene("Game"));
    Frames(2);
    // Destroy takes effect at the end of a frame, so a frame has to pass before the click or the
    // lookup could still find the window.
    engine::Destroy(Obj("Canvas/Bot/游戏首页/窗口大全/轮盘抽奖"));
    Frames(1);
    Obj("Canvas/Bot/游戏首页/窗口页面/范围/Button_抽奖轮盘")
        ->GetComponent<engine::ui::Button>()
        ->onClick.Invoke();
    EXPECT_TRUE(Logged("窗口大全/轮盘抽奖 - 没有找到这个对象"));
}

TEST_F(SceneTest, PlunderRedDotLitAtFirstShowWhilePlundering) {
    // false is the control, without which a dot lit in any case would pass. The resets keep the
    // first turn's state out of the second.
    for (bool plundering : {false, true}) {
        Reset();
        state_test::ResetManagers();
        ASSERT_TRUE(OpenScene("Game"));
        Date_掠夺数据::GetInstance().掠夺数据.是否在掠夺 = plundering;  // Main loaded the defaults
        Frames(2);
        EXPECT_EQ(Obj(窗口页面::掠夺红点)->activeSelf(), plundering);
        EXPECT_FALSE(Obj(窗口页面::离线红点)->activeSelf());
    }
}

TEST_F(SceneTest, SettingsButtonOpensTheSettingsWindow) {
    ASSERT_TRUE(OpenScene("Game"));
    Frames(2);
    Obj("Canvas/Bot/游戏首页/一直存在/Button_设置")->GetComponent<engine::ui::Button>()->onClick.Invoke();
    EXPECT_TRUE(Obj("Canvas/Bot/游戏首页/窗口大全/设置窗口")->activeSelf());
}

TEST_F(SceneTest, BlinkFadesOutInTwoSecondsStaysTwoAndResumesFromWhereItWasHidden) {
    GameObject* dot = GameObject::Create("红点");
    auto* blink = dot->AddComponent<Mod_一直闪烁>();
    Frames(1);
    ASSERT_TRUE(blink->画布组);
    engine::ui::CanvasGroup* group = blink->画布组.get();
    EXPECT_EQ(dot->GetComponent<engine::ui::CanvasGroup>(), group);

    struct Probe {
        double at;  // seconds since the first frame
        float low, high;
    };
    // One cycle lasts four seconds: a two-second fade, then two seconds at full. With out-quad the
    // alpha left after t seconds of fade is (1 - t/2) squared, so 0.25 at 1.0 and 0.0025 at 1.9;
    // 5.0 is one second into the second cycle, 0.25 again.
    const Probe probes[] = {
        {1.0, 0.2f, 0.3f},                      // out-quad halfway: a quarter left
        {1.9, 0.0f, 0.05f},                     // nearly gone
        {2.5, 1.0f, 1.0f},                      // back at full, waiting
        {3.9, 1.0f, 1.0f},  {5.0, 0.2f, 0.3f},  // the next cycle
    };
    double now = 0;
    for (const Probe& p : probes) {
        // Probe times are absolute while Seconds advances by an amount, so the differences are
        // run: 1.0, 0.9, 0.6, 1.4 and 1.1.
        Seconds(p.at - now);
        now = p.at;
        EXPECT_GE(group->alpha, p.low) << p.at;
        EXPECT_LE(group->alpha, p.high) << p.at;
    }

    dot->SetActive(false);
    // The last probe left the alpha near 0.25, in mid-fade. A fade restarted from 1 would show
    // below as an alpha above this value, and one that jumped to its end would fall more than 0.15
    // under it.
    float hiddenAt = group->alpha;
    Seconds(1);
    EXPECT_EQ(group->alpha, hiddenAt);  // the fade stopped
    dot->SetActive(true);
    Frames(8);
    EXPECT_LT(group->alpha, hiddenAt);  // fading again, from where it was
    EXPECT_GT(group->alpha, hiddenAt - 0.15f);
}

TEST_F(SceneTest, GuidePointerWigglesBesideItsTargetAndGoesBackToThePool) {
    ASSERT_TRUE(OpenScene("Game"));
    Frames(1);
    GameObject* target = Obj("Canvas/Bot/游戏首页/窗口页面/范围/Button_星际商店");
    auto& guide = Mod_新手引导::GetInstance();
    guide.Fun_引导(target);
    for (int f = 0; f < 3 && !guide.zz; ++f) Frames(1);  // a new pointer is built on a later frame
    GameObject* pointer = guide.zz.get();
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(pointer->parent(), target);
    auto* rt = engine::ui::RectOf(pointer);
    EXPECT_FLOAT_EQ(rt->sizeDelta.x, 60);
    EXPECT_FLOAT_EQ(rt->sizeDelta.y, 60);
    EXPECT_FLOAT_EQ(rt->anchoredPosition.x, 0);
    EXPECT_FLOAT_EQ(rt->anchoredPosition.y, -30);
    // Two swings to (-39, -39) and back within two seconds.
    float minX = 0, minY = 0;
    int swings = 0;
    bool out = false;
    // Ends when the pointer leaves its target, which is how its return to the pool shows here; the
    // cap of 40 frames keeps a pointer that stays from looping for ever.
    for (int f = 0; f < 40 && pointer->parent() == target; ++f) {
        Frames(1);
        minX = std::min(minX, rt->anchoredPosition.x);
        minY = std::min(minY, rt->anchoredPosition.y);
        // A swing counts on passing -38, and the next can count only after x has come back above
        // -1, so several frames near the far end add one. The comma puts both the flag and the
        // count under the if.
        if (!out && rt->anchoredPosition.x < -38) out = true, ++swings;
        if (out && rt->anchoredPosition.x > -1) out = false;
    }
    EXPECT_NEAR(minX, -39, 0.01);
    EXPECT_NEAR(minY, -39, 0.01);
    EXPECT_EQ(swings, 2);
    Seconds(0.2);
    // The raw pointer may still be used here because the object is kept in the pool and not
    // destroyed, while the guide's own reference is cleared.
    EXPECT_FALSE(pointer->activeSelf());  // parked in the pool
    EXPECT_NE(pointer->parent(), target);
    EXPECT_FALSE(guide.zz);

    // Closing early gives the pointer back once; a second close does nothing.
    guide.Fun_引导(target);
    Frames(2);
    ASSERT_EQ(guide.zz.get(), pointer);  // the parked one is reused
    guide.Fun_关闭引导();
    guide.Fun_关闭引导();
    EXPECT_FALSE(pointer->activeSelf());
    auto& pool = Mod_缓存池::GetInstance().poolDic.at(guide.Path);
    // Giving the pointer back twice would show as two entries for one object.
    EXPECT_EQ(pool.poolList.size(), 1u);
}

TEST_F(SceneTest, EntryIdentifierIsMadeOnceAndSurvivesClearingTheSave) {
    ASSERT_TRUE(OpenScene("Entry"));
    ASSERT_TRUE(engine::save::KeyExists(Fcm::存储键, Fcm::存储文件));
    std::string first = engine::save::Load<std::string>(Fcm::存储键, Fcm::存储文件);
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;

    Main::Fun_清除存档(false);
    // Clearing the save must not touch the identifier; the reset and second opening then check
    // that starting again reads it instead of making another.
    EXPECT_EQ(Fcm::Fun_读取或创建标识(), first);
    Reset();
    ASSERT_TRUE(OpenScene("Entry"));
    EXPECT_EQ(engine::save::Load<std::string>(Fcm::存储键, Fcm::存储文件), first);

    // A fresh installation, and one whose identifier file is damaged, get a new identifier.
    std::filesystem::remove(folder / Fcm::存储文件);
    // The file was removed directly, not through the save layer, so getting the first identifier
    // back here would mean it had been served from memory.
    std::string fresh = Fcm::Fun_读取或创建标识();
    EXPECT_NE(fresh, first);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next call reads it. Opening it also truncates the identifier just written.
    std::ofstream(folder / Fcm::存储文件) << "{not json";
    std::string repaired = Fcm::Fun_读取或创建标识();
    EXPECT_TRUE(std::regex_match(repaired, std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(engine::save::Load<std::string>(Fcm::存储键, Fcm::存储文件), repaired);
}

TEST_F(SceneTest, EntryShowsTheIdentifierOnAndroid) {
    // Set before the scene opens, so that the gate sees the platform name when it starts.
    engine::SetPlatformName("android");
    ASSERT_TRUE(OpenScene("Entry"));
    auto* gate = GameObject::FindInWorld("防沉迷")->GetComponent<Fcm>();
    ASSERT_NE(gate, nullptr);
    ASSERT_TRUE(gate->txt);
    EXPECT_EQ(gate->txt->text(), gate->userIdentifier);
    EXPECT_EQ(gate->userIdentifier.size(), 32u);
}
