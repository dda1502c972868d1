// Scene switching for the game: at once, or through the update hub with a progress report each
// frame until the new scene is in place.
#pragma once

#include <functional>
#include <string>

#include "game/services/singleton.hpp"

class Mod_场景 : public Mod_单例模式<Mod_场景> {
  public:
    // Switches to the scene (inside a frame: at the end of its destroy phase), then calls fun. A
    // scene that cannot be read is logged, the current one stays, and fun is not called.
    void LoadScene(const std::string& name, std::function<void()> fun);
    // The same through a routine: progress (0..1) is reported each frame while the switch is
    // pending, and fun runs once the new scene is in place.
    void LoadSceneAsyn(const std::string& name, std::function<void()> fun,
                       std::function<void(float)> progress = nullptr);
};
