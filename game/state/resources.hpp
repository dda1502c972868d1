// Date_资源数据: every production facility (built from "Res/Json/资源配置", overlaid with the saved
// progress), the three grinder records and the five advert bonus timers, with the formulas that
// turn a facility's level into its rates and its next upgrade price. Saved as three keys
// ("资源数据", "肝帝数据", "广告数据") in 资源数据.qdat.
#pragma once

#include <cstdint>
#include <string>

#include <tsl/ordered_map.h>

#include "engine/save/save_fields.hpp"
#include "game/numbers/lnumber.hpp"
#include "game/numbers/lnumber_json.hpp"
#include "game/state/data_manager.hpp"

// One production facility. Fields up to 是否资源不足 come from the configuration (the first five
// also from the save); the two rates are derived.
struct Zdy_资源数据 {
    int 等级 = 1;
    int 最大等级 = 0;
    int 广告加成 = 1;  // 2 while the double-efficiency bonus of its type runs
    bool 是否解锁 = false;
    bool 是否工作 = false;
    std::string 资源名称;  // display name
    int ID = 0;            // rank within its type; a factor of every formula
    int 多少级后解锁下个设施 = 0;
    std::string 资源类型;  // "获取能源", "获取粮食", "获取仿生人", "挖取矿石" or "合成矿石"
    std::string 每秒消耗物资名称;  // input resource or "无"
    std::string 每秒生产物资名称;  // output resource
    std::string 达成等级解锁设施;  // key of the facility this one unlocks, or "无"
    std::string 解锁提示_设施;
    int 解锁提示_等级 = 0;
    bool 是否资源不足 = false;  // the input ran short in the last second
    LNumber 每秒消耗物资数量;
    LNumber 每秒生产物资数量;
};
// The configuration reader maps these names; the derived rates are never read.
ENGINE_SAVE_FIELDS(Zdy_资源数据, 等级, 最大等级, 广告加成, 是否解锁, 是否工作, 资源名称, ID,
                   多少级后解锁下个设施, 资源类型, 每秒消耗物资名称, 每秒生产物资名称, 达成等级解锁设施,
                   解锁提示_设施, 解锁提示_等级, 是否资源不足)

// The grinder's cap (its levels never pass it), the cap the balance code gives every facility, and
// the highest cap play can reach: that one plus a raise for every galaxy of the most passes a
// colonisation record holds (game/state/colonization.hpp), far below int's end.
inline constexpr int k肝帝最大等级 = 100;
inline constexpr int k平衡码最大等级 = 200;
inline constexpr int k设施最高等级 = k平衡码最大等级 + 5 * 26 * 1000000;

// The stored forms, one line per field: each record, its save format and the copies to and from
// its live record (Zdy_肝帝数据, Zdy_资源数据, Zdy_资源广告数据) come from its list. The three
// `kept` fields of a facility are written as they were read (their defaults), never used.
#define GI_GRINDER_FIELDS(F)                          \
    F(live, int, 等级, 0, need, in(0, k肝帝最大等级)) \
    F(live, int, 额外加成, 1, need, in(1, 2))         \
    F(live, LNumber, 总点击次数, {}, need, any)       \
    F(live, LNumber, 今日点击次数, {}, need, any)
ENGINE_SAVE_RECORD(Zdy_肝帝数据_存储, GI_GRINDER_FIELDS)

// A facility's level and cap are held to k设施最高等级 here, then to the cap the galaxies completed
// allow and the level to its cap (Fun_限制设施等级).
#define GI_FACILITY_FIELDS(F)                                        \
    F(live, int, 等级, 0, need, in(1, k设施最高等级))                \
    F(live, int, 最大等级, 0, need, in(1, k设施最高等级))            \
    F(live, int, 广告加成, 0, need, in(1, 2))                        \
    F(live, bool, 是否解锁, false, need, any)                        \
    F(live, bool, 是否工作, false, need, any)                        \
    F(kept, std::int64_t, 广告购买时间, 0, need, in(0, k最晚时间戳)) \
    F(kept, int, 已过时间, 0, need, in(0, k最大整数))                \
    F(kept, Zdy_肝帝数据_存储, 肝帝数据, {}, need, any)
ENGINE_SAVE_RECORD(Zdy_资源数据_存储, GI_FACILITY_FIELDS)

// The grinder clicker of one production type.
struct Zdy_肝帝数据 {
    int 等级 = 1;
    int 额外加成 = 1;
    LNumber 今日点击次数;
    LNumber 总点击次数;  // clicks since the last level-up
    std::string 肝帝名称;
    int 最大等级 = 0;
    int 单次点击增加数量 = 0;
    LNumber 今日最大点击数;
    LNumber 升级需要点击的次数;
    std::string 可以获取得资源;
};

struct Zdy_资源广告数据 {
    int 加成剩余时间 = 0;  // seconds of double efficiency left
    std::string 名称;
};

#define GI_FACILITY_AD_FIELDS(F) F(live, int, 加成剩余时间, 0, need, in(0, 10800))
ENGINE_SAVE_RECORD(Zdy_资源广告数据_存储, GI_FACILITY_AD_FIELDS)

class Date_资源数据 : public Date_数据基类<Date_资源数据> {
  public:
    Date_资源数据();

    tsl::ordered_map<std::string, Zdy_资源数据> Dict_资源数据;
    tsl::ordered_map<std::string, Zdy_肝帝数据> Dict_肝帝数据;
    tsl::ordered_map<std::string, Zdy_资源广告数据> Dict_广告数据;
    tsl::ordered_map<std::string, Zdy_资源数据_存储> Dict_存储数据_资源;
    tsl::ordered_map<std::string, Zdy_肝帝数据_存储> Dict_存储数据_肝帝;
    tsl::ordered_map<std::string, Zdy_资源广告数据_存储> Dict_存储数据_广告;
    std::string key2;
    std::string key3;

    void Fun_本地读取();
    void Fun_本地保存();

    // Recomputes both rates of the facility for a level (0 = its current level). False when its
    // type has no formula (the rates are left as they were).
    bool Fun_获取该设施数据(Zdy_资源数据& 数据, int 目标等级);
    // Energy price of reaching 目标等级 (0 = the current level).
    LNumber Fun_获取升级消耗(const Zdy_资源数据& 数据, int 目标等级) const;
    // Recomputes the grinder record's derived fields for a level (0 = its current level).
    void Fun_获取肝帝数据(Zdy_肝帝数据& 数据, int 目标等级);
    void Fun_提升设施最大等级(int 提升等级);
    // Holds every facility's cap to at least its configured cap and, when the number of galaxies
    // completed is known (>= 0), to at most what they raise it to from the balance code's 200;
    // then its level to 1…cap, and recomputes its rates. The load runs it with -1, the
    // colonisation's load again with the galaxies its record counts.
    void Fun_限制设施等级(long long 已完成星系);
    void Fun_所有设施最大等级();
    void Fun_每隔24小时重置数据();

    // Loads the configuration and sets up the grinder and bonus records (the first step of
    // Fun_本地读取). A missing or malformed configuration is logged and leaves no facilities.
    void Fun_数据初始化();

  private:
    void Fun_复制到存储();  // live → the three stored maps (creating entries), as a save does
    tsl::ordered_map<std::string, int> Dict_配置最大等级;  // each facility's cap as configured
    void Fun_通用计算公式(Zdy_资源数据& 数据, int 目标等级, int 基数);
    void Fun_矿石计算公式(Zdy_资源数据& 数据, int 目标等级, int 基数);
    void Fun_合成计算公式(Zdy_资源数据& 数据, int 目标等级, int 基数);
    void Fun_数据异常处理();
};
