// Date_抽奖数据: the roulette's draw counter (the only saved value) and its fixed parameters: price
// of a draw, reset threshold, jackpot growth and the current jackpot. Saved under "抽奖数据".
#pragma once

#include <string>

#include "engine/save/save_fields.hpp"
#include "game/numbers/lnumber.hpp"
#include "game/state/data_manager.hpp"

struct Zdy_抽奖数据 {
    int 抽奖次数 = 1;
    LNumber 多少次后重置;
    LNumber 抽奖价格;
    LNumber 奖池奖金;
    LNumber 没抽一次最大奖金增加数量;
};

// The stored form: the record, its save format and the copies to and from Zdy_抽奖数据.
// The count restarts once past 2 000 draws (at most a hundred at a time): 2100 is the most it holds.
#define GI_LOTTERY_FIELDS(F) F(live, int, 抽奖次数, 0, need, in(0, 2100))
ENGINE_SAVE_RECORD(Zdy_抽奖数据_存储, GI_LOTTERY_FIELDS)

class Date_抽奖数据 : public Date_数据基类<Date_抽奖数据> {
  public:
    Date_抽奖数据();

    Zdy_抽奖数据 抽奖数据;
    Zdy_抽奖数据_存储 存储数据;

    void Fun_本地读取();
    void Fun_本地保存();
    // 奖池奖金 = growth per draw × counter.
    void Fun_获取奖池奖金();

  private:
    void Fun_数据初始化();
    void Fun_数据异常处理();
};
