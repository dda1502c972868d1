// The demo panel's wiring.
#include "engine/ui/ui_demo.hpp"

#include <fmt/format.h>

#include "engine/core/game_object.hpp"
#include "engine/core/rect_transform.hpp"
#include "engine/platform/log.hpp"
#include "engine/time/tween.hpp"
#include "engine/ui/widgets.hpp"

namespace engine::ui {

namespace {
// Logs the path when the object or its component is missing and returns null, so callers test the
// result and the rest of the demo still gets wired.
template <class T>
T* Get(engine::GameObject& root, const std::string& path) {
    engine::GameObject* go = root.Find(path);
    T* c = go ? go->GetComponent<T>() : nullptr;
    if (!c) engine::Log("demo: missing " + path);
    return c;
}
}  // namespace

void UiDemo::SetText(const std::string& path, const std::string& text) {
    if (auto* t = Get<Text>(gameObject(), path)) t->SetText(text);
}

// Opens a popup by making it the last sibling, which puts it above the others in its layer, and
// growing its card from nothing to full size in 0.25 seconds. A popup without a card just appears.
void UiDemo::Show(const std::string& popup) {
    engine::GameObject* go = gameObject().Find(popup);
    if (!go) return;
    go->SetActive(true);
    go->SetAsLastSibling();
    if (engine::GameObject* card = go->Find("卡片")) {
        RectTransform* rt = RectOf(card);
        rt->localScale = {0, 0};
        // The callbacks hold a bare pointer to the card's transform, so the tween is tied to the
        // card's lifetime. Reading x alone is enough because both scales are set together.
        engine::tweens::To(
            engine::OwnerWhileAlive(*card), [rt] { return rt->localScale.x; },
            [rt](float v) {
                rt->localScale = {v, v};
            },
            1, 0.25);
    }
}

// Shrinks the card first and deactivates the popup only when the tween completes; doing it at once
// would hide the animation.
void UiDemo::Hide(const std::string& popup) {
    engine::GameObject* go = gameObject().Find(popup);
    engine::GameObject* card = go ? go->Find("卡片") : nullptr;
    if (!card) return;
    RectTransform* rt = RectOf(card);
    // The popup is held by handle because it may be destroyed before the tween ends; the callback
    // then finds null and does nothing.
    engine::Handle<engine::GameObject> h = go->handle();
    engine::tweens::To(
        engine::OwnerWhileAlive(*card), [rt] { return rt->localScale.x; },
        [rt](float v) {
            rt->localScale = {v, v};
        },
        0, 0.25)
        .OnComplete([h] {
            if (auto* g = h.get()) g->SetActive(false);
        });
}

// Connects each control to its reaction. Paths are relative to this object, both here and in
// SetText, and a control that is not found is logged and skipped.
void UiDemo::Start() {
    engine::GameObject& root = gameObject();
    const std::string cards = "Bot/内容/";
    if (auto* b = Get<Button>(root, cards + "卡片_按钮/Button_升级"))
        b->onClick.AddListener([this] {
            // The level is raised before the label is written, so the text shows the new value.
            ++level_;
            SetText("Bot/内容/卡片_按钮/Text_等级", fmt::format("等级 Lv{}", level_));
            if (auto* dot = gameObject().Find("Bot/内容/卡片_按钮/Button_升级/Image_红点"))
                dot->SetActive(false);
            engine::Log(fmt::format("demo: 升级 to Lv{}", level_));
        });
    if (auto* b = Get<Button>(root, cards + "卡片_按钮/Button_信息框"))
        b->onClick.AddListener([this] { Show("System/信息框"); });
    if (auto* b = Get<Button>(root, cards + "卡片_按钮/Button_确定框"))
        b->onClick.AddListener([this] { Show("System/确定框"); });
    if (auto* b = Get<Button>(root, "System/信息框/卡片/Button_关闭"))
        b->onClick.AddListener([this] { Hide("System/信息框"); });
    if (auto* b = Get<Button>(root, "System/确定框/卡片/Button_取消"))
        b->onClick.AddListener([this] {
            SetText("Bot/内容/卡片_按钮/Text_结果", "已取消");
            Hide("System/确定框");
        });
    if (auto* b = Get<Button>(root, "System/确定框/卡片/Button_确定"))
        b->onClick.AddListener([this] {
            SetText("Bot/内容/卡片_按钮/Text_结果", "已确定");
            Hide("System/确定框");
        });
    if (auto* s = Get<Slider>(root, cards + "卡片_设置/Slider_音效"))
        s->onValueChanged.AddListener([this](float v) {
            // The cast drops the fraction, so a value of 72.9 is shown as 72.
            SetText("Bot/内容/卡片_设置/Text_音效", fmt::format("音效 {}", static_cast<int>(v)));
        });
    if (auto* t = Get<Toggle>(root, cards + "卡片_设置/Toggle_音乐"))
        t->onValueChanged.AddListener([this](bool on) {
            SetText("Bot/内容/卡片_设置/Toggle_音乐/Text", on ? "音乐：开" : "音乐：关");
        });
    if (auto* f = Get<InputField>(root, cards + "卡片_输入/InputField_兑换码"))
        f->onEndEdit.AddListener([this](std::string code) {
            // Ending the edit with an empty field shows a prompt to enter a code in place of the
            // result.
            SetText("Bot/内容/卡片_输入/Text_兑换结果", code.empty() ? "请输入兑换码" : "兑换码：" + code);
        });
    for (const char* tab : {"首页", "资源", "殖民", "设置"}) {
        std::string name = tab;
        if (auto* t = Get<Toggle>(root, "Bot/导航栏/Toggle_" + name))
            t->onValueChanged.AddListener([this, name](bool on) {
                // Only the tab being switched on writes the title; one being switched off must not
                // overwrite it with its own name.
                if (on) SetText("Bot/顶栏/Text_标题", "控件演示 · " + name);
            });
    }
}

}  // namespace engine::ui
