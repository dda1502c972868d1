// The economy's second as functions of the managers: every working facility consumes and produces
// into the warehouse, the advert bonus timers count down, a running plunder advances (its loot into
// the transfer space, the next cycle charged), the daily reset is checked and the automatic
// colonisation clicks run — in this order. Nothing here needs a scene: the screens hear about the
// second through the event bus (Event_仓库更新 with each resource's net rate while the page
// container 游戏首页 is shown, "0" for the output of a facility short of its input, Event_UI更新_x
// for the facility cards, Event_自动殖民 for the colonisation page).
//
// The per-second ticker (每秒重复执行) runs one second a tick; a headless fast-forward or a catch-up
// of time the game could not tick runs many at once with Fun_经济运行. N seconds in one call leave
// the managers exactly as N ticks do.
#pragma once

// Which of the seconds of a run tell the screens what they did. 最后一秒 runs the seconds before
// the last without the events above (the stored state is the same either way; the screens then
// show the state after the last second), for a catch-up of many seconds at once.
enum class 经济通知 { 每秒, 最后一秒 };

// Runs n seconds of the economy (nothing for n < 1).
void Fun_经济运行(int 秒数, 经济通知 通知 = 经济通知::每秒);

// One second: the five steps below in order. 通知 false sends none of the screens' events.
void Fun_经济一秒(bool 通知 = true);

// The steps of a second.
// Production: the rates of every unlocked, working facility for its level and bonus; an input check
// against the stock as it stood at the start of the second (a facility short of its input neither
// consumes nor produces and is marked 是否资源不足); then every resource's net change into the
// warehouse, one addition per resource, warehouse resources first and in warehouse order.
void Fun_经济_基础资源(bool 通知 = true);
// Advert bonus timers: one second off each running timer; a timer at zero puts its type's
// multipliers back to 1 (every second it stays there).
void Fun_经济_加成倒计时();
// The plunder cycle: a cycle that has ended pays its loot into the transfer space and the next
// cycle is charged (energy and food, retried every second until both suffice); a paid cycle counts
// down. The speed-up timer counts down in every case.
void Fun_经济_星际掠夺();
// The daily reset when it is due.
void Fun_经济_每日重置();
// The automatic colonisation clicks of a second, while switched on: 每秒自动点击次数 clicks as one
// batch (Fun_殖民批次).
void Fun_经济_自动殖民(bool 通知 = true);
