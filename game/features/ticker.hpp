// 每秒重复执行: the economy's clock. Once a second it runs the facilities (consumption and
// production into the warehouse), advances a running plunder, counts down the bonus timers,
// checks the daily reset and performs the automatic colonisation clicks. It shows nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <tsl/ordered_map.h>

#include "game/numbers/lnumber.hpp"
#include "game/state/resources.hpp"
#include "game/ui/panel_base.hpp"

// The ticker's seam: what it calls outside itself. 自动殖民 gets the automatic colonisation clicks
// of one second (`点击次数`); the colonisation feature's start-up registration installs it (it runs
// whether or not the colonisation page was ever opened). Until then the step does nothing.
struct 每秒重复执行钩子 {
    std::function<void(int 点击次数)> 自动殖民 = [](int) {};
};
每秒重复执行钩子& Hooks_每秒重复执行();

class 每秒重复执行 : public Mod_ui基类 {
  public:
    bool 本次是否扣费 = false;  // the running plunder cycle is paid for (memory only)
    bool 是否刷新殖民UI = false;

    void Start() override;  // starts the endless one-second timer

    // One tick: production, plunder, daily reset, automatic colonisation, in this order.
    void Fun_执行一次();
    // The net change of every resource in the last production step, in warehouse order.
    const tsl::ordered_map<std::string, LNumber>& 上次变化() const { return 累计_; }

  private:
    void Fun_基础资源();
    void Fun_星际掠夺();
    void Fun_每日重置();
    void Fun_自动殖民();

    // A facility's rates follow from its level, rank, bonus, type and its two resources with their
    // conversion ratios alone; a second in which all of these are as in the one before takes the
    // rates it computed then. One record per facility, in the facilities' order.
    // The two resource names are kept with their hashes and their places in 累计_ (checked by name
    // before each use), whether or not the rates are.
    struct 产率记录 {
        bool valid = false;  // the rates below belong to the inputs below
        int 等级 = 0, ID = 0, 广告加成 = 0;
        std::string 类型, 消耗, 生产;
        std::size_t 消耗散列 = 0, 生产散列 = 0;
        bool 有名称 = false;  // 消耗, 生产 and their hashes are set
        bool 有消耗比列 = false, 有生产比列 = false;
        int 消耗比列 = 0, 生产比列 = 0;
        LNumber 消耗数量, 生产数量;
        std::size_t 消耗位 = static_cast<std::size_t>(-1), 生产位 = static_cast<std::size_t>(-1);
    };
    void Fun_当前产率(Zdy_资源数据& 设施, 产率记录& 记录);
    LNumber& 累计(const std::string& name, std::size_t& 位);  // 累计_[name], found at 位 if still there

    tsl::ordered_map<std::string, LNumber> 累计_;
    std::vector<产率记录> 产率_;
};
