// Date_每日重置: the start of the current rolling 24-hour day; once more than 86400 seconds have
// passed it clears the daily advert counts and the grinder's clicks of today. Saved under
// "一日刷新" in 一日刷新.qdat (the live record is stored as is).
#pragma once

#include <cstdint>
#include <string>

#include "engine/save/save_fields.hpp"
#include "game/state/data_manager.hpp"

// Saved as it is; one line per field: 今日第一次启动时间戳 is the start of the current day (0
// before the first reset), 剩余时间 the seconds to the next reset as of the last check.
// (剩余时间 is worked out again at every load.)
#define GI_DAILY_RESET_FIELDS(F)                                             \
    F(live, std::int64_t, 今日第一次启动时间戳, 0, need, in(0, k最晚时间戳)) \
    F(live, int, 剩余时间, 0, need, in(0, 86400))
ENGINE_SAVE_RECORD(Zdy_每日重置, GI_DAILY_RESET_FIELDS)

class Date_每日重置 : public Date_数据基类<Date_每日重置> {
  public:
    Date_每日重置();

    Zdy_每日重置 每日重置;

    void Fun_本地读取();
    void Fun_本地保存();
    // Runs the reset when the day is over (or none has started) and updates the countdown.
    void Fun_查看是否可以重置();

  private:
    void Fun_凌晨重置();
    void Fun_数据异常处理();
};
