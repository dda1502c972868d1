// Which part of a kept picture a new frame changes. Each frame's draw calls are noted in order,
// each with a fingerprint of what it draws and the pixels it may touch; the calls both frames
// share at their start and at their end draw the same pixels in the same order, so everything
// outside the calls between them is as it was. Redrawing that area from its background, with
// every call clipped to it, gives the picture a whole redraw would.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/render/renderer.hpp"

namespace engine::render {

struct NotedDraw {
    std::uint64_t what = 0;  // fingerprint of the call: its kind, parameters and clip
    RectF touches;           // the output pixels it may change (inside its clip)
    friend bool operator==(const NotedDraw& a, const NotedDraw& b) {
        return a.what == b.what && a.touches == b.touches;
    }
};

// The area (whole pixels, inside the output) that differs between a picture drawn by `before`
// and one drawn by `now`; nothing when both draw the same. With nothing before (no picture kept),
// the whole output.
std::optional<RectF> ChangedArea(const std::vector<NotedDraw>& before, const std::vector<NotedDraw>& now,
                                 SizeI output);

// The FNV-1a fingerprint the renderers note their calls with.
struct DrawFingerprint {
    std::uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, std::size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T>
    void Put(const T& v) {
        Bytes(&v, sizeof v);
    }
};

}  // namespace engine::render
