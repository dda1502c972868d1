// RectTransform: the rectangle of a UI object inside its parent's rectangle. Every object under the
// canvas has one (scene files give it as "rect"); an object without one passes its parent's
// rectangle on unchanged. World values are in canvas space (see geometry.hpp). Plain placement
// with no widget in it, so it sits in the core beside the scene tree: code that must not touch a
// widget (the game's services under its state) can still place an object.
#pragma once

#include "engine/core/behaviour.hpp"
#include "engine/core/geometry.hpp"

namespace engine {
class GameObject;
}

namespace engine::ui {

// Marks the root of the UI. Its rectangle is always the reference canvas (ReferenceCanvas()).
class Canvas : public engine::Behaviour {
  public:
    void Load(const nlohmann::ordered_json&) override {}
};

class RectTransform : public engine::Behaviour, public RectGeometry {
  public:
    // Scene properties: anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta, localScale,
    // offsetMin, offsetMax as [x, y]; "anchors" as a preset name ("stretch", "top-left", "top",
    // "top-stretch", "bottom-stretch", "left-stretch", "right-stretch", "center", ...).
    void Load(const nlohmann::ordered_json& props) override;

    Rect rect() const;                   // in this object's own space (Unity's rect)
    Rect worldRect() const;              // in canvas space, scale included
    Affine localToCanvas() const;        // this object's own space -> canvas
    Vec2 position() const;               // the pivot in canvas space
    void SetPosition(Vec2 canvasPoint);  // moves the pivot there
    Vec2 localPosition() const;
    void SetLocalPosition(Vec2 p);
    Vec2 size() const { return {rect().w, rect().h}; }
    void SetSizeWithCurrentAnchors(Vec2 size);  // keeps the pivot where it is

    // The parent's rectangle and the parent's own space -> canvas mapping.
    Rect parentRect() const;
    Affine parentToCanvas() const;
    Vec2 parentPivot() const;
};

RectTransform* RectOf(const engine::GameObject* go);  // nullptr when the object has no rectangle
Rect WorldRectOf(const engine::GameObject* go);       // the canvas for objects without one
// The canvas scenes are laid out on: 1080 wide and at least 1920 tall. A screen taller than 9:16 (a
// phone held upright) makes it taller, so what is anchored to the top and the bottom reaches the
// screen's edges instead of leaving bands; a wider one keeps 1920, with bands at the sides.
inline constexpr float kReferenceWidth = 1080;
inline constexpr float kReferenceHeight = 1920;
Rect ReferenceCanvas();
// Sets the canvas height (at least 1920). True when it changed: what is laid out must be redone.
bool SetReferenceCanvasHeight(float height);

}  // namespace engine::ui
