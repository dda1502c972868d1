// Date_殖民数据: the colonisation clicker — which galaxy of "A星系" … "Z星系" is being colonised, the
// progress of the current planet, the four clicker levels with their caps and the automatic mode —
// and everything derived from them. Saved under "殖民数据" in 殖民数据.qdat.
#pragma once

#include <string>
#include <vector>

#include "engine/save/save_fields.hpp"
#include "game/numbers/lnumber.hpp"
#include "game/numbers/lnumber_json.hpp"
#include "game/state/data_manager.hpp"

struct Zdy_殖民数据 {
    // Persisted.
    int 殖民ID = 0;  // index of the current galaxy
    int 点击等级 = 1;
    int 暴击等级 = 1;
    int 额外等级 = 1;
    int 自动殖民等级 = 1;
    int 点击最大等级 = 200;
    int 暴击最大等级 = 100;
    int 额外最大等级 = 200;
    int 自动殖民最大等级 = 10;
    int 已循环次数 = 0;  // completed passes through the galaxy list
    int 已殖民次数 = 0;  // planets completed in the current galaxy
    LNumber 已殖民人口;  // population on the current planet
    bool 是否开启自动殖民 = false;
    bool 是否关闭自动殖民提示 = false;
    // Derived.
    int 总殖民次数 = 0;  // planets of the current galaxy
    int 提升的等级 = 0;  // facility cap raise on completing the galaxy
    std::string 殖民星系;
    LNumber 奖励的能源;
    LNumber 单次需要殖民的总人口;
    LNumber 点击效率;
    LNumber 额外殖民;
    int 暴击几率 = 0;  // percent
    int 每秒自动点击次数 = 0;
};

// The galaxies "A星系" … "Z星系", the clicker caps the game sets (the click and extra caps are
// raised to 1000 at every load, the others never change), and more passes through the galaxy list
// than play can make: 26 galaxies take weeks each pass.
inline constexpr int k星系数量 = 26;
inline constexpr int k点击最大等级 = 1000;
inline constexpr int k暴击最大等级 = 100;
inline constexpr int k额外最大等级 = 1000;
inline constexpr int k自动殖民最大等级 = 10;
inline constexpr int k最多循环次数 = 1000000;
inline constexpr int k每个星系提升等级 = 5;  // a facility cap raise per galaxy completed

// The stored form, one line per field: the record, its save format and the copies to and from
// Zdy_殖民数据 all come from this list (engine/save/save_fields.hpp).
// 殖民ID may be one past the last galaxy (the load then starts the next pass). The ranges are the
// game's own caps; after the load the levels are held to the caps the record
// holds (Fun_最大等级更新).
#define GI_COLONY_FIELDS(F)                                            \
    F(live, int, 殖民ID, 0, need, in(0, k星系数量))                    \
    F(live, int, 点击等级, 1, need, in(1, k点击最大等级))              \
    F(live, int, 暴击等级, 1, need, in(1, k暴击最大等级))              \
    F(live, int, 额外等级, 1, need, in(1, k额外最大等级))              \
    F(live, int, 自动殖民等级, 1, need, in(1, k自动殖民最大等级))      \
    F(live, int, 点击最大等级, 200, need, in(1, k点击最大等级))        \
    F(live, int, 暴击最大等级, 100, need, in(1, k暴击最大等级))        \
    F(live, int, 额外最大等级, 200, need, in(1, k额外最大等级))        \
    F(live, int, 自动殖民最大等级, 10, need, in(1, k自动殖民最大等级)) \
    F(live, int, 已循环次数, 0, need, in(0, k最多循环次数))            \
    F(live, int, 已殖民次数, 0, need, in(0, 1000000000))               \
    F(live, LNumber, 已殖民人口, {}, need, any)                        \
    F(live, bool, 是否开启自动殖民, false, need, any)                  \
    F(live, bool, 是否关闭自动殖民提示, false, need, any)
ENGINE_SAVE_RECORD(Zdy_殖民数据_存储, GI_COLONY_FIELDS)

class Date_殖民数据 : public Date_数据基类<Date_殖民数据> {
  public:
    Date_殖民数据();

    Zdy_殖民数据 殖民数据;
    std::vector<std::string> List_所有星系;  // "A星系" … "Z星系"
    Zdy_殖民数据_存储 存储数据;

    void Fun_本地读取();
    void Fun_本地保存();

    // Sets up the current galaxy (after advancing to the next one when 是否重置) and derives
    // every computed field.
    void Fun_星系配置初始化(bool 是否重置);
    void Fun_获取点击数据(int 目标等级);
    void Fun_获取暴击数据(int 目标等级);
    void Fun_获取额外数据(int 目标等级);
    void Fun_获取自动点击数据(int 目标等级);
    // Raises every facility's cap by 提升的等级 and asks the resource pages to refresh.
    void Fun_提升所有设施最大等级();
    // Cap migration applied to every loaded record.
    void Fun_最大等级更新();

  private:
    void Fun_数据异常处理();
};

// ---- the clicker's rules, shared by the page's button and the economy's automatic clicks -----
// One click's gain: the click efficiency, doubled on a successful critical roll, plus the extra.
LNumber Fun_殖民单次收益(const Zdy_殖民数据& 数据);

// What additions to the population completed: nothing, a planet, or a planet that was the last of
// its galaxy; `星系` names the galaxy the planet belonged to. Joining two keeps the greater.
struct 殖民完成 {
    enum 种类 { 无, 星球, 星系 };
    种类 kind = 无;
    std::string 星系名;
    void Join(const 殖民完成& o) {
        if (o.kind >= kind && o.kind != 无) *this = o;
    }
};

// Runs after every addition to the current planet's population: a reached target completes the
// planet (the surplus is dropped); the last planet of a galaxy pays its energy, raises every
// facility cap, moves on to the next galaxy and tells the facility panels.
殖民完成 Fun_殖民完成检查(Zdy_殖民数据& 数据);

// The automatic batch without its display: n clicks, each checked (not charged) against the
// click cost; all n are charged together at the end. `完整` is false when a click found the stock
// short — then nothing was charged and the clicks before it keep their population.
struct 殖民批次结果 {
    bool 完整 = false;
    LNumber 总殖民;
    LNumber 总消耗;
    殖民完成 完成;
};
殖民批次结果 Fun_殖民批次(int 点击次数);

// What the economy's automatic clicks of one second did (Fun_经济_自动殖民), for the page to show:
// the missing-stock label, the floating text, its redraw and the celebration.
struct Event_自动殖民 {
    殖民批次结果 结果;
};
