// Fill geometry for Image's horizontal and radial fill methods.
#include "engine/ui/fill_math.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {

Rect HorizontalFill(const Rect& r, float amount, bool fromRight) {
    float a = std::clamp(std::isfinite(amount) ? amount : 0.f, 0.f, 1.f);
    float w = r.w * a;
    return {fromRight ? r.xMax() - w : r.x, r.y, w, r.h};
}

namespace {
// Where the ray from the centre at angle t (radians from 12 o'clock, clockwise) leaves the rect.
Vec2 EdgePoint(const Rect& r, double t) {
    double dx = std::sin(t), dy = std::cos(t);
    double hw = r.w / 2.0, hh = r.h / 2.0;
    double sx = std::abs(dx) > 1e-12 ? hw / std::abs(dx) : 1e30;
    double sy = std::abs(dy) > 1e-12 ? hh / std::abs(dy) : 1e30;
    double s = std::min(sx, sy);
    Vec2 c = r.center();
    return {static_cast<float>(c.x + dx * s), static_cast<float>(c.y + dy * s)};
}
}  // namespace

std::vector<Vec2> RadialFill(const Rect& r, float amount, bool clockwise) {
    std::vector<Vec2> pts;
    float a = std::clamp(std::isfinite(amount) ? amount : 0.f, 0.f, 1.f);
    if (a <= 0 || r.w <= 0 || r.h <= 0) return pts;
    const double kTau = 6.283185307179586;
    double end = a * kTau;
    pts.push_back(r.center());
    // Corners lie at these angles; include every corner passed so the fan follows the edge.
    double cornerAngles[4];
    double ca = std::atan2(r.w / 2.0, r.h / 2.0);
    cornerAngles[0] = ca;
    cornerAngles[1] = kTau / 2 - ca;
    cornerAngles[2] = kTau / 2 + ca;
    cornerAngles[3] = kTau - ca;
    auto push = [&](double t) {
        Vec2 p = EdgePoint(r, t);
        if (!clockwise) p.x = 2 * r.center().x - p.x;  // mirror for an anticlockwise sweep
        pts.push_back(p);
    };
    push(0);
    for (double c : cornerAngles)
        if (c < end) push(c);
    push(end);
    return pts;
}

}  // namespace engine::ui
