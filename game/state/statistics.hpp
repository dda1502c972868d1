// Date_统计数据: the player's statistics — time played (in front, produced while in the
// background, credited offline), colonise presses, planets and galaxies colonised, what the basic
// resources produced in total and their largest stock, plunder cycles, draws and the largest prize,
// the first start. Nothing of the economy reads it. Saved under "统计数据" in 设置数据.qdat beside
// the settings; every field is optional with a default, so a file from before it loads with zeros.
//
// The economy counts into it every second, so its counters are plain fields (one addition or one
// comparison each, no lookup by name); the autosave writes it every two minutes of play, every other
// save-all (pause, quit, Ctrl+S, before an import) as it stands.
#pragma once

#include <cstdint>
#include <string>

#include "engine/save/save_fields.hpp"
#include "game/numbers/lnumber.hpp"
#include "game/numbers/lnumber_json.hpp"
#include "game/state/data_manager.hpp"

// A count or a time in seconds never goes below zero; a file may hold at most 10^15 (far beyond
// any play), so adding a second or a press, or two times, never overflows.
inline constexpr long long k统计最大次数 = 1000000000000000LL;

// The record, one line per field (stored as it is held). Every field is optional: files written
// before the statistics existed load with zeros.
#define GI_STATISTICS_FIELDS(F)                                                \
    F(live, std::int64_t, 首次启动时间戳, 0, since("1.2"), in(0, k最晚时间戳)) \
    F(live, std::int64_t, 前台时间, 0, since("1.2"), in(0, k统计最大次数))     \
    F(live, std::int64_t, 后台时间, 0, since("1.2"), in(0, k统计最大次数))     \
    F(live, std::int64_t, 离线时间, 0, since("1.2"), in(0, k统计最大次数))     \
    F(live, std::int64_t, 殖民点击次数, 0, since("1.2"), in(0, k统计最大次数)) \
    F(live, std::int64_t, 殖民星球数, 0, since("1.2"), in(0, k统计最大次数))   \
    F(live, std::int64_t, 殖民星系数, 0, since("1.2"), in(0, k统计最大次数))   \
    F(live, LNumber, 累计生产能源, {}, since("1.2"), any)                      \
    F(live, LNumber, 累计生产粮食, {}, since("1.2"), any)                      \
    F(live, LNumber, 累计生产仿生人, {}, since("1.2"), any)                    \
    F(live, LNumber, 最大库存能源, {}, since("1.2"), any)                      \
    F(live, LNumber, 最大库存粮食, {}, since("1.2"), any)                      \
    F(live, LNumber, 最大库存仿生人, {}, since("1.2"), any)                    \
    F(live, std::int64_t, 掠夺次数, 0, since("1.2"), in(0, k统计最大次数))     \
    F(live, std::int64_t, 抽奖次数, 0, since("1.2"), in(0, k统计最大次数))     \
    F(live, LNumber, 最大奖金, {}, since("1.2"), any)
ENGINE_SAVE_RECORD(Zdy_统计数据, GI_STATISTICS_FIELDS)

// The three basic resources the totals and largest stocks are kept for, by name, with their two
// fields; an index into these is what the counters take.
inline constexpr const char* k统计资源[3] = {"能源", "粮食", "仿生人"};
inline constexpr LNumber Zdy_统计数据::*k累计生产[3] = {
    &Zdy_统计数据::累计生产能源, &Zdy_统计数据::累计生产粮食, &Zdy_统计数据::累计生产仿生人};
inline constexpr LNumber Zdy_统计数据::*k最大库存[3] = {
    &Zdy_统计数据::最大库存能源, &Zdy_统计数据::最大库存粮食, &Zdy_统计数据::最大库存仿生人};

// Seconds of play between two writes of the record by the autosave (a crash loses at most these).
inline constexpr std::int64_t k统计存档间隔 = 120;

// A second's production of one basic resource, summed by the economy facility by facility: the
// amounts of one magnitude (nearly always all of them) add as plain coefficients, any other as an
// LNumber; the sum becomes one LNumber when the second is recorded.
struct Zdy_产出和 {
    double 系数 = 0;
    int 量级 = 0;
    bool 有 = false;
    LNumber 其余;
    void 加(const LNumber& v) {
        if (!有) {
            系数 = v.coefficient;
            量级 = v.magnitude;
            有 = true;
        } else if (v.magnitude == 量级) {
            系数 += v.coefficient;
        } else {
            加其余(v);
        }
    }
    void 加其余(const LNumber& v);  // out of line: the economy's loop stays free of LNumber sums
    LNumber 合计() const;
};

class Date_统计数据 : public Date_数据基类<Date_统计数据> {
  public:
    Date_统计数据();

    Zdy_统计数据 统计数据;
    // True while the application is in the background (minimised, a hidden tab): its seconds
    // count as produced while hidden. Not saved.
    bool 在后台 = false;
    // True during an autosave (Main sets it): the record is then written only when
    // k统计存档间隔 seconds of play have passed since it was last written.
    bool 定时存档中 = false;

    void Fun_本地读取();  // also stamps the first start when the record has none
    void Fun_本地保存();

    // One second of the economy, in front or in the background.
    void Fun_记一秒() { ++(在后台 ? 统计数据.后台时间 : 统计数据.前台时间); }
    // What a second (or a credit) produced of one basic resource (index into k统计资源).
    void Fun_记生产(int 资源, const LNumber& 生产) {
        if (!生产.isZero()) 统计数据.*k累计生产[资源] += 生产;
    }
    // A basic resource's stock after a change.
    void Fun_记库存(int 资源, const LNumber& 库存) {
        LNumber& top = 统计数据.*k最大库存[资源];
        if (库存 > top) top = 库存;
    }
    void Fun_记抽奖(int 次数, const LNumber& 奖金);
    // The economy's second: each basic resource's production and its stock after the second (null
    // when the warehouse holds none). The production is summed apart (plain additions) and added to
    // the record's totals when they are read or saved (Fun_数据, Fun_本地保存).
    void Fun_记基础资源(const Zdy_产出和 (&产出)[3], const LNumber* const (&库存)[3]);
    // The record with every second's production added: what the window and the tests read.
    const Zdy_统计数据& Fun_数据() {
        Fun_并入产出();
        return 统计数据;
    }
    void Fun_并入产出();

  private:
    Zdy_产出和 未并入_[3];      // production not yet in the record's totals
    std::int64_t 已存秒_ = -1;  // the seconds of play at the last write (-1: none since the load)
};
