// Date_离线管理: when the previous run last saved, how long the game was closed, and the three
// offline-earnings efficiencies (energy, food, androids). Saved under "离线数据" in 离线数据.qdat.
#pragma once

#include <cstdint>
#include <string>

#include "engine/save/save_fields.hpp"
#include "game/numbers/lnumber.hpp"
#include "game/state/data_manager.hpp"
#include "game/ui/scene_paths.hpp"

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
};

// The stored form, one line per field: the record, its save format and the copies to and from
// Zdy_离线管理 all come from this list (a save then stamps 下线时间戳 with the current time).
#define GI_OFFLINE_FIELDS(F)        \
    F(live, int, 能源等级, 0)       \
    F(live, int, 粮食等级, 0)       \
    F(live, int, 人口等级, 0)       \
    F(live, int, 能源最大等级, 100) \
    F(live, int, 粮食最大等级, 100) \
    F(live, int, 人口最大等级, 100) \
    F(live, std::int64_t, 下线时间戳, 0)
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

  private:
    void Fun_数据初始化();
    void Fun_上线后修改数据();
    void Fun_数据异常处理();
};
