// Geometry shared by every backend.
#include "engine/render/renderer.hpp"

#include <algorithm>

namespace engine::render {

// Clips one rectangle to another by their edges; disjoint inputs give zero width or height, not a
// negative one.
RectF RectF::Intersect(const RectF& o) const {
    float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    float x1 = std::min(right(), o.right()), y1 = std::min(bottom(), o.bottom());
    return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

}  // namespace engine::render
