// The one-line text setter the panels share: the Text control `name` of `panel` gets `text`; a
// missing control is logged by Fun_Get控件 and skipped.
#pragma once

#include <string>

#include "engine/ui/widgets.hpp"
#include "game/ui/panel_base.hpp"

inline void SetText(Mod_ui基类& panel, const std::string& name, const std::string& text) {
    if (auto* t = panel.Fun_Get控件<engine::ui::Text>(name)) t->SetText(text);
}
