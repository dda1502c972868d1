// Date_设置数据: the two volumes, the redeem codes already used, how large numbers are written and
// whether the frame-rate meter shows; the volumes go to the sound service and the notation to the
// number texts when loaded. Saved under "设置数据" in 设置数据.qdat; the notation and the meter are
// later fields with defaults, so files without them load as before.
#pragma once

#include <string>
#include <vector>

#include "engine/save/save_fields.hpp"
#include "game/state/data_manager.hpp"

// 数字显示: 0 writes large numbers with the myriad unit names, 1 in scientific notation.
inline constexpr int k数字显示_单位 = 0;
inline constexpr int k数字显示_科学 = 1;

struct Zdy_设置数据 {
    int 音效大小 = 30;
    int 背景音乐大小 = 30;
    std::vector<std::string> List_已用注册码;
    int 数字显示 = k数字显示_单位;
    bool 显示帧率 = false;
};

// The stored form, one line per field: the record, its save format and the copies to and from
// Zdy_设置数据 all come from this list.
#define GI_SETTINGS_FIELDS(F)                                                   \
    F(live, int, 音效大小, 0, need, in(0, 100))                                 \
    F(live, int, 背景音乐大小, 0, need, in(0, 100))                             \
    F(live, std::vector<std::string>, List_已用注册码, {}, need, any)           \
    F(live, int, 数字显示, k数字显示_单位, since("1.2"), in(0, k数字显示_科学)) \
    F(live, bool, 显示帧率, false, since("1.2"), any)
ENGINE_SAVE_RECORD(Zdy_设置数据_存储, GI_SETTINGS_FIELDS)

class Date_设置数据 : public Date_数据基类<Date_设置数据> {
  public:
    Date_设置数据();

    Zdy_设置数据 设置数据;
    Zdy_设置数据_存储 存储数据;

    void Fun_本地读取();
    void Fun_本地保存();

    // Applies the notation to every number text of the game and the meter option to the meter.
    void Fun_应用显示选项();

  private:
    void Fun_数据初始化();
    void Fun_数据异常处理();
};
