// The panel base: control registry, click dispatch by control name, show and hide animations.
#include "game/ui/panel_base.hpp"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "engine/time/frame_clock.hpp"
#include "engine/time/tween.hpp"
#include "game/ui/sound.hpp"

using engine::GameObject;
using engine::Handle;

void Mod_ui基类::Awake() {
    rectTransform = engine::ui::RectOf(&gameObject());
    Init();
}

void Mod_ui基类::Load(const nlohmann::ordered_json& props) {
    engine::Behaviour::Load(props);
    if (auto it = props.find("是否开启动画"); it != props.end() && it->is_boolean())
        是否开启动画 = it->get<bool>();
}

void Mod_ui基类::Init() {
    static std::uint64_t registries = 0;
    registry_ = ++registries;
    controlDic.clear();
    List_所有组件.clear();
    Fun_遍历所有节点(gameObject());
    FindChildrenControl<engine::ui::Button>();
    FindChildrenControl<engine::ui::Image>();
    FindChildrenControl<engine::ui::Text>();
    FindChildrenControl<engine::ui::Toggle>();
    FindChildrenControl<engine::ui::Slider>();
    FindChildrenControl<engine::ui::ScrollRect>();
    FindChildrenControl<engine::ui::InputField>();
}

void Mod_ui基类::Fun_遍历所有节点(GameObject& 遍历的父节点) {
    for (GameObject* child : 遍历的父节点.children()) {
        List_所有组件.push_back(child->handle());
        Fun_遍历所有节点(*child);
    }
}

template <class T>
void Mod_ui基类::FindChildrenControl() {
    for (const auto& node : List_所有组件) {
        GameObject* go = node.get();
        if (!go) continue;
        T* control = go->GetComponent<T>();
        if (!control) continue;
        const std::string name = go->name();
        controlDic[name].push_back(Handle<engine::Component>(control));

        auto known = wired_.find(control);
        if (known != wired_.end() && known->second) continue;  // listener attached by an earlier Init
        wired_[control] = Handle<engine::Component>(control);

        Handle<Mod_ui基类> self(this);
        if constexpr (std::is_same_v<T, engine::ui::Button>) {
            control->onClick.AddListener([self, name] {
                if (auto* p = self.get()) p->OnClick(name);
            });
        } else if constexpr (std::is_same_v<T, engine::ui::Toggle>) {
            control->onValueChanged.AddListener([self, name](bool v) {
                if (auto* p = self.get()) p->OnValueChanged(name, v);
            });
        } else if constexpr (std::is_same_v<T, engine::ui::Slider>) {
            control->onValueChanged.AddListener([self, name](float v) {
                if (auto* p = self.get()) p->OnValueChanged(name, v);
            });
        }
    }
}

void Mod_ui基类::ShowMe() {
    gameObject().SetActive(true);
    if (是否开启动画) Fun_显示动画();
}

void Mod_ui基类::HideMe() {
    if (是否开启动画)
        Fun_隐藏动画();
    else
        engine::Destroy(&gameObject());
}

void Mod_ui基类::SetScale(float s) {
    if (auto* rt = rectTransform.get()) rt->localScale = {s, s};
}

// Tweens the root's scale to `to` over the animation time; `done` runs on the panel if it still exists.
void Mod_ui基类::TweenScale(float to, std::function<void(Mod_ui基类&)> done) {
    Handle<Mod_ui基类> self(this);
    engine::tweens::To(
        engine::OwnerWhileAlive(*this),
        [self] {
            auto* p = self.get();
            auto* rt = p ? p->rectTransform.get() : nullptr;
            return rt ? rt->localScale.x : 1.0f;
        },
        [self](float v) {
            if (auto* p = self.get()) p->SetScale(v);
        },
        to, 动画时间)
        .OnComplete([self, done = std::move(done)] {
            if (auto* p = self.get()) done(*p);
        });
}

void Mod_ui基类::Fun_显示动画() {
    是否在动画 = true;
    SetScale(0);
    TweenScale(1.0f, [](Mod_ui基类& p) { p.是否在动画 = false; });
}

void Mod_ui基类::Fun_隐藏动画() {
    TweenScale(0.0f, [](Mod_ui基类& p) { engine::Destroy(&p.gameObject()); });
}

void Mod_ui基类::OnClick(const std::string&) {
    // A button inside a panel nested in another panel reaches both of them: one press still makes
    // one click sound (a frame holds at most one press). The frame is told by its number and the
    // clock's reset count, so a reset clock's frame 5 is not taken for the old frame 5.
    static std::uint64_t soundedFrame = 0, soundedResets = 0;
    const std::uint64_t frame = engine::Time::frameCount;
    if (frame != 0 && frame == soundedFrame && engine::Time::resets == soundedResets) return;
    soundedFrame = frame;
    soundedResets = engine::Time::resets;
    Mod_声音::GetInstance().Fun_播放音效("点击声音", false, nullptr);
}

void Mod_ui基类::OnValueChanged(const std::string&, bool) {
    Mod_声音::GetInstance().Fun_播放音效("点击声音", false, nullptr);
}

void Mod_ui基类::OnValueChanged(const std::string&, float) {}

std::string Mod_ui基类::Fun_缺少控件说明() const {
    return "（面板 " + gameObject().path() +
           "：它的对象树里没有这个名字、这种类型的控件；检查它的预制体里的对象名和组件）";
}
