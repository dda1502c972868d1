// 轮盘抽奖: the roulette window. Draws are bought for energy in batches of 1, 10, 50 or 100; each
// pays a random prize below the draw's price, and once the saved counter reaches the threshold a
// batch may also win the growing jackpot.
#pragma once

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

  protected:
    void OnClick(const std::string& btnName) override;

  private:
    void SetInteractable(const std::string& button, bool on);
    bool started_ = false;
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
