// Mod_导航栏: the bottom tab bar of the home screen. Each tab pairs a toggle with the window it
// shows; switching a tab shows its window and hides the others.
#pragma once

#include <string>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/core/handle.hpp"
#include "engine/ui/widgets.hpp"
#include "game/ui/panel_base.hpp"

// One tab, as laid out in the scene.
struct Zdy_导航栏 {
    engine::Handle<engine::ui::Toggle> Toggle;
    engine::Handle<engine::GameObject> win;
};

class Mod_导航栏 : public Mod_ui基类 {
  public:
    int Index = 0;                        // the tab shown first
    std::vector<Zdy_导航栏> List_导航栏;  // the tabs in order

    // Scene properties: "Index" and "List_导航栏": [{"Toggle": path, "win": path}, ...]. A toggle
    // path is relative to the bar; a window path is a scene path from the roots (or relative).
    void Load(const nlohmann::ordered_json& props) override;
    void Awake() override;  // resolves the paths, then the panel base's set-up
    void Start() override;  // first show: the first window, then one listener per tab

  private:
    void Fun_激活窗口(int index);
    struct TabPaths {
        std::string toggle, win;
    };
    std::vector<TabPaths> paths_;
};
