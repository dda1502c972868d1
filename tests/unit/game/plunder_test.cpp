// Plunder: level upgrade costs and a ten-level request cut short by the energy, the level cap,
// start and stop with the red dots and the shortage marker, the acceleration reward, extraction
// from the transfer space, and the transfer rows.
#include <string>
#include <vector>

#include "engine/events/event_bus.hpp"
#include "game/features/facility_setup.hpp"
#include "game/features/plunder_panel.hpp"
#include "game/features/ticker.hpp"
#include "game/state/global_data.hpp"
#include "game/state/plunder.hpp"
#include "game/state/resources.hpp"
#include "game/state/state_events.hpp"
#include "game/ui/sound.hpp"
#include "ui_fixture.hpp"

namespace {
Zdy_掠夺数据& D() {
    return Date_掠夺数据::GetInstance().掠夺数据;
}
void Click(GameObject* root, const std::string& name) {
    GameObject* b = root->Find("**/" + name);
    ASSERT_NE(b, nullptr) << name;
    b->GetComponent<Button>()->onClick.Invoke();
}
// The texts of the floating texts on screen, oldest first.
std::vector<std::string> FloatingTexts() {
    std::vector<std::string> out;
    for (GameObject* f : Mod_ui管理器::GetInstance().UI飘字->children())
        if (f->activeSelf()) out.push_back(f->GetComponent<Text>()->text());
    return out;
}
}  // namespace

class Plunder : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        RegisterPlunderComponents();
        RegisterFacilityComponents();
        Date_掠夺数据::GetInstance().掠夺数据 = Zdy_掠夺数据{};
        Date_掠夺数据::GetInstance().Fun_本地读取();  // no file: the normalised defaults
        engine::Instantiate("UI/窗口大全/一键升级窗口", windows);
        // The home page's plunder button with its red dot.
        GameObject* button = windows->parent();
        for (const char* name : {"窗口页面", "范围", "Button_星际掠夺", "Image_红点"})
            button = GameObject::Create(name, button);
        homeDot = button;
        homeDot->SetActive(false);
    }
    星际掠夺* Open() {
        GameObject* win = engine::Instantiate("UI/窗口大全/星际掠夺", windows);
        win->SetActive(true);
        Frames(1);
        return win->GetComponent<星际掠夺>();
    }
    static std::string TextOf(星际掠夺* p, const char* name) { return p->Fun_Get控件<Text>(name)->text(); }
    static GameObject* ButtonDot(星际掠夺* p) {
        return p->gameObject().Find("**/Button_开始掠夺/Image_红点");
    }
    static bool ShortageShown(星际掠夺* p) { return p->gameObject().Find("**/Image_缺少资源")->activeSelf(); }

    GameObject* homeDot = nullptr;
};

TEST_F(Plunder, UpgradeCostsFollowTheLevel) {
    const std::pair<int, int> cases[] = {{1, 26664}, {2, 39996}, {3, 79992}, {10, 439956}, {199, 134653200}};
    for (const auto& [level, cost] : cases) EXPECT_EQ(Fun_掠夺升级价格(level), cost) << level;
}

TEST_F(Plunder, TenLevelsWithEnergyForThreeBuyThreeAndReportTheSpend) {
    星际掠夺* p = Open();
    SetStock("能源", 26664 + 39996 + 79992);
    Click(&p->gameObject(), "Button_升级");
    GameObject* window = windows->Find("一键升级窗口");
    ASSERT_TRUE(window->activeSelf());
    Click(window, "Button_升十级");
    Frames(2);
    EXPECT_EQ(D().资源获取等级, 4);
    EXPECT_EQ(Held("能源"), 0);
    EXPECT_EQ(static_cast<double>(D().每次掠夺资源), 12000);
    EXPECT_EQ(TextOf(p, "Text_升级等级"), "Lv4");
    EXPECT_NE(LastBox().find("【能源】为：【9.999"), std::string::npos) << LastBox();  // the 4th step, 99990
    EXPECT_EQ(FloatingTexts(), std::vector<std::string>{"升级成功 能源-" + LNumber(146652).ToString()});
}

TEST_F(Plunder, AtTheCapTheLevelShowsMaxAndNothingIsCharged) {
    D().资源获取等级 = 200;
    Date_掠夺数据::GetInstance().Fun_获得每次掠夺资源(0);
    SetStock("能源", 1e9);
    星际掠夺* p = Open();
    EXPECT_EQ(TextOf(p, "Text_升级等级"), "LvMax");
    Click(&p->gameObject(), "Button_升级");
    Click(windows->Find("一键升级窗口"), "Button_升一级");
    Frames(2);
    EXPECT_EQ(LastBox(), kFirstLineIndent + Date_全局数据::等级上限提示_不能升级);
    EXPECT_EQ(Held("能源"), 1e9);
    EXPECT_EQ(D().资源获取等级, 200);
    EXPECT_TRUE(FloatingTexts().empty());
}

TEST_F(Plunder, StartAndStopSwitchTheTextsAndRedDots) {
    SetStock("能源", 600);
    SetStock("粮食", 300);
    星际掠夺* p = Open();
    EXPECT_TRUE(ButtonDot(p)->activeSelf());
    Click(&p->gameObject(), "Button_开始掠夺");
    Frames(2);
    EXPECT_TRUE(D().是否在掠夺);
    EXPECT_EQ(TextOf(p, "Text_开始掠夺"), "停止掠夺");
    EXPECT_TRUE(homeDot->activeSelf());
    EXPECT_FALSE(ButtonDot(p)->activeSelf());
    EXPECT_EQ(Held("能源"), 600);  // checked, not taken: the ticker pays each cycle

    // Stopping checks nothing and clears the shortage marker.
    SetStock("能源", 0);
    D().是否缺少资源 = true;
    Seconds(1.1);
    EXPECT_TRUE(ShortageShown(p));
    Click(&p->gameObject(), "Button_开始掠夺");
    EXPECT_FALSE(D().是否在掠夺);
    EXPECT_FALSE(D().是否缺少资源);
    EXPECT_FALSE(ShortageShown(p));
    EXPECT_EQ(TextOf(p, "Text_开始掠夺"), "开始掠夺");
    EXPECT_FALSE(homeDot->activeSelf());
    EXPECT_TRUE(ButtonDot(p)->activeSelf());
}

TEST_F(Plunder, ProgressFollowsTheCountdownAndAnEndedCycleFloatsItsNotice) {
    星际掠夺* p = Open();
    auto* slider = p->Fun_Get控件<engine::ui::Slider>("Slider_掠夺进度条");
    EXPECT_EQ(TextOf(p, "Text_掠夺进度"), "A-行星【0：0：40】");
    D().临时记录时间 = 7;
    Seconds(1.05);
    EXPECT_EQ(slider->maxValue, 40);  // still the first cycle of a new game
    EXPECT_EQ(slider->value(), 7);
    EXPECT_EQ(TextOf(p, "Text_掠夺进度"), "A-行星【0：0：7】");
    EXPECT_TRUE(FloatingTexts().empty());
    D().临时记录时间 = 0;
    Seconds(1.0);
    EXPECT_EQ(FloatingTexts(), std::vector<std::string>{"掠夺成功，资源已存放到中转空间"});

    // Hidden, the window stops refreshing; shown again, it redraws at once.
    p->gameObject().SetActive(false);
    D().临时记录时间 = 12;
    Seconds(1.5);
    EXPECT_EQ(TextOf(p, "Text_掠夺进度"), "A-行星【0：0：0】");
    p->gameObject().SetActive(true);
    EXPECT_EQ(TextOf(p, "Text_掠夺进度"), "A-行星【0：0：12】");
}

TEST_F(Plunder, TheLongerFirstCycleMovesTheBarFromItsFirstSecond) {
    // A new game counts its first cycle down from 40 while later cycles last 20; the bar spans
    // the cycle it shows, so it starts full and falls with the ticker's first seconds.
    SetStock("能源", 600);
    SetStock("粮食", 300);
    auto& facilities = Date_资源数据::GetInstance().Dict_资源数据;  // nothing else takes the stock
    for (auto it = facilities.begin(); it != facilities.end(); ++it) it.value().是否工作 = false;
    engine::GameObject::Create("每秒重复执行")->AddComponent<每秒重复执行>();
    星际掠夺* p = Open();
    auto* slider = p->Fun_Get控件<engine::ui::Slider>("Slider_掠夺进度条");
    EXPECT_EQ(slider->maxValue, 40);
    EXPECT_EQ(slider->normalizedValue(), 1);
    Click(&p->gameObject(), "Button_开始掠夺");
    Seconds(2.5);  // two ticks (40 -> 38); the window redraws once a second
    EXPECT_EQ(D().临时记录时间, 38);
    EXPECT_EQ(slider->maxValue, 40);
    EXPECT_GE(slider->value(), 38);
    EXPECT_LE(slider->value(), 39);
    EXPECT_LT(slider->normalizedValue(), 1);

    // From the first payout on, the bar spans the regular 20 s cycle.
    D().临时记录时间 = 0;
    Seconds(2.1);
    EXPECT_EQ(D().多少秒获得资源, 20);
    EXPECT_EQ(slider->maxValue, 20);
    EXPECT_LT(slider->value(), 20);
}

TEST_F(Plunder, AccelerationHalvesTheRunningCycle) {
    int refreshes = 0;
    engine::Events().Register<Event_资源加成刷新>([&](const Event_资源加成刷新&) { ++refreshes; }, this);
    const std::pair<int, int> cases[] = {{30, 15}, {1, 0}, {0, 0}, {40, 20}};
    for (const auto& [left, after] : cases) {
        D().临时记录时间 = left;
        D().本轮时长 = 40;
        D().多少秒获得资源 = 9;
        Fun_掠夺加速奖励();
        EXPECT_EQ(D().临时记录时间, after) << left;
        EXPECT_EQ(D().本轮时长, left == 0 ? 40 : 20) << left;  // the bar keeps its fill
        EXPECT_EQ(D().多少秒获得资源, 20) << left;
        EXPECT_EQ(D().加速剩余时间, 10800) << left;
    }
    EXPECT_EQ(refreshes, 4);
    engine::Events().UnregisterOwner(this);
}

TEST_F(Plunder, AccelerationPanelShowsARunningCountdownOnItsFirstShow) {
    D().加速剩余时间 = 3600;
    星际掠夺* p = Open();
    Click(&p->gameObject(), "Button_加速掠夺");
    Frames(1);
    GameObject* panel = p->gameObject().Find("悬浮窗口模板/内容/掠夺加速");
    ASSERT_TRUE(panel->activeSelf());
    EXPECT_EQ(TextOf(p, "Text_倒计时"), "加速倒计时：1：0：0");
    D().加速剩余时间 = 3599;
    Seconds(1.0);
    EXPECT_EQ(TextOf(p, "Text_倒计时"), "加速倒计时：0：59：59");
    Click(panel, "Button_一键加速");  // still running: refused before any advert
    Frames(2);
    EXPECT_EQ(LastBox(), std::string(kFirstLineIndent) + "当前已开通，等本次加速时间到期后在开通哦！！");
    Click(panel, "Button_关闭1");
    EXPECT_FALSE(panel->activeSelf());
}

TEST_F(Plunder, ExtractionTakesEntriesOfTenOrMoreAtEightyPercent) {
    struct Case {
        const char* name;
        double held, granted, left;
    } cases[] = {{"能源", 125, 100, 0}, {"粮食", 9, 0, 9}, {"仿生人", 12, 9, 0}, {"铜矿", 10, 8, 0}};
    for (const auto& c : cases) D().Dict_中转空间[c.name] = LNumber(c.held);
    Fun_掠夺提取();
    for (const auto& c : cases) {
        EXPECT_EQ(Held(c.name), c.granted) << c.name;
        EXPECT_EQ(static_cast<double>(D().Dict_中转空间[c.name]), c.left) << c.name;
    }
    Fun_掠夺提取();  // nothing of 10 or more left: nothing more granted
    EXPECT_EQ(Held("能源"), 100);
}

TEST_F(Plunder, TransferRowsShowDeliveredEntriesAndFollowThemEverySecond) {
    D().Dict_中转空间["粮食"] = LNumber(9);
    D().Dict_中转空间["未知资源"] = LNumber(50);  // no row for it: skipped
    星际掠夺* p = Open();
    Click(&p->gameObject(), "Button_中转空间");
    Frames(1);
    GameObject* panel = p->gameObject().Find("悬浮窗口模板/内容/中转空间");
    GameObject* content = panel->Find("悬浮窗口模板/内容/Scroll View/Viewport/Content");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->children().size(), Date_仓库数据::GetInstance().List_所有资源.size());
    GameObject* food = content->Find("粮食");
    ASSERT_NE(food, nullptr);
    EXPECT_TRUE(food->activeSelf());
    EXPECT_EQ(food->Find("Text")->GetComponent<Text>()->text(), "粮食：9");
    EXPECT_FALSE(content->Find("能源")->activeSelf());

    Date_掠夺数据::GetInstance().Fun_添加资源到中转中心("能源", LNumber(30));
    Seconds(1.05);
    EXPECT_TRUE(content->Find("能源")->activeSelf());
    EXPECT_EQ(content->Find("能源/Text")->GetComponent<Text>()->text(), "能源：30");

    Click(panel, "Button_一键提取");
    EXPECT_EQ(content->Find("能源/Text")->GetComponent<Text>()->text(), "能源：0");  // stays shown at 0
    EXPECT_TRUE(content->Find("能源")->activeSelf());
    EXPECT_EQ(Held("能源"), 24);
    EXPECT_EQ(static_cast<double>(D().Dict_中转空间["未知资源"]), 0);
}

TEST_F(Plunder, APanelButtonInsideTheWindowClicksOnce) {
    星际掠夺* p = Open();
    for (const char* path : {"悬浮窗口模板/内容/掠夺加速", "悬浮窗口模板/内容/中转空间"}) {
        GameObject* panel = p->gameObject().Find(path);
        panel->SetActive(true);
        Frames(1);
        Mod_声音::GetInstance().soundList.clear();
        Click(panel, "Button_关闭1");
        Frames(1);  // the clip arrives; it lasts longer than this frame
        EXPECT_EQ(Mod_声音::GetInstance().soundList.size(), 1u) << path;
        EXPECT_FALSE(panel->activeSelf()) << path;
    }
}
