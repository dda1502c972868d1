// Date_全局数据: the save switch, the shared prompt texts and the shortage prompt that every purchase
// shows. Never saved; rebuilt with its defaults at every start.
#pragma once

#include <string>

#include "game/numbers/lnumber.hpp"
#include "game/services/singleton.hpp"

class Date_全局数据 : public Mod_单例模式<Date_全局数据> {
  public:
    bool G_保存存档 = true;  // save-all writes nothing while false (set by clear-and-quit)

    inline static const std::string 等级上限提示 =
        "已经满级，前往【游戏首页上的银河垦荒 进行殖民】完成殖民可提高最大等级上限";
    inline static const std::string 等级上限提示_不能升级 = "已经最大等级，暂时没有其他途径提高等级上限";
    inline static const std::string 今日已达到上限 =
        "抱歉今日已经到达上限，24小时后刷新，具体刷新时间可点击右上角的设置按钮查看！";

    // Shows the shortage prompt: how much of the resource is held, needed and missing.
    static void Fun_资源不足提示(const std::string& 资源名称, const LNumber& 消耗的数据);
    // The text of that prompt.
    static std::string Fun_资源不足文本(const std::string& 资源名称, const LNumber& 消耗的数据);

    // Locks (false) or unlocks (true) the close buttons of the floating windows (their list lives
    // with the popups of the UI side, reached through Hooks().关闭按钮激活失活).
    void Fun_按钮激活失活(bool bol);
};
