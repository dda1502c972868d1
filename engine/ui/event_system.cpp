// Raycasts over the scene tree and dispatch of queued input to the widgets.
#include "engine/ui/event_system.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.hpp"
#include "engine/core/rect_transform.hpp"
#include "engine/core/scene.hpp"
#include "engine/ui/ui_tree.hpp"

namespace engine::ui {

namespace {

// Decides only whether an object stops the ray. Whether it acts on the hit is for Handles, so a
// plain picture can cover a button without handling anything itself.
bool TakesRaycasts(const engine::GameObject* go) {
    for (auto* g : GraphicsOf(go))
        if (g->raycastTarget) return true;
    // A scroll view catches the wheel and drags over its whole area, also where its content shows
    // only text (texts take no raycasts) or leaves a gap; the content, drawn later, stays on top.
    return go->GetComponent<ScrollRect>() != nullptr;
}

// Press is the wider question: a trigger for pointer down, up or click answers it, while Click
// asks for a click trigger alone.
enum class Want { Press, Click, Drag, Scroll };

// The EventTrigger is asked first and the Selectable second, and one yes is enough.
// Interactability is not part of the test: a disabled control still counts as the handler, so the
// press stops at it instead of passing to a parent.
bool Handles(const engine::GameObject* go, Want w) {
    if (auto* t = go->GetComponent<EventTrigger>()) {
        switch (w) {
            case Want::Press:
                if (t->Handles(PointerEvent::PointerDown) || t->Handles(PointerEvent::PointerUp)) return true;
                [[fallthrough]];
            // An object that listens for PointerClick alone must also count for Press, because a
            // click is delivered only to the object remembered in pressed_ when the pointer went
            // down.
            case Want::Click:
                if (t->Handles(PointerEvent::PointerClick)) return true;
                break;
            case Want::Drag:
                if (t->Handles(PointerEvent::Drag) || t->Handles(PointerEvent::BeginDrag)) return true;
                break;
            case Want::Scroll:
                if (t->Handles(PointerEvent::Scroll)) return true;
                break;
        }
    }
    if (auto* s = go->GetComponent<Selectable>()) {
        if (w == Want::Drag) return s->WantsDrag();
        if (w == Want::Scroll) return dynamic_cast<ScrollRect*>(s) != nullptr;
        // A scroll view takes drags and the wheel, not clicks: a press inside it reaches what it holds.
        return dynamic_cast<ScrollRect*>(s) == nullptr;
    }
    return false;
}

// The search begins at the object itself, so the nearest handler wins. A null start yields null,
// which lets callers pass the graphic of a raycast that hit nothing.
engine::GameObject* HandlerAbove(engine::GameObject* go, Want w) {
    for (; go; go = go->parent())
        if (Handles(go, w)) return go;
    return nullptr;
}

// Reaches the EventTrigger only; the Selectable's own methods are called separately, before this,
// by the event code.
void Fire(engine::GameObject* go, PointerEvent e, const PointerEventData& d) {
    if (!go) return;
    if (auto* t = go->GetComponent<EventTrigger>()) t->Fire(e, d);
}

}  // namespace

std::vector<engine::GameObject*> RaycastAll(Vec2 p) {
    std::vector<engine::GameObject*> hits;
    ForEachVisible([&](engine::GameObject* go, const VisitState& st) {
        if (!st.raycastsBlocked && st.clip.Contains(p) && TakesRaycasts(go) && st.world.Contains(p))
            hits.push_back(go);
    });
    // The visit runs from back to front, so the reversal puts the topmost object first, which is
    // the one Raycast takes.
    std::reverse(hits.begin(), hits.end());
    return hits;
}

// Only the topmost graphic counts. If neither it nor an ancestor handles presses, handler stays
// null and the objects beneath it are not tried.
RaycastHit Raycast(Vec2 p) {
    RaycastHit h;
    auto all = RaycastAll(p);
    if (all.empty()) return h;
    h.graphic = all.front();
    h.handler = HandlerAbove(h.graphic, Want::Press);
    return h;
}

std::string PathOf(const engine::GameObject* go) {
    std::string path;
    for (; go; go = go->parent()) path = path.empty() ? go->name() : go->name() + "/" + path;
    return path;
}

// The centre is worked out only for an active target. For a null or inactive one the empty point
// does no harm, as ProbeClickAt returns before it reads the point.
ClickProbe ProbeClick(engine::GameObject* target) {
    if (!target || !target->activeInHierarchy()) return ProbeClickAt(target, {});
    return ProbeClickAt(target, WorldRectOf(target).center());
}

// Answers whether a click at this point would reach the target, without queuing an event or
// touching the press state. The checks run in order and the first that fails gives the reason, so
// the specific causes come before the general "covered by".
ClickProbe ProbeClickAt(engine::GameObject* target, Vec2 point) {
    ClickProbe pr;
    if (!target) {
        pr.reason = "no such object";
        return pr;
    }
    if (!target->activeInHierarchy()) {
        // Each inactive ancestor overwrites the last, so the outermost one is reported. With both
        // the parent and the grandparent switched off, the grandparent is named, since it has to
        // be switched on in any case.
        const engine::GameObject* off = target;
        for (const engine::GameObject* g = target; g; g = g->parent())
            if (!g->activeSelf()) off = g;
        pr.reason = off == target ? "hidden (inactive)" : "hidden: " + PathOf(off) + " is inactive";
        return pr;
    }
    Rect r = WorldRectOf(target);
    pr.point = point;
    if (r.w <= 0 || r.h <= 0) {
        pr.reason = "has no size on screen";
        return pr;
    }
    for (const engine::GameObject* g = target; g; g = g->parent()) {
        if (auto* cg = g->GetComponent<CanvasGroup>(); cg && !cg->blocksRaycasts) {
            pr.reason = "does not take clicks: CanvasGroup at " + PathOf(g) + " lets them through";
            return pr;
        }
        // A mask clips what it holds, so the target's own mask is skipped, whereas the CanvasGroup
        // test above includes the target itself.
        if (g != target && g->GetComponent<RectMask>() && !WorldRectOf(g).Contains(pr.point)) {
            pr.reason = "scrolled out of view of " + PathOf(g);
            return pr;
        }
    }
    if (!ReferenceCanvas().Contains(pr.point)) {
        pr.reason = "outside the canvas";
        return pr;
    }
    RaycastHit hit = Raycast(pr.point);
    if (!hit.graphic) {
        pr.reason = "nothing there takes clicks";
        return pr;
    }
    // The click reaches the target when the target itself takes it, or, for a part of a control
    // (a button's label), when the control above it takes it through that part.
    auto isAncestorOrSelf = [](const engine::GameObject* a, const engine::GameObject* of) {
        for (; of; of = of->parent())
            if (of == a) return true;
        return false;
    };
    // A target that handles presses must be the handler itself. Otherwise it must lie within the
    // handler and on one branch with the graphic hit: a button's label passes when the ray hits
    // the label or the button's background, but not when it hits a sibling icon drawn over the
    // label.
    bool reaches = Handles(target, Want::Press)
                       ? hit.handler == target
                       : hit.handler && isAncestorOrSelf(hit.handler, target) &&
                             (isAncestorOrSelf(target, hit.graphic) || isAncestorOrSelf(hit.graphic, target));
    if (!reaches) {
        pr.reason =
            hit.handler || hit.graphic != target ? "covered by " + PathOf(hit.graphic) : "takes no clicks";
        return pr;
    }
    if (auto* s = hit.handler->GetComponent<Selectable>(); s && !s->IsInteractable()) {
        pr.reason = "not interactable";
        return pr;
    }
    pr.ok = true;
    return pr;
}

// ---- EventSystem -----------------------------------------------------------------------------------

EventSystem& EventSystem::Get() {
    static EventSystem es;
    return es;
}

// Input is only queued here, with its own position; nothing reaches a widget until Dispatch
// handles the queue in order of arrival.
void EventSystem::PointerDown(Vec2 p) {
    queue_.push_back({Queued::Down, p, {}, {}, {}});
}
void EventSystem::PointerMove(Vec2 p) {
    queue_.push_back({Queued::Move, p, {}, {}, {}});
}
void EventSystem::PointerUp(Vec2 p) {
    queue_.push_back({Queued::Up, p, {}, {}, {}});
}
void EventSystem::Wheel(Vec2 p, Vec2 steps) {
    queue_.push_back({Queued::WheelEv, p, steps, {}, {}});
}
void EventSystem::TextInput(std::string utf8) {
    queue_.push_back({Queued::TextEv, {}, {}, std::move(utf8), {}});
}
void EventSystem::KeyDown(Key k) {
    queue_.push_back({Queued::KeyEv, {}, {}, {}, k});
}

void EventSystem::Clear() {
    queue_.clear();
    pressed_ = {};
    dragging_ = {};
    hover_ = {};
    down_ = false;
    // Goes through SetFocus rather than just emptying the handle, so a focused field still redraws
    // and reports its end of editing.
    SetFocus(nullptr);
}

void EventSystem::Dispatch() {
    // A scene switch asked for by a handler waits for the frame's destroy phase: the handler's
    // objects and the rest of its event are still on the stack (in the browser every event is
    // dispatched between frames).
    engine::SceneLoadsWait wait;
    // Events queued by a handler wait for the next frame.
    std::vector<Queued> now;
    now.swap(queue_);
    for (const auto& q : now) Handle(q);
}

// The new focus is stored before the old field's onEndEdit runs, so a listener already sees the
// new state. Setting the same field again returns early and does not end its edit.
void EventSystem::SetFocus(InputField* f) {
    InputField* prev = focused_.get();
    if (prev == f) return;
    focused_ = f ? engine::Handle<InputField>(f) : engine::Handle<InputField>();
    if (prev) {
        prev->focused_ = false;
        prev->Refresh();
        prev->onEndEdit.Invoke(prev->text());
    }
    if (f) {
        f->focused_ = true;
        f->Refresh();
    }
    if (onTextInputWanted) onTextInputWanted(f != nullptr);
}

void EventSystem::Handle(const Queued& q) {
    switch (q.kind) {
        case Queued::Down: {
            RaycastHit hit = Raycast(q.p);
            data_ = {};
            data_.position = data_.pressPosition = q.p;
            down_ = true;
            engine::GameObject* press = hit.handler;
            data_.pointerPress = press;
            pressed_ = press ? press->handle() : engine::Handle<engine::GameObject>();
            // Press and drag targets are looked up separately from the same graphic: on a button
            // inside a scroll view the button gets the press and the scroll view the drag.
            engine::GameObject* drag = HandlerAbove(hit.graphic, Want::Drag);
            dragging_ = drag ? drag->handle() : engine::Handle<engine::GameObject>();
            // Focus is dropped before the press is delivered, so the field's onEndEdit runs before
            // the newly pressed control reacts.
            if (InputField* f = focused_.get(); f && (!press || press != &f->gameObject())) SetFocus(nullptr);
            if (!press) break;
            if (auto* s = press->GetComponent<Selectable>(); s && s->IsInteractable())
                s->OnPointerDown(data_);
            Fire(press, PointerEvent::PointerDown, data_);
            break;
        }
        case Queued::Move: {
            data_.delta = q.p - data_.position;
            data_.position = q.p;
            if (!down_) break;
            engine::GameObject* drag = dragging_.get();
            if (!drag) break;
            if (!data_.dragging) {
                // Measured from the press point, not the last move, so slow movement adds up. With
                // a threshold of 10, an offset of (6, 8) has length 10 and starts the drag; (6, 7)
                // is about 9.2 and does not.
                Vec2 d = q.p - data_.pressPosition;
                if (std::hypot(d.x, d.y) < dragThreshold) break;
                data_.dragging = true;
                // A drag taken by something else (a scroll view) cancels the pending click.
                if (engine::GameObject* press = pressed_.get(); press && press != drag) {
                    if (auto* s = press->GetComponent<Selectable>()) s->OnPointerUp(data_);
                    Fire(press, PointerEvent::PointerUp, data_);
                    // Emptied so that the later release sends neither a second pointer up nor a
                    // click.
                    pressed_ = {};
                }
                if (auto* s = drag->GetComponent<Selectable>()) s->OnBeginDrag(data_);
                Fire(drag, PointerEvent::BeginDrag, data_);
            }
            if (auto* s = drag->GetComponent<Selectable>()) s->OnDrag(data_);
            Fire(drag, PointerEvent::Drag, data_);
            break;
        }
        case Queued::Up: {
            data_.delta = q.p - data_.position;
            data_.position = q.p;
            if (!down_) break;
            down_ = false;
            if (engine::GameObject* press = pressed_.get()) {
                if (auto* s = press->GetComponent<Selectable>()) s->OnPointerUp(data_);
                Fire(press, PointerEvent::PointerUp, data_);
                // The click goes to the pressed control when the release is over it too.
                RaycastHit hit = Raycast(q.p);
                // Handlers are compared, not graphics, so pressing a button's label and releasing
                // on its background is still a click.
                if (hit.handler == press && press->activeInHierarchy()) {
                    bool taken = false;
                    if (auto* s = press->GetComponent<Selectable>(); s && s->IsInteractable()) {
                        taken = true;
                        s->OnPointerClick(data_);
                    }
                    // Asked again because OnPointerClick may have led to Clear, which empties
                    // pressed_; the trigger is then left alone.
                    if (pressed_.get()) {
                        auto* t = press->GetComponent<EventTrigger>();
                        taken = taken || (t && t->Handles(PointerEvent::PointerClick));
                        Fire(press, PointerEvent::PointerClick, data_);
                    }
                    // One click counts once, even if both the Selectable and the trigger took it.
                    if (taken) ++clicksDelivered_;
                }
            }
            if (engine::GameObject* drag = dragging_.get(); drag && data_.dragging) {
                if (auto* s = drag->GetComponent<Selectable>()) s->OnEndDrag(data_);
                Fire(drag, PointerEvent::EndDrag, data_);
            }
            pressed_ = {};
            dragging_ = {};
            data_.dragging = false;
            break;
        }
        case Queued::WheelEv: {
            RaycastHit hit = Raycast(q.p);
            engine::GameObject* h = HandlerAbove(hit.graphic, Want::Scroll);
            if (!h) break;
            // A separate record keeps the wheel from disturbing data_, which a press or drag may
            // still be using.
            PointerEventData d;
            d.position = q.p;
            d.scrollDelta = q.steps;
            if (auto* s = h->GetComponent<ScrollRect>()) s->OnScroll(d);
            Fire(h, PointerEvent::Scroll, d);
            break;
        }
        case Queued::TextEv:
            if (InputField* f = focused_.get()) f->TypeText(q.text);
            break;
        // A focused field gets every key event first, so neither escapeHandler nor keyHandler runs
        // meanwhile. The cast goes by number: the editing keys must stay at the front of Key, up
        // to Escape, with the same values as in InputField::Key.
        case Queued::KeyEv:
            if (InputField* f = focused_.get()) {
                // A field takes only its editing keys; a space or a digit arrives as text input.
                if (q.key <= Key::Escape) f->KeyPress(static_cast<InputField::Key>(q.key));
            } else if (q.key == Key::Escape) {
                if (escapeHandler) escapeHandler();
            } else if (keyHandler) {
                keyHandler(q.key);
            }
            break;
    }
}

void InputField::Focus() {
    if (IsInteractable()) EventSystem::Get().SetFocus(this);
}

// Acts only while this field holds the focus, so a late call cannot take it from another field.
void InputField::Unfocus() {
    if (EventSystem::Get().focused() == this) EventSystem::Get().SetFocus(nullptr);
}

}  // namespace engine::ui
