// RectTransform: scene loading of rectangles and their world placement through the parent chain.
#include "engine/core/rect_transform.hpp"

#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "engine/core/game_object.hpp"

namespace engine::ui {

namespace {

// Places UI rectangles by walking from an object up to its root and composing one scale-and-offset
// transform per level. The canvas-space queries and setters all go through that walk, and nothing
// is cached, so a changed anchor, parent or canvas height shows in the next query. The height
// below is shared by every tree, since each walk starts from the reference canvas. Loading only
// fills in placement fields and never looks at the parent.
float g_canvasHeight = kReferenceHeight;

struct Space {
    Rect rect;        // the object's rectangle in its own space
    Affine toCanvas;  // its own space -> canvas
};

// Recurses to the root first, then builds downward. A null object gives the reference canvas with
// an identity transform, which is also what a root's parent resolves to.
Space SpaceOf(const engine::GameObject* go) {
    if (!go) return {ReferenceCanvas(), {}};
    Space parent = SpaceOf(go->parent());
    // A root with a Canvas fills the reference canvas whatever its own anchors, size or scale say.
    if (!go->parent() && go->GetComponent<Canvas>()) return {ReferenceCanvas(), {}};
    const RectTransform* rt = RectOf(go);
    // An object without a rectangle is transparent to layout: its children are placed as if
    // directly in its parent's space.
    if (!rt) return parent;
    Rect r = rt->LocalRect(parent.rect);
    // Then applies the right-hand transform first: own space to parent, then parent to canvas.
    return {r, parent.toCanvas.Then(rt->ToParent(parent.rect))};
}

Vec2 ReadVec(const nlohmann::ordered_json& j, Vec2 fallback) {
    if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number())
        return {j[0].get<float>(), j[1].get<float>()};
    // A single number sets both axes, so a scale of 2 reads as {2, 2}.
    if (j.is_number()) return {j.get<float>(), j.get<float>()};
    return fallback;
}

struct Preset {
    std::string_view name;
    Vec2 min, max, pivot;
};
constexpr Preset kPresets[] = {
    {"stretch", {0, 0}, {1, 1}, {.5f, .5f}},
    {"center", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}},
    {"top-left", {0, 1}, {0, 1}, {0, 1}},
    {"top", {.5f, 1}, {.5f, 1}, {.5f, 1}},
    {"top-right", {1, 1}, {1, 1}, {1, 1}},
    {"left", {0, .5f}, {0, .5f}, {0, .5f}},
    {"right", {1, .5f}, {1, .5f}, {1, .5f}},
    {"bottom-left", {0, 0}, {0, 0}, {0, 0}},
    {"bottom", {.5f, 0}, {.5f, 0}, {.5f, 0}},
    {"bottom-right", {1, 0}, {1, 0}, {1, 0}},
    {"top-stretch", {0, 1}, {1, 1}, {.5f, 1}},
    {"middle-stretch", {0, .5f}, {1, .5f}, {.5f, .5f}},
    {"bottom-stretch", {0, 0}, {1, 0}, {.5f, 0}},
    {"left-stretch", {0, 0}, {0, 1}, {0, .5f}},
    {"center-stretch", {.5f, 0}, {.5f, 1}, {.5f, .5f}},
    {"right-stretch", {1, 0}, {1, 1}, {1, .5f}},
};

}  // namespace

Rect ReferenceCanvas() {
    return {0, 0, kReferenceWidth, g_canvasHeight};
}

// Returns true only if the stored height changed; heights below the minimum are raised to it.
bool SetReferenceCanvasHeight(float height) {
    if (!(height > kReferenceHeight)) height = kReferenceHeight;  // NaN too
    if (height == g_canvasHeight) return false;
    g_canvasHeight = height;
    return true;
}

// Order matters: the preset comes first so explicit keys override it, and the second spelling of a
// pair ("pos", "size", "scale") wins when both are present.
void RectTransform::Load(const nlohmann::ordered_json& p) {
    if (!p.is_object()) return;
    if (auto it = p.find("anchors"); it != p.end() && it->is_string()) {
        std::string name = it->get<std::string>();
        for (const auto& pr : kPresets)
            if (pr.name == name) {
                anchorMin = pr.min;
                anchorMax = pr.max;
                pivot = pr.pivot;
                // Stretched axes fill their parent unless told otherwise.
                sizeDelta = {pr.min.x != pr.max.x ? 0.f : sizeDelta.x,
                             pr.min.y != pr.max.y ? 0.f : sizeDelta.y};
            }
    }
    auto vec = [&](const char* key, Vec2& field) {
        if (auto it = p.find(key); it != p.end()) field = ReadVec(*it, field);
    };
    vec("anchorMin", anchorMin);
    vec("anchorMax", anchorMax);
    vec("pivot", pivot);
    vec("anchoredPosition", anchoredPosition);
    vec("pos", anchoredPosition);
    vec("sizeDelta", sizeDelta);
    vec("size", sizeDelta);
    vec("localScale", localScale);
    vec("scale", localScale);
    // Offsets come last because they are solved from the final pivot, position and size. Each
    // setter moves only its own corner: a fresh "stretch" with offsetMin [10, 20] and offsetMax
    // [-10, -20] ends with sizeDelta {-20, -40} and anchoredPosition {0, 0}.
    if (auto it = p.find("offsetMin"); it != p.end()) SetOffsetMin(ReadVec(*it, offsetMin()));
    if (auto it = p.find("offsetMax"); it != p.end()) SetOffsetMax(ReadVec(*it, offsetMax()));
}

Rect RectTransform::rect() const {
    return SpaceOf(&gameObject()).rect;
}

Affine RectTransform::localToCanvas() const {
    return SpaceOf(&gameObject()).toCanvas;
}

Rect RectTransform::worldRect() const {
    Space s = SpaceOf(&gameObject());
    return s.toCanvas.Apply(s.rect);
}

Rect RectTransform::parentRect() const {
    return SpaceOf(gameObject().parent()).rect;
}

Affine RectTransform::parentToCanvas() const {
    return SpaceOf(gameObject().parent()).toCanvas;
}

Vec2 RectTransform::parentPivot() const {
    const RectTransform* p = RectOf(gameObject().parent());
    return p ? p->pivot : Vec2{0.5f, 0.5f};
}

// The pivot is the fixed point of localScale, so the object's own scale does not shift this
// result.
Vec2 RectTransform::position() const {
    Space s = SpaceOf(&gameObject());
    return s.toCanvas.Apply(Vec2{s.rect.x + s.rect.w * pivot.x, s.rect.y + s.rect.h * pivot.y});
}

// The move is measured in the parent's units: under a parent scaled by 2, going 100 canvas units
// right adds 50 to anchoredPosition.x. An axis whose scale is 0 stays unchanged, as both inverses
// give 0.
void RectTransform::SetPosition(Vec2 canvasPoint) {
    Affine toCanvas = parentToCanvas();
    Vec2 here = toCanvas.Inverse(position());
    Vec2 want = toCanvas.Inverse(canvasPoint);
    anchoredPosition = anchoredPosition + (want - here);
}

Vec2 RectTransform::localPosition() const {
    return LocalPosition(parentRect(), parentPivot());
}

void RectTransform::SetLocalPosition(Vec2 p) {
    RectGeometry::SetLocalPosition(p, parentRect(), parentPivot());
}

// Solves LocalRect for sizeDelta: with anchors 0 to 1 across a parent 400 wide, a width of 300
// stores -100. The pivot point stays where it is.
void RectTransform::SetSizeWithCurrentAnchors(Vec2 s) {
    Rect parent = parentRect();
    sizeDelta = {s.x - (anchorMax.x - anchorMin.x) * parent.w, s.y - (anchorMax.y - anchorMin.y) * parent.h};
}

RectTransform* RectOf(const engine::GameObject* go) {
    // The transform is an object's first component, so this finds it (through the lookup cache).
    return go ? go->GetComponent<RectTransform>() : nullptr;
}

// Also accepts null, which yields the whole reference canvas, and objects without a rectangle,
// which yield their parent's area.
Rect WorldRectOf(const engine::GameObject* go) {
    Space s = SpaceOf(go);
    return s.toCanvas.Apply(s.rect);
}

}  // namespace engine::ui
