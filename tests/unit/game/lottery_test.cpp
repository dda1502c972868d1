// The roulette: paying for a batch, prizes within their bounds, the jackpot at and past the
// threshold with the counter reset, the wait refusing a second request, and a shortage.
#include <filesystem>
#include <string>

#include "engine/save/save.hpp"
#include "game/features/lottery_panel.hpp"
#include "game/services/mod_method.hpp"
#include "game/state/lottery.hpp"
#include "game/state/warehouse.hpp"
#include "ui_fixture.hpp"

namespace {
Date_仓库数据& W() {
    return Date_仓库数据::GetInstance();
}
Zdy_抽奖数据& D() {
    return Date_抽奖数据::GetInstance().抽奖数据;
}
int Lines(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}
}  // namespace

class Lottery : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        RegisterLotteryComponents();
        Date_抽奖数据::GetInstance().Fun_本地读取();  // no file: the draw's parameters and counter 1
        D().抽奖次数 = 1;
        // A fixed seed makes the draws repeatable, so the win counts below do not vary from run to
        // run.
        Mod_方法::SetRandomSeed(7);
    }
};

TEST_F(Lottery, PrizesStayWithinATenthOfThePriceAndTheDrawPriceAndAreAllPaid) {
    SetStock("能源", 0);
    D().抽奖次数 = 101;  // after a paid request of 100
    // The price of a draw is 666, so a prize runs from 66, a tenth rounded down, to 665, and 100
    // draws give 6600 to 66500. Stock starts at 0 so that what is held afterwards is just what was
    // paid. The draw leaves the counter at 101, since advancing it belongs to the request.
    抽奖结果 r = Fun_开奖(100);
    EXPECT_EQ(Lines(r.文本, "能源+"), 100);
    EXPECT_EQ(r.文本.rfind("总中奖金额：", 0), 0u);
    EXPECT_EQ(Held("能源"), static_cast<double>(r.总额));
    EXPECT_GE(static_cast<double>(r.总额), 100 * 66.0);
    EXPECT_LE(static_cast<double>(r.总额), 100 * 665.0);
    EXPECT_EQ(D().抽奖次数, 101);
}

TEST_F(Lottery, JackpotRollsAtAndPastTheThresholdAndTheCounterResetsOnlyPastIt) {
    int wonAt = 0, wonPast = 0;
    for (int i = 0; i < 300; ++i) {
        SetStock("能源", 0);
        // Set again on each turn, because the draw at 2010 resets the counter to 1.
        D().抽奖次数 = 2000;
        抽奖结果 r = Fun_开奖(1);
        EXPECT_EQ(D().抽奖次数, 2000);  // exactly the threshold: no reset
        // The jackpot is 6666 times the counter: 2000 gives 13332000 and 2010 gives 13398660. An
        // ordinary prize is at most 665, so a larger total can only be a win.
        if (static_cast<double>(r.总额) > 13332000) ++wonAt;
        D().抽奖次数 = 2010;
        r = Fun_开奖(1);
        EXPECT_EQ(D().抽奖次数, 1);
        if (static_cast<double>(r.总额) > 13398660) ++wonPast;
    }
    // A one-in-three chance each time.
    EXPECT_GT(wonAt, 60);
    // 300 tries at one in three give about 100 wins with a standard deviation near 8, so 60 and
    // 140 lie almost five deviations out.
    EXPECT_LT(wonAt, 140);
    EXPECT_GT(wonPast, 60);
    EXPECT_LT(wonPast, 140);
    D().抽奖次数 = 1999;
    // One below the threshold. At a one-in-three chance, 50 draws without a win would be all but
    // impossible, so a jackpot rolled too early shows here.
    for (int i = 0; i < 50; ++i) EXPECT_LE(static_cast<double>(Fun_开奖(1).总额), 665);
}

TEST_F(Lottery, ARequestPaysWaitsASecondAndRefusesAnotherMeanwhile) {
    GameObject* win = engine::Instantiate("UI/窗口大全/轮盘抽奖", Mod_ui管理器::GetInstance().mid.get());
    win->SetActive(true);
    Frames(1);
    auto* panel = win->GetComponent<轮盘抽奖>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Fun_Get控件<Text>("Text_最大奖金")->text(), "最大奖金：6666，抽中几率5000分之一！！！");
    SetStock("能源", 666);
    panel->Fun_Get控件<Button>("Button_抽奖x1")->onClick.Invoke();
    EXPECT_EQ(Held("能源"), 0);
    EXPECT_EQ(D().抽奖次数, 2);
    EXPECT_EQ(panel->Fun_Get控件<Text>("Text_抽奖次数")->text(), "抽奖次数：2/2000");
    EXPECT_EQ(panel->Fun_Get控件<Text>("Text_最大奖金")->text(),
              "最大奖金：1.3332 万，抽中几率5000分之一！！！");
    EXPECT_FALSE(panel->Fun_Get控件<Button>("Button_关闭")->interactable);
    EXPECT_FALSE(panel->Fun_Get控件<Button>("Button_抽奖x1")->interactable);
    EXPECT_EQ(panel->Fun_Get控件<Text>("Text_抽奖反馈")->text(), "抽奖中……");

    SetStock("能源", 1e6);
    // Called directly because the button is disabled by now; the method has to refuse by itself.
    // The stock of 1e6 covers ten draws at 6660, so a shortage cannot be the reason.
    panel->Fun_一键抽奖(10, 1);  // during the wait
    EXPECT_EQ(Held("能源"), 1e6);
    Seconds(1.1);
    double won = Held("能源") - 1e6;
    EXPECT_GE(won, 66);
    EXPECT_LE(won, 665);
    EXPECT_TRUE(panel->Fun_Get控件<Button>("Button_关闭")->interactable);
    EXPECT_TRUE(panel->Fun_Get控件<Button>("Button_抽奖x1")->interactable);
    EXPECT_EQ(panel->Fun_Get控件<Text>("Text_抽奖反馈")->text(), "……");
}

TEST_F(Lottery, PaidDrawsArriveEvenWhenTheWindowIsGone) {
    GameObject* win = engine::Instantiate("UI/窗口大全/轮盘抽奖", Mod_ui管理器::GetInstance().mid.get());
    win->SetActive(true);
    Frames(1);
    SetStock("能源", 6660);
    win->GetComponent<轮盘抽奖>()->Fun_一键抽奖(10, 1);
    EXPECT_EQ(Held("能源"), 0);
    engine::Destroy(win);
    Seconds(1.1);
    // Ten draws at the least prize of 66 give 660: the payment runs without the window that asked
    // for it.
    EXPECT_GE(Held("能源"), 660);
}

// Closing the game (or sending it to the background) during the one-second wait: the save-all of
// that notification already holds the charge, so the request is settled and saved at once, and
// the timer that would have paid it later pays nothing more.
TEST_F(Lottery, ARequestWaitingOnPauseOrQuitIsPaidOnceAndSaved) {
    for (bool quit : {false, true}) {
        auto& w = W();
        // Removes the file of the turn before, so that the key found below was written during this
        // turn.
        engine::save::DeleteFile(w.Path);
        GameObject* win = engine::Instantiate("UI/窗口大全/轮盘抽奖", Mod_ui管理器::GetInstance().mid.get());
        win->SetActive(true);
        Frames(1);
        auto* panel = win->GetComponent<轮盘抽奖>();
        SetStock("能源", 666);
        panel->Fun_Get控件<Button>("Button_抽奖x1")->onClick.Invoke();
        ASSERT_EQ(Held("能源"), 0) << quit;
        if (quit)
            engine::NotifyApplicationQuit();
        else
            engine::NotifyApplicationPause(true);
        // Read before any time passes, so the prize must have been paid inside the notification
        // itself.
        const double won = Held("能源");
        EXPECT_GE(won, 66) << quit;
        EXPECT_LE(won, 665) << quit;
        ASSERT_TRUE(engine::save::KeyExists(w.key, w.Path)) << quit;
        auto stored = engine::save::Load<tsl::ordered_map<std::string, Zdy_仓库数据_存储>>(w.key, w.Path);
        EXPECT_EQ(static_cast<double>(stored["能源"].当前库存), won) << quit;
        EXPECT_FALSE(panel->是否开启抽奖) << quit;
        EXPECT_TRUE(panel->Fun_Get控件<Button>("Button_关闭")->interactable) << quit;
        Seconds(1.1);
        EXPECT_EQ(Held("能源"), won) << quit;  // the timer's copy found it settled
        engine::Destroy(win);
        Frames(1);
    }
}

TEST_F(Lottery, ShortOfEnergyChargesNothingAndLeavesThePanelIdle) {
    GameObject* win = engine::Instantiate("UI/窗口大全/轮盘抽奖", Mod_ui管理器::GetInstance().mid.get());
    win->SetActive(true);
    Frames(1);
    auto* panel = win->GetComponent<轮盘抽奖>();
    SetStock("能源", 100);
    // 100 draws cost 66600 against a stock of 100. The request must be refused whole, without
    // touching the counter or starting the wait.
    panel->Fun_一键抽奖(100, 1);
    EXPECT_EQ(Held("能源"), 100);
    EXPECT_EQ(D().抽奖次数, 1);
    EXPECT_FALSE(panel->是否开启抽奖);
    EXPECT_TRUE(panel->Fun_Get控件<Button>("Button_关闭")->interactable);
}
