// Window input for the UI: SDL mouse, wheel, text and key events turned into the event system's
// canvas-space input. Touch reaches it as SDL's synthesized mouse events.
#pragma once

#include "engine/core/geometry.hpp"

union SDL_Event;
struct SDL_Window;

namespace engine::ui {

// Queues what the event means for the UI. `fit` maps output pixels to the canvas; window
// coordinates are scaled to output pixels first (high-DPI windows differ). Returns true when the
// event was UI input.
bool HandleSdlInput(const SDL_Event& e, SDL_Window* window, const CanvasFit& fit, float pixelsPerPoint);

// Starts or stops SDL text input (the IME) as input fields take and lose the focus.
void ConnectSdlTextInput();

}  // namespace engine::ui
