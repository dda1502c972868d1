// The boosts: double efficiency for one page by advert reward, refused while running, with its
// countdown; the grinder's pay per tap, its level-up one tap late, and its daily cap.
#include <filesystem>
#include <string>

#include "engine/save/save.hpp"
#include "game/features/boosts.hpp"
#include "game/home/blink.hpp"
#include "game/services/mod_method.hpp"
#include "game/state/global_data.hpp"
#include "game/state/resources.hpp"
#include "game/state/warehouse.hpp"
#include "ui_fixture.hpp"

namespace {
// Hands back the shared instance itself, so what a test writes here is what the panels and the
// reward functions read, and it outlives the case unless SetUp clears it.
Date_资源数据& R() {
    return Date_资源数据::GetInstance();
}
}  // namespace

class Boosts : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        RegisterBoostComponents();
        engine::RegisterComponentType<Mod_一直闪烁>("Mod_一直闪烁");
        // Emptied before Fun_数据初始化 fills them, so no level, tap count or remaining time from an
        // earlier case is left in the tables.
        R().Dict_资源数据.clear();
        R().Dict_肝帝数据.clear();
        R().Dict_广告数据.clear();
        R().Fun_数据初始化();
    }
};

TEST_F(Boosts, DoubleEfficiencyDoublesOnlyItsPageAndRefusesWhileRunning) {
    ASSERT_TRUE(R().Dict_广告数据.count("获取能源"));
    GameObject* w = engine::Instantiate("UI/窗口大全/双倍效率", windows);
    auto* panel = w->GetComponent<双倍效率>();
    panel->Fun_初始化(R().Dict_广告数据["获取能源"]);
    w->SetActive(true);
    Frames(1);
    EXPECT_EQ(TextOf(w, "悬浮窗口模板/内容/Text_标题"), "双倍效率[获取能源]");
    EXPECT_EQ(TextOf(w, "悬浮窗口模板/内容/Text_倒计时"), "加速倒计时：" + Mod_方法::Fun_转换时间(0));
    Fun_双倍效率奖励("获取能源");
    panel->Fun_UI更新();
    EXPECT_EQ(R().Dict_广告数据["获取能源"].加成剩余时间, 10800);
    for (auto it = R().Dict_资源数据.begin(); it != R().Dict_资源数据.end(); ++it)
        EXPECT_EQ(it.value().广告加成, it.value().资源类型 == "获取能源" ? 2 : 1) << it.key();
    // Set by hand with no Fun_UI更新 call after it: the label must reach 10799 within 1.1 s by the
    // open window's own refresh from the stored time.
    R().Dict_广告数据["获取能源"].加成剩余时间 = 10799;
    Seconds(1.1);
    EXPECT_EQ(TextOf(w, "悬浮窗口模板/内容/Text_倒计时"), "加速倒计时：" + Mod_方法::Fun_转换时间(10799));
    panel->Fun_一键加速();
    Frames(2);
    EXPECT_EQ(LastBox(), "\u3000\u3000当前已开通，等本次加速时间到期后在开通哦！！");
}

TEST_F(Boosts, GrinderPaysPerTapLevelsUpOneTapLateAndStopsAtTheDailyCap) {
    ASSERT_TRUE(R().Dict_肝帝数据.count("获取能源"));
    Zdy_肝帝数据& d = R().Dict_肝帝数据["获取能源"];
    GameObject* w = engine::Instantiate("UI/窗口大全/我是肝帝", windows);
    auto* panel = w->GetComponent<我是肝帝>();
    panel->Fun_初始化(d, "获取能源");
    w->SetActive(true);
    Frames(1);
    const std::string res = d.可以获取得资源;
    // The first tap brings the total to 10000 and the level to 2, yet that tap and the next still
    // pay 5; the third is the first to pay 10.
    d.总点击次数 = LNumber(9999);
    struct Tap {
        double paid;
        int level;
    } taps[] = {{5, 2}, {5, 2}, {10, 2}};
    for (const auto& t : taps) {
        double before = Held(res);
        panel->Fun_肝帝点击();
        EXPECT_EQ(Held(res) - before, t.paid);
        EXPECT_EQ(d.等级, t.level);
    }
    EXPECT_EQ(TextOf(w, "悬浮窗口模板/内容/Text_标题"), "我是肝帝 [获取能源]");
    // The daily cap: refused, nothing counted or paid.
    d.今日点击次数 = d.今日最大点击数;
    double before = Held(res);
    panel->Fun_肝帝点击();
    Frames(2);
    EXPECT_EQ(Held(res), before);
    EXPECT_EQ(LastBox(), "\u3000\u3000" + Date_全局数据::今日已达到上限);
    EXPECT_TRUE(w->Find("悬浮窗口模板/内容/Button_肝帝点击")->GetComponent<Button>()->interactable);
    // Level 100: "Max", still paying.
    d.等级 = 100;
    // The count still stands at the cap from the refusal above and would block the level 100 tap,
    // which has to pay 5 × 100 = 500.
    d.今日点击次数 = LNumber(0);
    panel->Fun_UI更新();
    EXPECT_EQ(TextOf(w, "悬浮窗口模板/内容/Text_等级"), "Max");
    before = Held(res);
    panel->Fun_肝帝点击();
    EXPECT_EQ(Held(res) - before, 500);
}
