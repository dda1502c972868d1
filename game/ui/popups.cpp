// The popups: boxes built from their templates under the System layer, floating texts rising from
// a control, toasts fading out.
#include "game/ui/popups.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/rect_transform.hpp"
#include "engine/core/scene.hpp"
#include "engine/time/frame_clock.hpp"
#include "engine/time/timers.hpp"
#include "engine/time/tween.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/widgets.hpp"
#include "game/services/mod_method.hpp"
#include "game/services/scene_paths.hpp"
#include "game/ui/mod_pool.hpp"
#include "game/ui/mod_resource_loader.hpp"
#include "game/ui/ui_manager.hpp"

using engine::GameObject;
using engine::ui::RectOf;
using engine::ui::RectTransform;

std::string NoBreakSpaces(std::string text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == ' ')
            out += "\u00A0";
        else
            out += c;
    }
    return out;
}

namespace {

// The card padding of the box templates (the scroll view's offsets inside the card) and what each
// kind needs below its text: the button row, or the countdown.
constexpr float kBoxSidePadding = 48;
constexpr float kBoxTopPadding = 56;
struct BoxShape {
    float minWidth;
    float bottomArea;
};
constexpr BoxShape kInformationShape{560, 204};
constexpr BoxShape kConfirmationShape{640, 204};
constexpr BoxShape kSelfClosingShape{560, 150};

// A text is measured at the canvas's reference size, but drawn at the screen's pixel size with the
// font rounded to whole pixels: a line of 34 comes out up to 1.5 % wider than its measure on a
// phone (34 x 1 170 / 1 080 = 36.8 is drawn at 37) and about 2 % at a desktop window's usual
// scales. A box and a toast leave that much room on a line.
constexpr float kDrawnWidthMargin = 0.025f;

void PlaceUnderSystem(GameObject* box) {
    auto& ui = Mod_ui管理器::GetInstance();
    if (GameObject* layer = ui.GetLayerFather(枚举_UI层级::System)) box->SetParent(layer);
    Mod_方法::Fun_UI位置初始化(box);
    Mod_方法::Fun_UI缩放初始化(box);
}

// After half a second, sizes a box's scroll content to its text so that a long text scrolls.
void FitScrollContent(Mod_ui基类& panel, const std::string& contentPath) {
    engine::Handle<Mod_ui基类> self(&panel);
    engine::timers::Delay(engine::OwnerWhileAlive(panel), 0.5, [self, contentPath] {
        Mod_ui基类* p = self.get();
        if (!p) return;
        GameObject* content = GameObject::FindIncludingInactive(contentPath);
        if (!content || !content->IsChildOf(p->gameObject())) content = p->gameObject().Find(contentPath);
        auto* text = p->Fun_Get控件<engine::ui::Text>("Text_具体内容");
        RectTransform* rt = content ? RectOf(content) : nullptr;
        if (!rt || !text) return;
        float h =
            RectOf(&text->gameObject()) ? RectOf(&text->gameObject())->size().y : text->preferredHeight();
        rt->sizeDelta = {0, h};
    });
}

// Sizes a box's card to its text: as wide as the text's longest line needs (plus the side
// padding), at least as wide as its buttons need and at most the popup width; as tall as the
// wrapped text needs above the button area, at most kBoxMaxHeight (a longer text scrolls inside).
// The scroll content takes the text's height at once too.
void FitCardToText(Mod_ui基类& panel, const BoxShape& shape) {
    auto* text = panel.Fun_Get控件<engine::ui::Text>("Text_具体内容");
    GameObject* card = panel.gameObject().Find("具体内容");
    RectTransform* cardRt = card ? RectOf(card) : nullptr;
    if (!text || !cardRt) return;
    const float sides = 2 * kBoxSidePadding;
    // With the room the drawn font may take beyond the measure.
    const float natural = std::ceil(text->preferredWidth() * (1 + kDrawnWidthMargin));
    const float width = std::clamp(natural + sides, shape.minWidth, engine::ui::theme::popupWidth);
    cardRt->sizeDelta.x = width;
    // The height of the text's lines at its new width, measured on lines that much narrower (and a
    // hair wider, so a line of just that width is not broken): the drawn text breaks its lines no
    // later than the measure, so none is cut off below.
    float textHeight = text->preferredHeight();
    if (RectTransform* t = RectOf(&text->gameObject())) {
        const float keep = t->sizeDelta.x;
        const float inner = width - sides;
        t->sizeDelta.x = keep - (inner - inner / (1 + kDrawnWidthMargin)) + 1;
        textHeight = text->preferredHeight();
        t->sizeDelta.x = keep;
    }
    const float height = std::clamp(kBoxTopPadding + textHeight + shape.bottomArea,
                                    shape.bottomArea + kBoxTopPadding + 48, kBoxMaxHeight);
    cardRt->sizeDelta.y = height;
    if (RectTransform* t = RectOf(&text->gameObject())) t->sizeDelta.y = textHeight;
    if (GameObject* content = text->gameObject().parent())
        if (RectTransform* c = RectOf(content)) c->sizeDelta.y = textHeight;
}

// The scroll content path below the box's own root ("信息框/具体内容/…" minus the root name).
std::string BelowRoot(const std::string& path) {
    auto slash = path.find('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---- modules ------------------------------------------------------------------------------
void Mod_信息框::Fun_信息框_普通(const std::string& str, bool 是否首行, bool 是否居中对齐) {
    Mod_资源加载::GetInstance().异步加载<GameObject>("常用/信息框", [=](GameObject* box) {
        if (!box) return;
        PlaceUnderSystem(box);
        if (auto* panel = box->GetComponent<信息框>()) panel->Fun_setText(str, 是否首行, 是否居中对齐);
    });
}

void Mod_信息框::Fun_信息框_自动销毁(const std::string& str, int 销毁倒计时) {
    Mod_资源加载::GetInstance().异步加载<GameObject>("常用/信息框_自动销毁", [=](GameObject* box) {
        if (!box) return;
        // The newest notice replaces the ones still counting down instead of piling onto them.
        if (GameObject* layer = Mod_ui管理器::GetInstance().GetLayerFather(枚举_UI层级::System))
            for (GameObject* other : layer->children())
                if (other != box && !other->IsDestroying())
                    if (auto* older = other->GetComponent<信息框_自动销毁>()) older->HideMe();
        PlaceUnderSystem(box);
        if (auto* panel = box->GetComponent<信息框_自动销毁>()) panel->Fun_setText(str, 销毁倒计时);
    });
}

void Mod_确定框::Fun_确定框_普通(const std::string& str, std::function<void()> Fun, bool 是否首行) {
    GameObject* box = Mod_资源加载::GetInstance().Fun_同步加载<GameObject>("常用/确定框");
    if (!box) return;
    PlaceUnderSystem(box);
    if (auto* panel = box->GetComponent<确定框>()) panel->Fun_setText(str, std::move(Fun), 是否首行);
}

namespace {
// Floating texts rising from one control in quick succession (fast clicking) take turns among
// lanes one line apart, so they never pile into one blob.
struct FloatLane {
    double lastTime = -1e9;
    int index = 0;
};
std::unordered_map<const GameObject*, FloatLane>& Lanes() {
    static std::unordered_map<const GameObject*, FloatLane> lanes;
    return lanes;
}
FloatLane& LaneOf(const GameObject* anchor) {
    auto& lanes = Lanes();
    if (lanes.size() > 256) lanes.clear();  // anchors come and go; the map stays small
    return lanes[anchor];
}
}  // namespace

engine::ui::Vec2 Fun_飘字错位(const GameObject* anchor, double now) {
    FloatLane& lane = LaneOf(anchor);
    lane.index = now - lane.lastTime < kFloatSeconds ? lane.index + 1 : 0;
    lane.lastTime = now;
    // One line apart, five lanes stacked upwards (away from the anchor and its labels): a press
    // every 0.15 s (the colonise lock) fills them in one rise.
    return {0.f, static_cast<float>((lane.index % 5) * 48)};
}

void Mod_飘字::飘字_普通(const std::string& str, GameObject* 飘字位置, bool, const std::string& 颜色,
                         int 偏移距离, int 大小, bool) {
    engine::Handle<GameObject> anchor = 飘字位置 ? 飘字位置->handle() : engine::Handle<GameObject>();
    const engine::ui::Vec2 lane = Fun_飘字错位(飘字位置, engine::Time::time);
    const bool hadAnchor = 飘字位置 != nullptr;
    const std::string path = TextPrefabPath;
    Mod_缓存池::GetInstance().GetObj(path, [=](GameObject* obj) {
        if (!obj) return;
        auto* text = obj->GetComponent<engine::ui::Text>();
        if (GameObject* layer = Mod_ui管理器::GetInstance().GetLayerFather(枚举_UI层级::UI飘字))
            obj->SetParent(layer);
        Mod_方法::Fun_UI位置初始化(obj);
        Mod_方法::Fun_UI缩放初始化(obj);
        if (text) {
            // At least the size of a button label, so it reads at a glance over the cards.
            text->fontSize = std::max(大小, kFloatMinSize);
            Color c = Mod_方法::Fun_转换颜色(颜色);
            auto byte = [](float v) {
                return static_cast<std::uint8_t>(v <= 0 ? 0 : v >= 1 ? 255 : v * 255 + 0.5f);
            };
            text->color = {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
            text->SetText(str);
        }
        GameObject* at = anchor.get();
        RectTransform* rt = RectOf(obj);
        // A floating text belongs to the page it rose from: one whose anchor is not on the screen
        // (automatic colonisation while another page is shown) is not shown at all.
        if (!hadAnchor || !at || !at->activeInHierarchy() || !rt) {
            Mod_缓存池::GetInstance().PushObj(path, obj);
            return;
        }
        // It starts just above its anchor, not on it, so it never covers the label it rose from.
        const engine::ui::Rect box = engine::ui::WorldRectOf(at);
        const float half = text ? static_cast<float>(text->fontSize) * 0.75f : 0;
        rt->SetPosition({box.center().x, box.yMax() + half});
        rt->anchoredPosition.x += lane.x;
        rt->anchoredPosition.y += lane.y;
        const float h = box.h;
        const float y = rt->anchoredPosition.y;
        const float end = h + y + static_cast<float>(偏移距离);
        const std::uint8_t full = text ? text->color.a : 255;
        engine::Handle<RectTransform> target(rt);
        engine::Handle<engine::ui::Text> label(text);
        engine::Handle<GameObject> self = obj->handle();
        // One progress tween moves it up, fades it over the second half, and hides it for good
        // when its page goes (a tab switched meanwhile): it never shows over another page.
        auto hidden = std::make_shared<bool>(false);
        engine::tweens::To(
            engine::OwnerWhileAlive(*rt), [] { return 0.0f; },
            [target, label, anchor, self, hidden, y, end, full](float t) {
                GameObject* a = anchor.get();
                if (!*hidden && (!a || !a->activeInHierarchy())) {
                    *hidden = true;
                    if (GameObject* o = self.get()) o->SetActive(false);
                }
                if (auto* r = target.get()) r->anchoredPosition.y = y + (end - y) * t;
                if (auto* l = label.get())
                    l->color.a = static_cast<std::uint8_t>(std::clamp((1 - t) * 2, 0.f, 1.f) * full);
            },
            1.0f, kFloatSeconds)
            .OnComplete([path, self] {
                if (GameObject* o = self.get()) Mod_缓存池::GetInstance().PushObj(path, o);
            });
    });
}

namespace {
constexpr float kToastPadding = 48;  // beside the text, inside the rounded ends
constexpr float kToastMinWidth = 360;
constexpr float kToastMaxWidth = 1000;
constexpr float kToastHeight = 122;
}  // namespace

Mod_toast::Mod_toast() {
    if (GameObject* layer = Mod_ui管理器::GetInstance().GetLayerFather(枚举_UI层级::toast)) {
        GameObject* inner = layer->Find("toast");
        toast = (inner ? inner : layer)->handle();
    }
}

void Mod_toast::SetText(const std::string& str) {
    const std::string p = path;
    Mod_缓存池::GetInstance().GetObj(p, [this, p, str](GameObject* obj) {
        if (!obj) return;
        if (!toast) {  // the scene was switched: find the layer of the new canvas
            Mod_ui管理器::GetInstance().Refresh();
            if (GameObject* layer = Mod_ui管理器::GetInstance().GetLayerFather(枚举_UI层级::toast)) {
                GameObject* inner = layer->Find("toast");
                toast = (inner ? inner : layer)->handle();
            }
        }
        if (toast) obj->SetParent(toast.get());
        engine::ui::Text* label = nullptr;
        if (GameObject* l = obj->Find("Text")) label = l->GetComponent<engine::ui::Text>();
        if (label) label->SetText(str);
        // The pool gives a new toast offsets of zero, which leave a centred toast with no size:
        // it is sized here, to its text, in the middle of the toast strip.
        if (RectTransform* rt = RectOf(obj)) {
            rt->anchorMin = rt->anchorMax = {0.5f, 0.5f};
            rt->pivot = {0.5f, 0.5f};
            rt->anchoredPosition = {0, 0};
            // The measure is a little short of what the drawn font may take: a margin, so no
            // line is lost.
            const float textWidth =
                label ? std::ceil(label->preferredWidth() * (1 + kDrawnWidthMargin)) + 2 : 0;
            const float width = std::clamp(textWidth + 2 * kToastPadding, kToastMinWidth, kToastMaxWidth);
            rt->sizeDelta = {width, kToastHeight};
            // A long text wraps: the toast grows to its lines.
            if (label && textWidth > 0) {
                const float room = width - 2 * kToastPadding;
                const float lines = std::ceil(textWidth / room);
                rt->sizeDelta.y =
                    std::max(kToastHeight, lines * static_cast<float>(label->fontSize) * 1.5f + 40);
            }
            // Toasts still fading move up out of the new one's way instead of lying under it.
            if (GameObject* strip = obj->parent())
                for (GameObject* other : strip->children())
                    if (other != obj && other->activeInHierarchy())
                        if (RectTransform* o = RectOf(other)) o->anchoredPosition.y += rt->sizeDelta.y + 16;
        }
        auto* image = obj->GetComponent<engine::ui::Image>();
        if (!image) return;
        engine::Handle<engine::ui::Image> img(image);
        engine::Handle<GameObject> self = obj->handle();
        engine::tweens::To(
            engine::OwnerWhileAlive(*image), [img] { return img ? img->color.a / 255.f : 0.f; },
            [img](float a) {
                if (auto* i = img.get()) i->color.a = static_cast<std::uint8_t>(a * 255 + 0.5f);
            },
            0.0f, 2.0)
            .OnComplete([p, self, img] {
                if (GameObject* o = self.get()) Mod_缓存池::GetInstance().PushObj(p, o);
                if (auto* i = img.get()) i->color.a = 255;  // the next use starts opaque
            });
    });
}

// ---- panel scripts ------------------------------------------------------------------------
void 信息框::Awake() {
    是否开启动画 = true;
    Mod_ui基类::Awake();
}

void 信息框::Fun_setText(std::string txt, bool 是否首行, bool 是否居中对齐) {
    txt = NoBreakSpaces(std::move(txt));
    auto* text = Fun_Get控件<engine::ui::Text>("Text_具体内容");
    if (!text) return;
    text->alignment = 是否居中对齐 ? engine::ui::Align::MiddleCenter : engine::ui::Align::MiddleLeft;
    if (是否首行) txt = std::string(kFirstLineIndent) + txt;
    text->SetText(txt);
    FitCardToText(*this, kInformationShape);
    FitScrollContent(*this, BelowRoot("信息框/具体内容/Scroll View/Viewport/Content"));
}

void 信息框::OnClick(const std::string& btnName) {
    Mod_ui基类::OnClick(btnName);
    if (btnName == "Button_关闭") HideMe();
}

// A notice that asks nothing does not stop the game: its template has no dim and lets every
// click through (a CanvasGroup that blocks no raycasts) to the page under it.
void 信息框_自动销毁::Awake() {
    是否开启动画 = true;
    Mod_ui基类::Awake();
}

void 信息框_自动销毁::Fun_setText(const std::string& txt, int 销毁时间) {
    if (auto* text = Fun_Get控件<engine::ui::Text>("Text_具体内容"))
        text->SetText(std::string(kFirstLineIndent) + txt);
    FitCardToText(*this, kSelfClosingShape);
    auto counter = std::make_shared<int>(销毁时间);
    engine::Handle<信息框_自动销毁> self(this);
    engine::timers::Sequence(engine::OwnerWhileAlive(*this))
        .Wait(1)
        .Then([self, counter] {
            auto* p = self.get();
            if (!p) return;
            --*counter;
            if (auto* t = p->Fun_Get控件<engine::ui::Text>("Text_倒计时"))
                t->SetText(std::to_string(*counter));
        })
        .Loops(销毁时间 > 0 ? 销毁时间 : 0)
        .OnComplete([self] {
            if (auto* p = self.get()) p->HideMe();
        })
        .Start();
}

void 确定框::Awake() {
    是否开启动画 = true;
    Mod_ui基类::Awake();
}

void 确定框::Fun_setText(std::string txt, std::function<void()> Fun, bool 是否首行) {
    txt = NoBreakSpaces(std::move(txt));
    if (是否首行) txt = std::string(kFirstLineIndent) + txt;
    if (auto* text = Fun_Get控件<engine::ui::Text>("Text_具体内容")) text->SetText(txt);
    FitCardToText(*this, kConfirmationShape);
    _Fun = std::move(Fun);
    FitScrollContent(*this, BelowRoot("确定框/具体内容/Scroll View/Viewport/Content"));
}

void 确定框::OnClick(const std::string& btnName) {
    Mod_ui基类::OnClick(btnName);
    if (btnName == "Button_取消") {
        HideMe();
    } else if (btnName == "Button_确定") {
        if (_Fun) _Fun();
        HideMe();
    }
}

void Mod_悬浮窗::OnClick(const std::string& btnName) {
    Mod_ui基类::OnClick(btnName);
    if (btnName == "Button_关闭") gameObject().SetActive(false);
}

void Mod_悬浮窗_关闭::Register() {
    if (auto* b = gameObject().GetComponent<engine::ui::Button>())
        List_关闭按钮().push_back(engine::Handle<engine::ui::Button>(b));
}

void Mod_悬浮窗_关闭::OnEnable() {
    Register();
}
void Mod_悬浮窗_关闭::Start() {
    Register();
}

Mod_ui基类* TopmostClosablePopup() {
    GameObject* layer = Mod_ui管理器::GetInstance().GetLayerFather(枚举_UI层级::System);
    if (!layer) return nullptr;
    auto kids = layer->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        GameObject* c = *it;
        if (!c->activeInHierarchy() || c->IsDestroying()) continue;
        if (auto* p = c->GetComponent<信息框>()) return p;
        if (auto* p = c->GetComponent<确定框>()) return p;
    }
    return nullptr;
}

bool CloseTopmostPopup() {
    Mod_ui基类* p = TopmostClosablePopup();
    if (!p) return false;
    p->HideMe();  // a confirmation closed this way is a cancel: its action does not run
    return true;
}

bool CloseTopmostOnEscape() {
    if (CloseTopmostPopup()) return true;
    GameObject* layer = GameObject::FindInWorld(scene_path::窗口大全);
    if (!layer) return false;
    auto windows = layer->children();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        GameObject* w = *it;
        if (!w->activeInHierarchy() || w->IsDestroying()) continue;
        // Inner panels come later in the tree than the window's own button, and the last open one
        // is drawn on top.
        engine::ui::Button* inner = nullptr;
        engine::ui::Button* own = nullptr;
        for (auto* b : w->GetComponentsInChildren<engine::ui::Button>()) {
            const std::string& name = b->gameObject().name();
            if (name == "Button_关闭1") inner = b;
            if (name == "Button_关闭" && !own) own = b;
        }
        engine::ui::Button* close = inner ? inner : own;
        if (!close || !close->IsInteractable()) return false;  // this window stays, and those below
        close->onClick.Invoke();
        return true;
    }
    return false;
}

std::vector<engine::Handle<engine::ui::Button>>& List_关闭按钮() {
    static std::vector<engine::Handle<engine::ui::Button>> list;
    return list;
}

void ForgetSceneLookups() {
    // Only what exists: a module made here would look for a canvas while there is none.
    if (auto* ui = Mod_ui管理器::Existing()) ui->Forget();
    if (auto* t = Mod_toast::Existing()) t->toast = {};
    if (auto* pool = Mod_缓存池::Existing()) pool->Clear();
    List_关闭按钮().clear();
    Lanes().clear();
    engine::ui::EventSystem::Get().Clear();
}

void Fun_关闭按钮激活失活(bool bol) {
    for (auto& h : List_关闭按钮()) {
        engine::ui::Button* b = h.get();
        if (!b) continue;  // destroyed since it registered
        engine::Log(b->gameObject().name());
        b->interactable = bol;
    }
}
