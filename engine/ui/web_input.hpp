// Page input for the UI: pointer events (mouse, pen and touch as one pointer), the wheel, keys and
// text typed into a hidden field (which also brings up a phone's keyboard while an input field has
// the focus), turned into the event system's canvas-space input. Built only with emscripten.
#pragma once

#include <functional>

#include "engine/core/geometry.hpp"

namespace engine::ui {

// Listens on the page's canvas. `fit` gives the canvas fit in force when an event arrives (output
// pixels to reference canvas); `onInput` runs after each input event (the frame loop wakes up).
void ConnectWebInput(std::function<CanvasFit()> fit, std::function<void()> onInput);

// Milliseconds the page's input handlers have spent in the game since the last call (the share of
// a frame's work that arrives with a tap or a key, for the frame-work figures).
double TakeInputWorkMs();

}  // namespace engine::ui
