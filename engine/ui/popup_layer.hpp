// What the automation mode needs to know about a popup layer (the canvas child that holds the open
// boxes, later ones on top): the texts of its open popups.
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

}  // namespace engine::ui
