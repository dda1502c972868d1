// The changed area between two noted frames.
#include "engine/render/changed_area.hpp"

#include <algorithm>
#include <cmath>

namespace engine::render {

// Finds the pixels a redraw must repaint by skipping the calls both lists share at the start and
// at the end, then joining the rectangles of what lies between. The middle of both lists counts:
// the old calls cover what has to vanish, the new ones what has to appear.
std::optional<RectF> ChangedArea(const std::vector<NotedDraw>& before, const std::vector<NotedDraw>& now,
                                 SizeI output) {
    const RectF whole{0, 0, static_cast<float>(output.w), static_cast<float>(output.h)};
    if (before.empty()) return whole;
    std::size_t head = 0;
    const std::size_t shorter = std::min(before.size(), now.size());
    while (head < shorter && before[head] == now[head]) ++head;
    if (head == before.size() && head == now.size()) return std::nullopt;
    // The end run may not reach into the start run. With A, A before and A now, head is 1 and tail
    // stays 0, so the second old A is still counted.
    std::size_t tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == now[now.size() - 1 - tail]) ++tail;
    bool any = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    auto add = [&](const std::vector<NotedDraw>& calls) {
        for (std::size_t i = head; i + tail < calls.size(); ++i) {
            const RectF& r = calls[i].touches;
            if (r.empty()) continue;
            if (!any) {
                x0 = r.x, y0 = r.y, x1 = r.right(), y1 = r.bottom();
                any = true;
                continue;
            }
            x0 = std::min(x0, r.x), y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.right()), y1 = std::max(y1, r.bottom());
        }
    };
    add(before);
    add(now);
    if (!any) return std::nullopt;
    // Out to whole pixels, inside the output.
    RectF area{std::floor(x0), std::floor(y0), 0, 0};
    // Measured from the floored left edge: 10.4 to 20.2 becomes x 10, w 11.
    area.w = std::ceil(x1) - area.x;
    area.h = std::ceil(y1) - area.y;
    area = area.Intersect(whole);
    if (area.empty()) return std::nullopt;
    return area;
}

}  // namespace engine::render
