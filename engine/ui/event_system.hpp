// Input for the UI: pointer, wheel, text and key events queued by the window (or by an automation
// script) in canvas space and dispatched once per frame in the frame's UI phase. The topmost
// raycast target under the pointer receives an event; inactive, non-interactable and covered
// controls do not. Esc goes to a hook the game sets (closing its topmost closable popup).
//
// Index:
//   RaycastHit, RaycastAll, Raycast   what lies under a canvas point, topmost first
//   ClickProbe, ProbeClick(At)        whether a click would reach an object, and if not, why
//   PathOf                            an object's path for messages ("Canvas/Page/Button")
//   EventSystem                       queued input (pointer, wheel, text, keys), Dispatch, focus,
//                                     the Esc hook
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/geometry.hpp"
#include "engine/core/handle.hpp"
#include "engine/ui/widgets.hpp"

namespace engine {
class GameObject;
}

namespace engine::ui {

struct RaycastHit {
    engine::GameObject* graphic = nullptr;  // the topmost raycast target under the point
    engine::GameObject* handler = nullptr;  // the nearest object at or above it that takes pointer events
};

// Every raycast target under a canvas point, topmost first.
std::vector<engine::GameObject*> RaycastAll(Vec2 canvasPoint);
RaycastHit Raycast(Vec2 canvasPoint);

// Why a click at the centre of `target` would or would not reach it.
struct ClickProbe {
    bool ok = false;
    Vec2 point;          // canvas point that would be clicked
    std::string reason;  // empty when ok: "inactive", "covered by Canvas/System/信息框/…", …
};
ClickProbe ProbeClick(engine::GameObject* target);
// The same for a given canvas point inside the target (a slider's value position).
ClickProbe ProbeClickAt(engine::GameObject* target, Vec2 canvasPoint);

// Path of an object from its root, "Canvas/Bot/…".
std::string PathOf(const engine::GameObject* go);

class EventSystem {
  public:
    static EventSystem& Get();

    // ---- queued input (canvas space) ----
    void PointerDown(Vec2 p);
    void PointerMove(Vec2 p);
    void PointerUp(Vec2 p);
    void Wheel(Vec2 p, Vec2 steps);
    void TextInput(std::string utf8);
    // The first eight are the editing keys a focused field takes; the rest are game shortcuts
    // (Space, the digits 1-8, Ctrl+S), which only reach the key handler.
    enum class Key {
        Backspace,
        Delete,
        Left,
        Right,
        Home,
        End,
        Enter,
        Escape,
        Space,
        Digit1,
        Digit2,
        Digit3,
        Digit4,
        Digit5,
        Digit6,
        Digit7,
        Digit8,
        CtrlS
    };
    void KeyDown(Key k);

    // Runs every queued event; the frame calls this in its UI phase.
    void Dispatch();
    void Clear();  // drops queued events and pointer state (a scene switch)

    // ---- focus ----
    InputField* focused() const { return focused_.get(); }
    void SetFocus(InputField* f);  // nullptr: no field focused
    // Called with true when a field takes focus and false when none has it (starts SDL text input).
    std::function<void(bool)> onTextInputWanted;

    // Esc when no field is focused. Returns true when it closed something.
    std::function<bool()> escapeHandler;
    // Every other key when no field is focused (Enter, Space, digits, Ctrl+S). Returns true when
    // it did something.
    std::function<bool(Key)> keyHandler;

    float dragThreshold = 10;  // canvas units before a press becomes a drag

    // Clicks that reached a handler so far: a release over the pressed control that an
    // interactable control or a pointer-click trigger took. A script's expect-refused compares it
    // around its press.
    std::uint64_t clicksDelivered() const { return clicksDelivered_; }

  private:
    EventSystem() = default;
    struct Queued {
        enum Kind { Down, Move, Up, WheelEv, TextEv, KeyEv } kind;
        Vec2 p, steps;
        std::string text;
        Key key = Key::Enter;
    };
    void Handle(const Queued& q);
    std::vector<Queued> queue_;
    engine::Handle<engine::GameObject> pressed_;   // handler that took the press
    engine::Handle<engine::GameObject> dragging_;  // handler that takes the drag
    engine::Handle<engine::GameObject> hover_;
    engine::Handle<InputField> focused_;
    PointerEventData data_;
    bool down_ = false;
    std::uint64_t clicksDelivered_ = 0;
};

}  // namespace engine::ui
