// Widget behaviour: scene properties, state changes and the input hooks the event system calls.
#include "engine/ui/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/game_object.hpp"
#include "engine/core/rect_transform.hpp"
#include "engine/ui/props.hpp"

namespace engine::ui {

namespace {

using Json = nlohmann::ordered_json;
using props::ParseAlign;
using props::Read;
using props::ReadColour;

// A null start or an empty path gives null, so callers can pass an unset scene path or the missing
// parent of a root object without checking first.
engine::GameObject* FindRelative(engine::GameObject* from, const std::string& path) {
    if (!from || path.empty()) return nullptr;
    return from->Find(path);
}

}  // namespace

// ---- CanvasGroup queries --------------------------------------------------------------------------

float GroupAlpha(const engine::GameObject* go) {
    float a = 1;
    // The object's own group counts too. Each alpha is clamped before it is multiplied, so a group
    // can only dim what lies under it: 0.5 inside 0.5 gives 0.25, and 3 counts as 1.
    for (; go; go = go->parent())
        if (auto* g = go->GetComponent<CanvasGroup>()) a *= std::clamp(g->alpha, 0.f, 1.f);
    return a;
}

bool GroupsInteractable(const engine::GameObject* go) {
    // One blocking group anywhere on the way up decides the answer, and a group further down
    // cannot lift it. A null object counts as interactable.
    for (; go; go = go->parent())
        if (auto* g = go->GetComponent<CanvasGroup>(); g && !g->interactable) return false;
    return true;
}

void CanvasGroup::Load(const Json& p) {
    engine::Behaviour::Load(p);
    Read(p, "alpha", alpha);
    Read(p, "interactable", interactable);
    Read(p, "blocksRaycasts", blocksRaycasts);
}

// ---- Graphics ---------------------------------------------------------------------------------------

void Graphic::Load(const Json& p) {
    engine::Behaviour::Load(p);
    ReadColour(p, "color", color);
    Read(p, "raycastTarget", raycastTarget);
}

void Image::Load(const Json& p) {
    Graphic::Load(p);
    Read(p, "sprite", sprite);
    Read(p, "fillAmount", fillAmount);
    Read(p, "fillClockwise", fillClockwise);
    Read(p, "fillFromRight", fillFromRight);
    Read(p, "radius", radius);
    Read(p, "borderWidth", borderWidth);
    Read(p, "circle", circle);
    Read(p, "backdrop", backdrop);
    ReadColour(p, "borderColor", borderColor);
    ReadColour(p, "gradientBottom", gradientBottom);
    std::string method;
    Read(p, "fillMethod", method);
    // Only these two names change the fill method; with other text, or none, the field keeps the
    // value it had.
    if (method == "Horizontal") fillMethod = FillMethod::Horizontal;
    if (method == "Radial360") fillMethod = FillMethod::Radial360;
}

void Text::SetText(std::string t) {
    text_ = std::move(t);
}

void Text::Load(const Json& p) {
    Graphic::Load(p);
    // Graphic starts out white, so a text whose scene entry has no colour of its own takes the
    // theme's text colour here. This must follow Graphic::Load and overwrites a colour set before
    // loading.
    if (p.find("color") == p.end()) color = theme::text;
    Read(p, "text", text_);
    Read(p, "fontSize", fontSize);
    Read(p, "richText", richText);
    Read(p, "wrap", wrap);
    Read(p, "bold", bold);
    Read(p, "lineSpacing", lineSpacing);
    Read(p, "shrinkToFit", shrinkToFit);
    ReadColour(p, "shadowColor", shadowColor);
    std::string align;
    Read(p, "alignment", align);
    // When ParseAlign yields nothing, the alignment set before stays in force.
    if (auto a = ParseAlign(align)) alignment = *a;
}

// ---- Selectable -------------------------------------------------------------------------------------

bool Selectable::IsInteractable() const {
    return interactable && GroupsInteractable(&gameObject());
}

void Selectable::Awake() {
    if (!targetGraphic) {
        // A target assigned before Awake wins over the Image on the same object. With neither,
        // ApplyTint has nothing to colour and does nothing.
        if (auto* img = gameObject().GetComponent<Image>()) targetGraphic = engine::Handle<Graphic>(img);
    }
    ApplyTint();
}

void Selectable::Load(const Json& p) {
    engine::Behaviour::Load(p);
    Read(p, "interactable", interactable);
    ReadColour(p, "normalColor", normalColor);
    ReadColour(p, "pressedColor", pressedColor);
    ReadColour(p, "disabledColor", disabledColor);
}

// Disabled takes precedence over pressed. The state is read at the moment of the call, so a change
// of interactable, of pressed_ or of a CanvasGroup above shows only after the next call.
void Selectable::ApplyTint() {
    if (Graphic* g = targetGraphic.get())
        g->tint = !IsInteractable() ? disabledColor : pressed_ ? pressedColor : normalColor;
}

void Button::OnPointerClick(const PointerEventData&) {
    // Checked at the click itself, so a button disabled between press and release does not fire.
    if (IsInteractable()) onClick.Invoke();
}

// ---- Toggle -----------------------------------------------------------------------------------------

void Toggle::Load(const Json& p) {
    Selectable::Load(p);
    // Written straight into the field: no listener runs and no group is told. The two paths are
    // only stored here and are resolved in Awake.
    Read(p, "isOn", isOn_);
    Read(p, "group", groupPath_);
    Read(p, "graphic", graphicPath_);
}

void Toggle::Awake() {
    Selectable::Awake();
    if (!graphic && !graphicPath_.empty())
        if (auto* g = FindRelative(&gameObject(), graphicPath_)) graphic = g->handle();
    // A group assigned in code wins. A path is tried from the world first, then relative to the
    // toggle's parent.
    if (!group && !groupPath_.empty()) {
        engine::GameObject* g = engine::GameObject::FindInWorld(groupPath_);
        if (!g) g = FindRelative(gameObject().parent(), groupPath_);
        if (g)
            if (auto* tg = g->GetComponent<ToggleGroup>()) group = engine::Handle<ToggleGroup>(tg);
    }
    // Also reached when a path was given but led to no ToggleGroup. Only the direct parent is
    // looked at, not the ancestors above it.
    if (!group && gameObject().parent())
        if (auto* tg = gameObject().parent()->GetComponent<ToggleGroup>())
            group = engine::Handle<ToggleGroup>(tg);
    if (ToggleGroup* tg = group.get()) tg->Register(this);
    // Load set isOn_ without touching the graphic, and Set returns early when the state does not
    // change, so the two are brought into line here.
    if (auto* g = graphic.get()) g->SetActive(isOn_);
}

void Toggle::OnDestroy() {
    if (ToggleGroup* tg = group.get()) tg->Unregister(this);
}

void Toggle::SetIsOn(bool on) {
    Set(on, true);
}
void Toggle::SetIsOnWithoutNotify(bool on) {
    Set(on, false);
}

void Toggle::Set(bool on, bool notify) {
    // Setting the present state again reports nothing and leaves the group alone.
    if (isOn_ == on) return;
    ToggleGroup* tg = group.get();
    // Only the reporting path is held to this rule; SetIsOnWithoutNotify(false) can leave a group
    // with no toggle on.
    if (!on && tg && !tg->allowSwitchOff && notify) {
        // The last toggle on in a group stays on unless the group allows none.
        bool otherOn = false;
        for (const auto& h : tg->toggles())
            if (Toggle* t = h.get(); t && t != this && t->isOn_) otherOn = true;
        if (!otherOn) return;
    }
    // With A on and B being switched on, A goes off and reports false, then B goes on and reports
    // true. While A's listeners run, B still reads as off, so AnyTogglesOn can return false there.
    if (on && tg) tg->NotifyToggleOn(this);  // the others report their switch-off first
    // The state and the graphic change before the report, so a listener that reads isOn() sees the
    // new value.
    isOn_ = on;
    if (auto* g = graphic.get()) g->SetActive(on);
    if (notify) onValueChanged.Invoke(on);
}

void Toggle::OnPointerClick(const PointerEventData&) {
    // Goes through SetIsOn, so a click on the only toggle that is on in its group changes nothing
    // unless the group allows switching off.
    if (IsInteractable()) SetIsOn(!isOn_);
}

void ToggleGroup::Load(const Json& p) {
    engine::Behaviour::Load(p);
    Read(p, "allowSwitchOff", allowSwitchOff);
}

void ToggleGroup::Register(Toggle* t) {
    // A toggle is listed once however often it registers; a second entry would outlast nothing but
    // add work to each pass over the group.
    for (const auto& h : toggles_)
        if (h.get() == t) return;
    toggles_.push_back(engine::Handle<Toggle>(t));
}

void ToggleGroup::Unregister(Toggle* t) {
    // Handles whose toggle is already gone are dropped in the same pass.
    toggles_.erase(std::remove_if(toggles_.begin(), toggles_.end(),
                                  [&](const engine::Handle<Toggle>& h) { return !h.get() || h.get() == t; }),
                   toggles_.end());
}

void ToggleGroup::NotifyToggleOn(Toggle* on) {
    // Listeners may add or remove toggles of this group, which would invalidate a loop over
    // toggles_ itself, so the loop runs over a copy. Each handle is resolved again on its turn,
    // because an earlier listener may have destroyed that toggle.
    auto copy = toggles_;
    for (const auto& h : copy) {
        Toggle* t = h.get();
        if (!t || t == on || !t->isOn_) continue;
        // Set directly and not through SetIsOn(false): the new toggle is not marked as on yet, so
        // that call would take this one for the last toggle on and refuse.
        t->isOn_ = false;
        if (auto* g = t->graphic.get()) g->SetActive(false);
        t->onValueChanged.Invoke(false);
    }
}

bool ToggleGroup::AnyTogglesOn() const {
    for (const auto& h : toggles_)
        if (Toggle* t = h.get(); t && t->isOn()) return true;
    return false;
}

// ---- Slider -----------------------------------------------------------------------------------------

void Slider::Load(const Json& p) {
    Selectable::Load(p);
    Read(p, "minValue", minValue);
    Read(p, "maxValue", maxValue);
    Read(p, "wholeNumbers", wholeNumbers);
    Read(p, "value", value_);
    Read(p, "fillRect", fillPath_);
    Read(p, "handleRect", handlePath_);
}

void Slider::Awake() {
    Selectable::Awake();
    if (!fillRect && !fillPath_.empty())
        if (auto* g = FindRelative(&gameObject(), fillPath_)) fillRect = g->handle();
    if (!handleRect && !handlePath_.empty())
        if (auto* g = FindRelative(&gameObject(), handlePath_)) handleRect = g->handle();
    // The loaded value is brought within the limits here, without a report, once all scene
    // properties have been read.
    value_ = Clean(value_);
    UpdateVisuals();
}

float Slider::Clean(float v) const {
    // std::clamp would let NaN through, so NaN and both infinities become minValue first.
    if (!std::isfinite(v)) v = minValue;
    // The limits may be given in reverse, while std::clamp needs the lower one first.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    return v;
}

void Slider::SetValue(float v) {
    float c = Clean(v);
    // Compared after cleaning, so small movements within one step stay silent: with wholeNumbers
    // and a value of 3, setting 3.2 gives 3 and nothing is reported.
    if (c == value_) return;
    value_ = c;
    UpdateVisuals();
    onValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float v) {
    value_ = Clean(v);
    UpdateVisuals();
}

float Slider::normalizedValue() const {
    // Equal limits would divide by zero. Reversed limits work: from 10 to 0, a value of 7.5 gives
    // -2.5 / -10 = 0.25.
    if (maxValue == minValue) return 0;
    return std::clamp((value_ - minValue) / (maxValue - minValue), 0.f, 1.f);
}

void Slider::SetNormalizedValue(float t) {
    // From 10 to 20, t = 0.25 asks for 12.5. A t outside 0..1 is caught by the clamp in Clean.
    SetValue(minValue + (maxValue - minValue) * t);
}

void Slider::UpdateVisuals() {
    float t = normalizedValue();
    if (auto* f = fillRect.get()) {
        if (auto* img = f->GetComponent<Image>(); img && img->fillMethod != FillMethod::None) {
            img->fillAmount = t;
        } else if (auto* rt = RectOf(f)) {
            // Only the x values are written, so the vertical layout from the scene stays. In a 200
            // wide parent, t = 0.25 makes the fill 50 wide.
            rt->anchorMin = {0, rt->anchorMin.y};
            rt->anchorMax = {t, rt->anchorMax.y};
            rt->sizeDelta = {0, rt->sizeDelta.y};
            rt->anchoredPosition = {0, rt->anchoredPosition.y};
        }
    }
    if (auto* h = handleRect.get())
        if (auto* rt = RectOf(h)) {
            // Both x anchors sit at the same point and sizeDelta is untouched, so the handle moves
            // without changing its size.
            rt->anchorMin = {t, rt->anchorMin.y};
            rt->anchorMax = {t, rt->anchorMax.y};
            rt->anchoredPosition = {0, rt->anchoredPosition.y};
        }
}

// The inverse of SetFromPointer; both measure against the slider's own rectangle. With x = 100,
// width 200 and limits 0 to 10, the value 2.5 maps to x = 150, and a press there gives 2.5 again.
Vec2 Slider::PointForValue(float v) const {
    Rect r = WorldRectOf(&gameObject());
    float t = maxValue == minValue ? 0 : std::clamp((v - minValue) / (maxValue - minValue), 0.f, 1.f);
    return {r.x + r.w * t, r.y + r.h / 2};
}

void Slider::SetFromPointer(Vec2 p) {
    // Tested on each movement, so a slider disabled in the middle of a drag stops following the
    // pointer.
    if (!IsInteractable()) return;
    Rect r = WorldRectOf(&gameObject());
    // A rectangle without width would divide by zero.
    if (r.w <= 0) return;
    SetNormalizedValue(std::clamp((p.x - r.x) / r.w, 0.f, 1.f));
}

void Slider::OnPointerDown(const PointerEventData& e) {
    Selectable::OnPointerDown(e);
    // The value jumps to the pressed point at once, without waiting for a drag.
    SetFromPointer(e.position);
}

void Slider::OnDrag(const PointerEventData& e) {
    SetFromPointer(e.position);
}

// ---- InputField -------------------------------------------------------------------------------------

void InputField::Load(const Json& p) {
    Selectable::Load(p);
    std::string content, text;
    Read(p, "contentType", content);
    if (content == "IntegerNumber") edit_.SetContent(TextEdit::Content::IntegerNumber);
    int limit = 0;
    Read(p, "characterLimit", limit);
    edit_.SetCharacterLimit(limit);
    Read(p, "text", text);
    // Set last, when the content type and the character limit are already in place.
    edit_.SetText(text);
    Read(p, "textComponent", textPath_);
    Read(p, "placeholder", placeholderPath_);
}

void InputField::Awake() {
    Selectable::Awake();
    if (!textComponent) {
        engine::GameObject* t = FindRelative(&gameObject(), textPath_.empty() ? "Text" : textPath_);
        if (t)
            if (auto* c = t->GetComponent<Text>()) textComponent = engine::Handle<Text>(c);
    }
    if (!placeholder)
        if (auto* g =
                FindRelative(&gameObject(), placeholderPath_.empty() ? "Placeholder" : placeholderPath_))
            placeholder = g->handle();
    Refresh();
}

void InputField::SetText(std::string_view t) {
    // A copy, because the next line overwrites the stored text. Comparing the stored text before
    // and after, not the argument, means a call that leaves it unchanged reports nothing.
    std::string before = edit_.text();
    edit_.SetText(t);
    Refresh();
    if (edit_.text() != before) onValueChanged.Invoke(edit_.text());
}

void InputField::Refresh() {
    if (Text* t = textComponent.get()) t->SetText(edit_.text());
    // Focus alone hides the placeholder, even while the field is still empty.
    if (auto* p = placeholder.get()) p->SetActive(edit_.text().empty() && !focused_);
}

void InputField::OnPointerClick(const PointerEventData&) {
    if (IsInteractable()) Focus();
}

void InputField::TypeText(std::string_view utf8) {
    if (!focused_) return;
    if (edit_.Insert(utf8)) {
        Refresh();
        onValueChanged.Invoke(edit_.text());
    }
}

void InputField::KeyPress(Key k) {
    if (!focused_) return;
    // Only the deleting keys can set this; caret keys refresh the display but report no change.
    bool changed = false;
    switch (k) {
        case Key::Backspace:
            changed = edit_.Backspace();
            break;
        case Key::Delete:
            changed = edit_.Delete();
            break;
        case Key::Left:
            edit_.Left();
            break;
        case Key::Right:
            edit_.Right();
            break;
        case Key::Home:
            edit_.Home();
            break;
        case Key::End:
            edit_.End();
            break;
        case Key::Enter:
            onSubmit.Invoke(edit_.text());
            Unfocus();
            return;
        case Key::Escape:
            Unfocus();
            return;
    }
    Refresh();
    if (changed) onValueChanged.Invoke(edit_.text());
}

void InputField::OnDisable() {
    // The test keeps a field that was not being edited from reporting the end of an edit.
    if (focused_) Unfocus();
}

// ---- ScrollRect ------------------------------------------------------------------------------------

void ScrollRect::Load(const Json& p) {
    Selectable::Load(p);
    Read(p, "horizontal", horizontal);
    Read(p, "vertical", vertical);
    Read(p, "scrollSensitivity", scrollSensitivity);
    Read(p, "content", contentPath_);
    Read(p, "viewport", viewportPath_);
}

void ScrollRect::Awake() {
    Selectable::Awake();
    if (!viewport) {
        engine::GameObject* v = viewportPath_.empty() ? nullptr : FindRelative(&gameObject(), viewportPath_);
        if (!v) v = FindRelative(&gameObject(), "Viewport");
        // The last resort is the ScrollRect's own object, which then also receives the mask below.
        viewport = v ? v->handle() : gameObject().handle();
    }
    if (auto* v = viewport.get(); v && !v->GetComponent<RectMask>()) v->AddComponent<RectMask>();
    if (!content) {
        engine::GameObject* c = contentPath_.empty() ? nullptr : FindRelative(&gameObject(), contentPath_);
        // The default content is looked up under the viewport, while an explicit path starts at
        // the ScrollRect.
        if (!c && viewport) c = FindRelative(viewport.get(), "Content");
        if (c) content = c->handle();
    }
}

void ScrollRect::Clamp() {
    engine::GameObject* c = content.get();
    engine::GameObject* v = viewport.get();
    RectTransform* crt = RectOf(c);
    if (!crt || !v) return;
    Rect cr = crt->rect();  // content in its own space
    Rect vr = RectOf(v) ? RectOf(v)->rect() : WorldRectOf(v);
    // The content's placement relative to the viewport, in the viewport's units.
    Rect placed = crt->LocalRect(vr);
    // With a viewport 400 high and content 1000 high, over is 600; a gap of 650 is cut to 600 and
    // the content moves down by 50. Content shorter than the viewport has over = 0 and is pinned
    // to the top.
    if (vertical) {
        float over = std::max(0.f, cr.h - vr.h);
        // Top edge may go from the viewport top (start) up to `over` above it.
        float topGap = placed.yMax() - vr.yMax();  // > 0: scrolled down into the content
        float want = std::clamp(topGap, 0.f, over);
        // Only the difference is added, so the correction does not depend on where the content is
        // anchored.
        crt->anchoredPosition.y += want - topGap;
    }
    if (horizontal) {
        float over = std::max(0.f, cr.w - vr.w);
        float leftGap = vr.x - placed.x;
        float want = std::clamp(leftGap, 0.f, over);
        // The sign is opposite to the vertical case because this gap grows as x falls. Content 500
        // wide in a 300 wide viewport with a gap of 230 is allowed 200, so x rises by 30.
        crt->anchoredPosition.x -= want - leftGap;
    }
}

void ScrollRect::ScrollBy(Vec2 d) {
    RectTransform* crt = RectOf(content.get());
    if (!crt) return;
    if (horizontal) crt->anchoredPosition.x += d.x;
    if (vertical) crt->anchoredPosition.y += d.y;
    // Clamping after each step keeps overshoot from piling up, so scrolling back takes effect at
    // once.
    Clamp();
}

void ScrollRect::OnScroll(const PointerEventData& e) {
    // A wheel step away from the user shows what lies above: the content moves down.
    ScrollBy({-e.scrollDelta.x * scrollSensitivity, -e.scrollDelta.y * scrollSensitivity});
}

void ScrollRect::OnBeginDrag(const PointerEventData&) {}

void ScrollRect::OnDrag(const PointerEventData& e) {
    Affine a = RectOf(content.get()) ? RectOf(content.get())->parentToCanvas() : Affine{};
    // The pointer moves in canvas units but the content is placed in its parent's units: at scale
    // 0.5, a drag of 10 moves it by 20. An axis scaled to zero does not move.
    Vec2 d{a.scale.x != 0 ? e.delta.x / a.scale.x : 0, a.scale.y != 0 ? e.delta.y / a.scale.y : 0};
    ScrollBy(d);
}

float ScrollRect::verticalNormalizedPosition() const {
    RectTransform* crt = RectOf(content.get());
    engine::GameObject* v = viewport.get();
    if (!crt || !v) return 1;
    Rect vr = RectOf(v) ? RectOf(v)->rect() : WorldRectOf(v);
    Rect placed = crt->LocalRect(vr);
    float over = placed.h - vr.h;
    // Content that fits counts as being at the top, which also avoids a division by zero or by a
    // negative height.
    if (over <= 0) return 1;
    return std::clamp(1 - (placed.yMax() - vr.yMax()) / over, 0.f, 1.f);
}

void ScrollRect::SetVerticalNormalizedPosition(float t) {
    RectTransform* crt = RectOf(content.get());
    engine::GameObject* v = viewport.get();
    if (!crt || !v) return;
    Rect vr = RectOf(v) ? RectOf(v)->rect() : WorldRectOf(v);
    Rect placed = crt->LocalRect(vr);
    float over = std::max(0.f, placed.h - vr.h);
    // The inverse of verticalNormalizedPosition: with 600 to scroll, t = 0.75 wants a gap of 150,
    // and the content moves by what the present gap lacks. Content that fits goes to the top for
    // each t.
    float wantGap = (1 - std::clamp(t, 0.f, 1.f)) * over;
    crt->anchoredPosition.y += wantGap - (placed.yMax() - vr.yMax());
}

// ---- EventTrigger ------------------------------------------------------------------------------------

EventTrigger::Entry& EventTrigger::Add(PointerEvent id, std::function<void(const PointerEventData&)> f) {
    auto e = std::make_unique<Entry>();
    e->eventID = id;
    e->callback.AddListener(std::move(f));
    triggers.push_back(std::move(e));
    // Entries are held by pointer, so this reference stays valid when the list grows; it ends when
    // the entry is removed. The local pointer is empty after the move, hence the access through
    // the list.
    return *triggers.back();
}

void EventTrigger::Fire(PointerEvent id, const PointerEventData& data) {
    // Entries added by a callback take part from the next event on.
    size_t n = triggers.size();
    // The second bound covers a callback that shortens the list while it is being walked.
    for (size_t i = 0; i < n && i < triggers.size(); ++i)
        if (triggers[i]->eventID == id) triggers[i]->callback.Invoke(data);
}

bool EventTrigger::Handles(PointerEvent id) const {
    for (const auto& e : triggers)
        if (e->eventID == id) return true;
    return false;
}

}  // namespace engine::ui
