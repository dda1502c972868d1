// Plain 2D geometry of UI placement: points, rectangles, the scale-and-offset transform that maps
// an object's local space to canvas space, and the rectangle maths of a RectTransform (anchors,
// pivot, anchored position, size delta, offsets). Canvas space has its origin at the bottom-left of
// the 1080 x 1920 reference canvas with Y pointing up, as the game's anchored positions expect.
//
// Index:
//   Vec2                          a point or size in canvas units
//   Rect                          an axis-aligned rectangle (bottom-left corner): Contains, Intersect
//   Affine                        the scale-and-offset transform from local to canvas space
//   RectGeometry                  anchors, pivot, size delta and offsets to a rectangle
//   CanvasFit                     the reference canvas fitted into the output (For, Filling)
#pragma once

#include <algorithm>
#include <cmath>

namespace engine::ui {

struct Vec2 {
    float x = 0;
    float y = 0;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
};

// Axis-aligned rectangle: x, y is the bottom-left corner.
struct Rect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    float xMax() const { return x + w; }
    float yMax() const { return y + h; }
    Vec2 center() const { return {x + w / 2, y + h / 2}; }
    bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    Rect Intersect(const Rect& o) const {
        float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        float x1 = std::min(xMax(), o.xMax()), y1 = std::min(yMax(), o.yMax());
        return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
    }
    friend bool operator==(const Rect& a, const Rect& b) {
        return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
    }
};

// p -> offset + scale * p, per axis. Composes parent-first: canvas = parent.Apply(local).
struct Affine {
    Vec2 scale{1, 1};
    Vec2 offset{0, 0};
    Vec2 Apply(Vec2 p) const { return offset + scale * p; }
    Vec2 Inverse(Vec2 p) const {
        return {scale.x != 0 ? (p.x - offset.x) / scale.x : 0, scale.y != 0 ? (p.y - offset.y) / scale.y : 0};
    }
    Rect Apply(const Rect& r) const {
        Vec2 a = Apply(Vec2{r.x, r.y}), b = Apply(Vec2{r.xMax(), r.yMax()});
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
    }
    Affine Then(const Affine& inner) const {  // this applied after inner
        return {scale * inner.scale, offset + scale * inner.offset};
    }
};

// The placement rules of one rectangle inside its parent.
struct RectGeometry {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};  // pivot relative to the anchor reference point
    Vec2 sizeDelta{100, 100};     // size minus the size of the anchor rectangle
    Vec2 localScale{1, 1};        // scales this rectangle and its children around the pivot

    // The rectangle in the parent's local space for a parent rectangle (also in that space).
    Rect LocalRect(const Rect& parent) const {
        float ax0 = parent.x + anchorMin.x * parent.w, ax1 = parent.x + anchorMax.x * parent.w;
        float ay0 = parent.y + anchorMin.y * parent.h, ay1 = parent.y + anchorMax.y * parent.h;
        float w = (ax1 - ax0) + sizeDelta.x, h = (ay1 - ay0) + sizeDelta.y;
        float px = ax0 + (ax1 - ax0) * pivot.x + anchoredPosition.x;
        float py = ay0 + (ay1 - ay0) * pivot.y + anchoredPosition.y;
        return {px - w * pivot.x, py - h * pivot.y, w, h};
    }
    // Offsets: the corners relative to the anchor rectangle's corners.
    Vec2 offsetMin() const {
        return {anchoredPosition.x - sizeDelta.x * pivot.x, anchoredPosition.y - sizeDelta.y * pivot.y};
    }
    Vec2 offsetMax() const {
        return {anchoredPosition.x + sizeDelta.x * (1 - pivot.x),
                anchoredPosition.y + sizeDelta.y * (1 - pivot.y)};
    }
    void SetOffsetMin(Vec2 v) {
        Vec2 d = v - offsetMin();
        sizeDelta = sizeDelta - d;
        anchoredPosition = anchoredPosition + d * (Vec2{1, 1} - pivot);
    }
    void SetOffsetMax(Vec2 v) {
        Vec2 d = v - offsetMax();
        sizeDelta = sizeDelta + d;
        anchoredPosition = anchoredPosition + d * pivot;
    }
    // Local position: the pivot relative to the parent's pivot, in the parent's local space.
    Vec2 LocalPosition(const Rect& parent, Vec2 parentPivot) const {
        Rect r = LocalRect(parent);
        Vec2 p{r.x + r.w * pivot.x, r.y + r.h * pivot.y};
        return p - Vec2{parent.x + parent.w * parentPivot.x, parent.y + parent.h * parentPivot.y};
    }
    void SetLocalPosition(Vec2 want, const Rect& parent, Vec2 parentPivot) {
        anchoredPosition = anchoredPosition + (want - LocalPosition(parent, parentPivot));
    }
    // Maps this object's own space (where LocalRect lives and children are laid out) to the parent's.
    Affine ToParent(const Rect& parent) const {
        Rect r = LocalRect(parent);
        Vec2 p{r.x + r.w * pivot.x, r.y + r.h * pivot.y};
        return {localScale, p - localScale * p};
    }
};

// Fitting the reference canvas into a window, aspect kept, centred with bars on the long side.
struct CanvasFit {
    float scale = 1;
    float left = 0;  // window pixels left of the canvas
    float top = 0;   // window pixels above the canvas
    float refW = 1080;
    float refH = 1920;

    static CanvasFit For(int windowW, int windowH, float refW = 1080, float refH = 1920) {
        CanvasFit f;
        f.refW = refW;
        f.refH = refH;
        if (windowW <= 0 || windowH <= 0 || refW <= 0 || refH <= 0) {
            f.scale = 0;
            return f;
        }
        f.scale = std::min(windowW / refW, windowH / refH);
        f.left = (windowW - refW * f.scale) / 2;
        f.top = (windowH - refH * f.scale) / 2;
        return f;
    }
    // The fit of a canvas 1080 wide that grows taller than 1920 to fill a window taller than 9:16
    // (a phone held upright): bars only at the sides of a wider window.
    static CanvasFit Filling(int windowW, int windowH) {
        float refH = 1920;
        if (windowW > 0 && windowH > 0 &&
            static_cast<float>(windowH) * 1080 > static_cast<float>(windowW) * 1920)
            refH = static_cast<float>(windowH) * 1080 / static_cast<float>(windowW);
        return For(windowW, windowH, 1080, refH);
    }
    // Canvas space (Y up) to window pixels (Y down) and back.
    Vec2 ToWindow(Vec2 c) const { return {left + c.x * scale, top + (refH - c.y) * scale}; }
    Vec2 ToCanvas(Vec2 w) const {
        if (scale == 0) return {-1, -1};
        return {(w.x - left) / scale, refH - (w.y - top) / scale};
    }
    // A canvas rectangle as window pixels: x, y is the top-left corner there.
    Rect ToWindow(const Rect& r) const {
        return {left + r.x * scale, top + (refH - r.yMax()) * scale, r.w * scale, r.h * scale};
    }
};

}  // namespace engine::ui
