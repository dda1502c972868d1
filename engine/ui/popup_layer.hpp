// What the window and the automation mode need to know about a popup layer (the canvas child that
// holds the open boxes, later ones on top): the texts of its open popups, and closing the topmost
// one through its own close or cancel button, as Esc does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {
class GameObject;
}

namespace engine::ui {

// One entry per active child of the layer, lowest first: "name: text | text | …".
std::vector<std::string> OpenPopupTexts(const engine::GameObject* layer);

// Clicks the first interactable button found at one of `buttonPaths` (relative, "**" allowed) in
// the topmost active child of the layer. False when there is no open popup or it has no such button.
bool CloseTopmostPopup(engine::GameObject* layer, const std::vector<std::string>& buttonPaths);

}  // namespace engine::ui
