// Keyboard shortcuts of the desktop and browser builds, for keys no text field takes: 1-8 switch
// the navigation tabs, Space colonises on the colonisation page (through the button, so its click
// lock holds), Ctrl+S saves everything and says so, Enter presses the default button of the
// topmost box (确定 of a confirmation, 关闭 of an information box).
#pragma once

#include "engine/ui/event_system.hpp"

bool Fun_快捷键(engine::ui::EventSystem::Key key);
