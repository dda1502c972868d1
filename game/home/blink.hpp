// Mod_一直闪烁: makes a UI element fade out over two seconds, stay fully visible for two more, and
// repeat for as long as it is shown. Used on attention markers. The fade is 20 timer steps, not a
// tween: the screen stays calm (no full-rate frames) and changes only at each step.
#pragma once

#include "engine/core/handle.hpp"
#include "engine/time/timers.hpp"
#include "engine/ui/widgets.hpp"
#include "game/ui/panel_base.hpp"

class Mod_一直闪烁 : public Mod_ui基类 {
  public:
    engine::Handle<engine::ui::CanvasGroup> 画布组;
    engine::Timer fade;  // the fade's steps, then the stay

    inline static constexpr double 渐隐时间 = 2;
    inline static constexpr double 停留时间 = 2;
    inline static constexpr float 渐隐阶数 = 20;  // alpha levels of the fade

    void Start() override;      // first show: find or add the canvas group, start blinking
    void OnEnable() override;   // later shows: blink again from the current alpha
    void OnDisable() override;  // stops the fade (the timers end with the marker's activity too)
    void Fun_闪烁();
};
