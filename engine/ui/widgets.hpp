// The widgets of the UI toolkit, each a component on a UI object, created from scene files by
// their type name ("Image", "Text", "Button", ...). Index:
//   Canvas, EventSystemMarker      roots of the UI
//   Graphic, Image, Text           things that draw (and take raycasts)
//   Selectable, Button, Toggle, ToggleGroup, Slider, InputField   things that take input
//   ScrollRect, RectMask           scrolling and clipping
//   CanvasGroup                    alpha, interactable and raycast blocking of a subtree
//   EventTrigger                   raw pointer events with their data
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/core/geometry.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/rect_transform.hpp"  // the Canvas marker
#include "engine/render/theme.hpp"
#include "engine/ui/fill_math.hpp"
#include "engine/ui/layout_math.hpp"
#include "engine/ui/text_edit.hpp"
#include "engine/ui/ui_event.hpp"

namespace engine {
class GameObject;
}

namespace engine::ui {

struct DrawContext;

// Scene marker for the input dispatcher object; the dispatcher itself is EventSystem (events.hpp).
class EventSystemMarker : public engine::Behaviour {
  public:
    void Load(const nlohmann::ordered_json&) override {}
};

// ---- Pointer data -------------------------------------------------------------------------------
enum class PointerEvent {
    PointerEnter,
    PointerExit,
    PointerDown,
    PointerUp,
    PointerClick,
    BeginDrag,
    Drag,
    EndDrag,
    Scroll
};
struct PointerEventData {
    Vec2 position;                               // canvas space
    Vec2 pressPosition;                          // where the press started
    Vec2 delta;                                  // movement since the previous event
    Vec2 scrollDelta;                            // wheel steps (y > 0: away from the user)
    engine::GameObject* pointerPress = nullptr;  // the object that took the press
    bool dragging = false;
};

// ---- Graphics -----------------------------------------------------------------------------------
class Graphic : public engine::Behaviour {
  public:
    Colour color = Hex(0xFFFFFF);
    bool raycastTarget = true;
    virtual void Draw(const DrawContext& ctx) = 0;
    void Load(const nlohmann::ordered_json& props) override;
    // Button tints: multiplied into color when drawn.
    Colour tint = Hex(0xFFFFFF);
    // A graphic that draws from state of its own (a generated picture) returns a value that changes
    // whenever that state does, so the window sees the new picture; the common fields (colour,
    // tint, fill, text) are fingerprinted already.
    virtual std::uint64_t DrawKey() const { return 0; }
};

class Image : public Graphic {
  public:
    std::string sprite;  // texture path under the resource folder; empty: a flat shape
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1;
    bool fillClockwise = true;
    bool fillFromRight = false;
    float radius = 0;  // rounded corners; a radius >= half the height draws a pill/circle
    float borderWidth = 0;
    Colour borderColor = theme::cardBorder;
    std::optional<Colour> gradientBottom;  // vertical gradient from color (top) to this
    bool circle = false;
    // A screen dim behind a box: while the object scales (a box growing in or shrinking away) it
    // keeps covering its full-size rectangle and fades with the scale instead of shrinking with it.
    bool backdrop = false;

    void Draw(const DrawContext& ctx) override;
    void Load(const nlohmann::ordered_json& props) override;
};

class Text : public Graphic {
  public:
    Text() { raycastTarget = false; }
    const std::string& text() const { return text_; }
    void SetText(std::string t);
    int fontSize = theme::bodySize;
    Align alignment = Align::MiddleLeft;
    bool richText = true;
    bool wrap = true;
    bool bold = false;
    float lineSpacing = 1;
    // One line that never leaves its box: the font shrinks to fit (numbers of any length).
    bool shrinkToFit = false;
    // A dark copy drawn first, a little down and to the right, so a small text reads over any
    // background (the floating texts rise over buttons and cards). Colour tags keep their colour.
    std::optional<Colour> shadowColor;

    // The height the text needs at the current width (for size fitters and scroll contents).
    float preferredHeight() const;
    float preferredWidth() const;
    void Draw(const DrawContext& ctx) override;
    void Load(const nlohmann::ordered_json& props) override;

  private:
    std::string text_;
};

// ---- Selectables --------------------------------------------------------------------------------
class Selectable : public engine::Behaviour {
  public:
    bool interactable = true;
    Colour normalColor = theme::tintNormal;
    Colour pressedColor = theme::tintPressed;
    Colour disabledColor = theme::tintDisabled;
    // The graphic tinted by state; by default the Image on the same object.
    engine::Handle<Graphic> targetGraphic;

    // Interactable itself and under every CanvasGroup above it.
    bool IsInteractable() const;
    bool pressed() const { return pressed_; }

    // Input hooks, called by the event system.
    virtual void OnPointerDown(const PointerEventData&) { pressed_ = true; }
    virtual void OnPointerUp(const PointerEventData&) { pressed_ = false; }
    virtual void OnPointerClick(const PointerEventData&) {}
    virtual bool WantsDrag() const { return false; }
    virtual void OnBeginDrag(const PointerEventData&) {}
    virtual void OnDrag(const PointerEventData&) {}
    virtual void OnEndDrag(const PointerEventData&) {}

    void Awake() override;
    void Load(const nlohmann::ordered_json& props) override;
    void ApplyTint();  // sets the target graphic's tint for the current state

  protected:
    bool pressed_ = false;
};

class Button : public Selectable {
  public:
    UiEvent<> onClick;
    void OnPointerClick(const PointerEventData&) override;
};

class ToggleGroup;

class Toggle : public Selectable {
  public:
    UiEvent<bool> onValueChanged;
    bool isOn() const { return isOn_; }
    void SetIsOn(bool on);               // reports the change
    void SetIsOnWithoutNotify(bool on);  // for building a scene
    engine::Handle<ToggleGroup> group;
    engine::Handle<engine::GameObject> graphic;  // shown while on (a checkmark, a highlight)

    void OnPointerClick(const PointerEventData&) override;
    void Awake() override;
    void OnDestroy() override;
    void Load(const nlohmann::ordered_json& props) override;

  private:
    friend class ToggleGroup;
    void Set(bool on, bool notify);
    bool isOn_ = false;
    std::string groupPath_, graphicPath_;
};

class ToggleGroup : public engine::Behaviour {
  public:
    bool allowSwitchOff = false;
    // Turns every other member off (each reporting its change) before `on` reports its own.
    void NotifyToggleOn(Toggle* on);
    bool AnyTogglesOn() const;
    void Register(Toggle* t);
    void Unregister(Toggle* t);
    void Load(const nlohmann::ordered_json& props) override;
    const std::vector<engine::Handle<Toggle>>& toggles() const { return toggles_; }

  private:
    std::vector<engine::Handle<Toggle>> toggles_;
};

class Slider : public Selectable {
  public:
    UiEvent<float> onValueChanged;
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    float value() const { return value_; }
    void SetValue(float v);  // clamped, rounded when wholeNumbers; reports changes
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float t);
    // Stretched from the left to the value; when its Image has a fill method (a radial ring, a
    // horizontal bar), its fill amount follows the value instead and the rectangle stays.
    engine::Handle<engine::GameObject> fillRect;
    engine::Handle<engine::GameObject> handleRect;  // placed at the value
    // The canvas point that stands for a value (automation slides through it).
    Vec2 PointForValue(float v) const;

    bool WantsDrag() const override { return true; }
    void OnPointerDown(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void Awake() override;
    void Load(const nlohmann::ordered_json& props) override;
    void UpdateVisuals();

  private:
    float Clean(float v) const;
    void SetFromPointer(Vec2 p);
    float value_ = 0;
    std::string fillPath_, handlePath_;
};

class InputField : public Selectable {
  public:
    UiEvent<std::string> onValueChanged;
    UiEvent<std::string> onEndEdit;
    UiEvent<std::string> onSubmit;  // Enter: before the edit ends (Esc and a click elsewhere only end it)
    const std::string& text() const { return edit_.text(); }
    void SetText(std::string_view t);
    TextEdit& edit() { return edit_; }
    bool focused() const { return focused_; }
    engine::Handle<Text> textComponent;              // shows the entered text
    engine::Handle<engine::GameObject> placeholder;  // shown while empty

    void OnPointerClick(const PointerEventData&) override;
    void Focus();
    void Unfocus();  // ends the edit: reports onEndEdit
    void TypeText(std::string_view utf8);
    enum class Key { Backspace, Delete, Left, Right, Home, End, Enter, Escape };
    void KeyPress(Key k);
    void Awake() override;
    void OnDisable() override;
    void Load(const nlohmann::ordered_json& props) override;
    void Refresh();  // shows the text, placeholder and caret

  private:
    friend class EventSystem;
    TextEdit edit_;
    bool focused_ = false;
    std::string textPath_, placeholderPath_;
};

// ---- Scrolling and clipping ---------------------------------------------------------------------
// Clips drawing and raycasts of the subtree to this object's rectangle.
class RectMask : public engine::Behaviour {
  public:
    void Load(const nlohmann::ordered_json&) override {}
};

class ScrollRect : public Selectable {
  public:
    bool horizontal = false;
    bool vertical = true;
    float scrollSensitivity = 60;  // canvas units per wheel step
    engine::Handle<engine::GameObject> content;
    engine::Handle<engine::GameObject> viewport;  // defaults to the ScrollRect's own object
    // 0..1, 1 = top (Unity's convention for vertical scrolling).
    float verticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float v);
    void ScrollBy(Vec2 delta);  // moves the content by delta, clamped to the bounds
    void OnScroll(const PointerEventData& e);

    bool WantsDrag() const override { return true; }
    void OnBeginDrag(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void Awake() override;
    void Load(const nlohmann::ordered_json& props) override;
    void Clamp();  // keeps the content inside the viewport's reach (run after layout)

  private:
    std::string contentPath_, viewportPath_;
};

// ---- Groups and raw triggers --------------------------------------------------------------------
class CanvasGroup : public engine::Behaviour {
  public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    void Load(const nlohmann::ordered_json& props) override;
};

class EventTrigger : public engine::Behaviour {
  public:
    struct Entry {
        PointerEvent eventID;
        UiEvent<const PointerEventData&> callback;
    };
    std::vector<std::unique_ptr<Entry>> triggers;
    Entry& Add(PointerEvent id, std::function<void(const PointerEventData&)> f);
    void Fire(PointerEvent id, const PointerEventData& data);
    bool Handles(PointerEvent id) const;
    void Load(const nlohmann::ordered_json&) override {}
};

// Alpha of the object as drawn: the product of every CanvasGroup from it up to the root.
float GroupAlpha(const engine::GameObject* go);
// False when any CanvasGroup from the object up says interactable = false.
bool GroupsInteractable(const engine::GameObject* go);

// Registers every UI component type with the scene loader by its type name. Idempotent.
void RegisterUiComponents();

}  // namespace engine::ui
