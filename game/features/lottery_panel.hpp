// 轮盘抽奖: the roulette window. Draws are bought for energy in batches of 1, 10, 50 or 100; each
// pays a random prize below the draw's price, and once the saved counter reaches the threshold a
// batch may also win the growing jackpot.
#pragma once

#include <functional>
#include <string>

#include "game/numbers/lnumber.hpp"
#include "game/state/lottery.hpp"
#include "game/ui/panel_base.hpp"

class 轮盘抽奖 : public Mod_ui基类 {
  public:
    Zdy_抽奖数据* 抽奖数据 = nullptr;
    bool 是否开启抽奖 = false;

    void Start() override;
    void OnEnable() override;
    void Fun_一键抽奖(int 抽奖次数, int 抽奖时间);
    void Fun_UI更新();

    // A request still waiting for its result when the app is paused or quits is settled at once
    // and saved: its draws are paid for, and the save-all of the same notification has already
    // written the charge.
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

  protected:
    void OnClick(const std::string& btnName) override;

  private:
    void SetInteractable(const std::string& button, bool on);
    void Fun_立即开奖();
    bool started_ = false;
    std::function<void()> 待开奖_;  // the waiting request's result, until it has run
};

// The draws of one paid request: the result text (total first, one line per draw, then the jackpot
// line when won) and the total paid into the warehouse. Also resets the counter once it has passed
// the threshold.
struct 抽奖结果 {
    std::string 文本;
    LNumber 总额;
};
抽奖结果 Fun_开奖(int 抽奖次数);

void RegisterLotteryComponents();
