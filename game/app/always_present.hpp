// 一直存在: the home screen's top bar, shown for the whole run. Its settings button opens the
// settings window.
#pragma once

#include <string>

#include "game/services/scene_paths.hpp"
#include "game/ui/panel_base.hpp"

class 一直存在 : public Mod_ui基类 {
  public:
    static constexpr const char* 设置窗口 = scene_path::设置窗口;
    void OnEnable() override {}  // showing the bar does nothing

  protected:
    void OnClick(const std::string& btnName) override;
};
