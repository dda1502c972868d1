// Mod_新手引导: the beginner guide's pointer. Given a target it parks a pointer from the pool next
// to it and wiggles it for two seconds, then gives it back. No feature starts it yet.
#pragma once

#include <string>

#include "engine/core/game_object.hpp"
#include "engine/core/handle.hpp"
#include "engine/time/tween.hpp"
#include "game/services/singleton.hpp"

class Mod_新手引导 : public Mod_单例模式<Mod_新手引导> {
  public:
    std::string Path = "常用/新手引导";  // the pool and template path of the pointer
    engine::Sequence twe;
    engine::Handle<engine::GameObject> zz;  // the pointer shown now

    inline static constexpr float 大小 = 60;
    inline static constexpr float 起点X = 0, 起点Y = -30;
    inline static constexpr float 摆动X = -39, 摆动Y = -39;
    inline static constexpr double 单步时间 = 0.5;

    void Fun_引导(engine::GameObject* 父节点);
    void Fun_关闭引导();
};
