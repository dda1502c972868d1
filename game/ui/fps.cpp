// The frame-rate meter: frames counted over a window of game time.
#include "game/ui/fps.hpp"

#include <nlohmann/json.hpp>

#include "engine/core/game_object.hpp"
#include "engine/platform/app_info.hpp"
#include "engine/time/frame_clock.hpp"
#include "game/numbers/text_format.hpp"

void Mod_Fps计算::Awake() {
    if (!tvFpsInfo)
        if (auto* t = gameObject().GetComponent<engine::ui::Text>())
            tvFpsInfo = engine::Handle<engine::ui::Text>(t);
}

void Mod_Fps计算::Load(const nlohmann::ordered_json& props) {
    engine::Behaviour::Load(props);
    if (auto it = props.find("showTime"); it != props.end() && it->is_number()) showTime = it->get<float>();
}

void Mod_Fps计算::Update() {
    Step(static_cast<float>(engine::Time::deltaTime));
    // Shown when the player asked for it in the settings, or with the developer option.
    const bool shown = 玩家开启 || engine::DeveloperMode();
    if (auto* t = tvFpsInfo.get(); t && t->enabled() != shown) t->SetEnabled(shown);
}

void Mod_Fps计算::Step(float frameSeconds) {
    count += 1;
    deltaTime += frameSeconds;
    if (deltaTime >= showTime) {
        updateFps = deltaTime > 0 ? static_cast<float>(count) / deltaTime : 0;
        if (auto* t = tvFpsInfo.get()) t->SetText(TextFormat(" Fps：{0}", static_cast<int>(updateFps)));
        count = 0;
        deltaTime = 0;
    }
}
