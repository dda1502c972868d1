// 每秒重复执行: the economy's clock. Once a second it runs one second of the economy
// (Fun_经济一秒, game/state/economy.hpp: production, bonus timers, plunder, daily reset, automatic
// colonisation). It shows nothing; the screens follow through the events that second sends.
#pragma once

#include "game/ui/panel_base.hpp"

class 每秒重复执行 : public Mod_ui基类 {
  public:
    bool 是否刷新殖民UI = false;

    void Start() override;  // starts the endless one-second timer

    // One tick: one second of the economy.
    void Fun_执行一次();
};
