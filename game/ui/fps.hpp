// Mod_Fps计算: shows the measured frames per second in a text, refreshed once per window. The
// game places it in the bottom-right corner above the navigation bar; its text shows while the
// settings' frame-rate option or the developer option is on.
#pragma once

#include "engine/core/behaviour.hpp"
#include "engine/core/handle.hpp"
#include "engine/ui/widgets.hpp"

class Mod_Fps计算 : public engine::Behaviour {
  public:
    float showTime = 1;  // seconds of one measuring window
    engine::Handle<engine::ui::Text> tvFpsInfo;
    int count = 0;
    float deltaTime = 0;
    float updateFps = 0;
    // The settings' frame-rate option, set through the state hook 显示帧率 when they load or change.
    static inline bool 玩家开启 = false;

    void Awake() override;  // takes the Text on its own object when none was given
    void Update() override;
    void Step(float frameSeconds);  // one rendered frame of that length
    void Load(const nlohmann::ordered_json& props) override;
};
