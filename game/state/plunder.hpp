// Date_掠夺数据: the plunder feature's state — running flag, level and loot value, cycle length and
// countdown, the cost of a cycle, the acceleration time left and the transfer space that finished
// plunders fill. Saved under "星际掠夺" in 星际掠夺.qdat.
#pragma once

#include <string>

#include <tsl/ordered_map.h>

#include "engine/save/save_fields.hpp"
#include "game/numbers/lnumber.hpp"
#include "game/numbers/lnumber_json.hpp"
#include "game/state/data_manager.hpp"

using 中转空间表 = tsl::ordered_map<std::string, LNumber>;  // resource name → amount

struct Zdy_掠夺数据 {
    int 资源获取等级 = 1;
    int 资源获取最大等级 = 200;
    int 加速剩余时间 = 0;     // seconds of acceleration left
    int 多少秒获得资源 = 40;  // cycle length in seconds
    bool 是否在掠夺 = false;
    中转空间表 Dict_中转空间;  // transfer space per resource
    LNumber 每次掠夺资源;      // value of one plunder in energy units
    int 临时记录时间 = 0;      // seconds left in the current cycle
    int 临时记录时间2 = 40;    // base cycle length used by the acceleration
    int 每次掠夺消耗的能源数量 = 0;
    int 每次掠夺消耗的粮食数量 = 0;
    bool 是否缺少资源 = false;
    // Length of the cycle now counting down (not stored): the first cycle after a load runs over the
    // length read, the cycles after it over the normalised one, so the progress bar needs both.
    int 本轮时长 = 40;
};

// The stored form, one line per field: the record, its save format and the copies to and from
// Zdy_掠夺数据 all come from this list. The cap is kept as read: the live cap is always 200.
// Whole numbers are held to what play can reach: level 200, a three-hour acceleration, a
// 40-second cycle.
#define GI_PLUNDER_FIELDS(F)                            \
    F(live, int, 资源获取等级, 0, need, in(0, 200))     \
    F(kept, int, 资源获取最大等级, 0, need, in(0, 200)) \
    F(live, int, 加速剩余时间, 0, need, in(0, 10800))   \
    F(live, int, 多少秒获得资源, 0, need, in(0, 40))    \
    F(live, bool, 是否在掠夺, false, need, any)         \
    F(live, 中转空间表, Dict_中转空间, {}, need, any)
ENGINE_SAVE_RECORD(Zdy_掠夺数据_存储, GI_PLUNDER_FIELDS)

class Date_掠夺数据 : public Date_数据基类<Date_掠夺数据> {
  public:
    Date_掠夺数据();

    Zdy_掠夺数据 掠夺数据;
    Zdy_掠夺数据_存储 存储数据;
    // The running cycle is paid for. Memory only: after a restart the next second charges the
    // cycle again.
    bool 本次是否扣费 = false;

    void Fun_本地读取();
    void Fun_本地保存();

    // Value of one plunder for a level (0 = the current level), capped at 2147483647.
    void Fun_获得每次掠夺资源(int 目标等级);
    void Fun_添加资源到中转中心(const std::string& key, const LNumber& val);
    void Fun_减少资源到中转中心(const std::string& key, const LNumber& val);

  private:
    void Fun_数据初始化();
    void Fun_数据异常处理();
};
