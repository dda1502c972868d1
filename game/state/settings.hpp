// Date_设置数据: the two volumes and the redeem codes already used; the volumes go to the sound
// service when loaded. Saved under "设置数据" in 设置数据.qdat.
#pragma once

#include <string>
#include <vector>

#include "engine/save/save_fields.hpp"
#include "game/ui/singleton.hpp"

struct Zdy_设置数据 {
    int 音效大小 = 30;
    int 背景音乐大小 = 30;
    std::vector<std::string> List_已用注册码;
};

struct Zdy_设置数据_存储 {
    int 音效大小 = 0;
    int 背景音乐大小 = 0;
    std::vector<std::string> List_已用注册码;
};
ENGINE_SAVE_FIELDS(Zdy_设置数据_存储, 音效大小, 背景音乐大小, List_已用注册码)

class Date_设置数据 : public Mod_单例模式<Date_设置数据> {
  public:
    Date_设置数据();

    Zdy_设置数据 设置数据;
    Zdy_设置数据_存储 存储数据;
    std::string Path;
    std::string key;

    void Fun_本地读取();
    void Fun_本地保存();
    void Fun_本地删除();

  private:
    void Fun_数据初始化();
    void Fun_数据异常处理();
};
