// Date_离线管理: when the previous run last saved, how long the game was closed, and the three
// offline-earnings efficiencies (energy, food, androids). Saved under "离线数据" in 离线数据.qdat.
#pragma once

#include <cstdint>
#include <string>

#include "engine/save/save_fields.hpp"
#include "game/numbers/lnumber.hpp"
#include "game/numbers/lnumber_json.hpp"
#include "game/services/scene_paths.hpp"
#include "game/state/data_manager.hpp"

struct Zdy_离线管理 {
    int 能源等级 = 1;
    int 粮食等级 = 1;
    int 人口等级 = 1;
    int 能源最大等级 = 100;
    int 粮食最大等级 = 100;
    int 人口最大等级 = 100;
    std::int64_t 下线时间戳 = 0;  // Unix seconds of the save that was loaded
    std::int64_t 离线时间 = 0;    // seconds closed, computed once at load
    LNumber 能源效率;             // energy per 1 second offline
    LNumber 粮食效率;             // food per 2 seconds offline
    LNumber 人口效率;             // androids per 4 seconds offline
    // The reward counted at load and not yet claimed: the seconds paid for (0…43200; 0 when
    // nothing is pending) and the three amounts. Saved until the claim, so a run that ends before
    // it (a crash, a kill) shows the same reward at the next start.
    std::int64_t 待领取时间 = 0;
    LNumber 待领取能源;
    LNumber 待领取粮食;
    LNumber 待领取仿生人;
};

inline constexpr int k离线最大等级 = 1000;
inline constexpr std::int64_t k离线最长时间 = 43200;  // twelve hours are paid at most
inline constexpr std::int64_t k离线最短时间 = 300;    // less than five minutes pays nothing

// The stored form, one line per field: the record, its save format and the copies to and from
// Zdy_离线管理 all come from this list (a save then stamps 下线时间戳 with the current time).
#define GI_OFFLINE_FIELDS(F)                                                 \
    F(live, int, 能源等级, 0, need, in(1, k离线最大等级))                    \
    F(live, int, 粮食等级, 0, need, in(1, k离线最大等级))                    \
    F(live, int, 人口等级, 0, need, in(1, k离线最大等级))                    \
    F(live, int, 能源最大等级, 100, need, in(0, k离线最大等级))              \
    F(live, int, 粮食最大等级, 100, need, in(0, k离线最大等级))              \
    F(live, int, 人口最大等级, 100, need, in(0, k离线最大等级))              \
    F(live, std::int64_t, 下线时间戳, 0, need, in(0, k最晚时间戳))           \
    F(live, std::int64_t, 待领取时间, 0, since("1.2"), in(0, k离线最长时间)) \
    F(live, LNumber, 待领取能源, {}, since("1.2"), any)                      \
    F(live, LNumber, 待领取粮食, {}, since("1.2"), any)                      \
    F(live, LNumber, 待领取仿生人, {}, since("1.2"), any)
ENGINE_SAVE_RECORD(Zdy_离线管理_存储, GI_OFFLINE_FIELDS)

class Date_离线管理 : public Date_数据基类<Date_离线管理> {
  public:
    Date_离线管理();

    Zdy_离线管理 离线数据;
    Zdy_离线管理_存储 存储数据;

    // The offline button's red dot, lit at load when the game was closed for 300 seconds or more.
    inline static const std::string 红点路径 = scene_path::离线红点;

    void Fun_本地读取();
    void Fun_本地保存();
    void Fun_获取能源效率();
    void Fun_获取粮食效率();
    void Fun_获取人口效率();
    // Adds the time away measured at load (离线时间) to the reward pending, at the efficiencies
    // of now: the five-minute floor and the twelve-hour cap apply to the sum. Part of the load.
    void Fun_计算待领取();
    // The pending reward was claimed: nothing is pending any more.
    void Fun_领取完成();

  private:
    void Fun_数据初始化();
    void Fun_上线后修改数据();
    void Fun_数据异常处理();
};
