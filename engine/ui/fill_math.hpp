// Shapes of partially filled images: the horizontal fill (a bar that grows from one side) and the
// radial 360 fill (a clock hand sweeping from the top), as plain geometry for the renderer.
#pragma once

#include <vector>

#include "engine/core/geometry.hpp"

namespace engine::ui {

enum class FillMethod { None, Horizontal, Radial360 };

// The visible part of r for a horizontal fill of amount 0..1 growing from the left (or right).
Rect HorizontalFill(const Rect& r, float amount, bool fromRight = false);

// The outline of a radial fill of amount 0..1 starting at 12 o'clock: the centre followed by the
// boundary points along the rectangle's edge, in sweep order (a triangle fan). Empty for 0.
std::vector<Vec2> RadialFill(const Rect& r, float amount, bool clockwise = true);

}  // namespace engine::ui
