// 窗口页面: the home page's grid of feature buttons. Each button opens its feature window under
// "Canvas/Bot/游戏首页/窗口大全"; red dots on the buttons mark something waiting.
#pragma once

#include <string>

#include "game/services/scene_paths.hpp"
#include "game/ui/panel_base.hpp"

class 窗口页面 : public Mod_ui基类 {
  public:
    static constexpr const char* 攻城掠地提示 =
        "这是下一个大版本的功能，目前还在抓紧制作中，目前版本矿石资源无太大用处，矿石资源主要的用途是打造军队"
        "，攻城掠地！！！";
    static constexpr const char* 掠夺红点 = scene_path::掠夺红点;
    static constexpr const char* 离线红点 = scene_path::离线红点;

    void Start() override;  // first show: the plunder red dot, the offline manager

  protected:
    void OnClick(const std::string& btnName) override;
};

// Activates the scene object at path (found even while inactive); logs and returns false when the
// scene has no such object.
bool Fun_激活对象(const std::string& path);
