// 统计窗口: the statistics window opened from the home page, one line per figure of Date_统计数据,
// rewritten each second while it is shown.
#pragma once

#include <string>

#include "engine/time/timers.hpp"
#include "game/ui/popups.hpp"

class 统计窗口 : public Mod_悬浮窗 {
  public:
    void OnEnable() override;
    void Fun_UI更新();

  private:
    engine::Timer 刷新_;
};

// "{0}小时{1}分{2}秒" for a count of seconds (negative counts read as zero).
std::string Fun_统计时长文本(std::int64_t 秒);
// The statistics as the window's lines.
std::string Fun_统计文本();

void RegisterStatisticsComponents();
