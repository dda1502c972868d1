// Mod_ui基类: the base of every panel. It registers the panel's controls by object name, sends each
// button click, toggle change and slider change to one handler with the control's name, and shows
// and hides the panel (optionally scaling it in and out).
//
//   class 星际商店 : public Mod_ui基类 {
//       void OnClick(const std::string& btnName) override {
//           Mod_ui基类::OnClick(btnName);
//           if (btnName == "Button_关闭") HideMe();
//       }
//   };
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <tsl/ordered_map.h>

#include "engine/core/behaviour.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/rect_transform.hpp"
#include "engine/platform/log.hpp"
#include "engine/ui/widgets.hpp"

class Mod_ui基类 : public engine::Behaviour {
  public:
    tsl::ordered_map<std::string, std::vector<engine::Handle<engine::Component>>> controlDic;
    std::vector<engine::Handle<engine::GameObject>> List_所有组件;  // every descendant, depth-first
    engine::Handle<engine::ui::RectTransform> rectTransform;
    const float 动画时间 = 0.25f;
    bool 是否开启动画 = false;
    bool 是否在动画 = false;

    // Creation hook: caches the rectangle and registers the controls. Derived panels that override
    // it set their own fields first and then call this.
    void Awake() override;

    void Init();  // (re)builds the control registry; listeners are attached once per control
    virtual void ShowMe();
    virtual void HideMe();  // always ends with the panel's object destroyed

    // The first control of kind T registered under the name, in registration order; logs
    // "{0} - 没有获取到这个控件" with the panel's path and what to check, and returns null when
    // there is none.
    template <class T>
    T* Fun_Get控件(const std::string& controlName);
    // The same, remembered in `slot`: while the registry has not been rebuilt and the control is
    // alive it is still the one the lookup would find, so a refresh every second skips the search.
    template <class T>
    struct Slot {
        engine::Handle<T> control;
        std::uint64_t registry = 0;  // 0: nothing remembered
        Slot() = default;
        Slot(const Slot&) {}  // a copied panel finds its own controls
        Slot& operator=(const Slot&) {
            control = {};
            registry = 0;
            return *this;
        }
    };
    template <class T>
    T* Fun_Get控件(const std::string& controlName, Slot<T>& slot);

    void Load(const nlohmann::ordered_json& props) override;  // reads "是否开启动画"

  protected:
    virtual void OnClick(const std::string& btnName);
    virtual void OnValueChanged(const std::string& toggleName, bool value);
    virtual void OnValueChanged(const std::string& slideName, float value);

  private:
    // "（面板 <path>：…）": where the lookup failed and what to check.
    std::string Fun_缺少控件说明() const;
    template <class T>
    void FindChildrenControl();
    void Fun_遍历所有节点(engine::GameObject& 遍历的父节点);
    void Fun_显示动画();
    void Fun_隐藏动画();
    void SetScale(float s);
    void TweenScale(float to, std::function<void(Mod_ui基类&)> done);
    // Controls that already carry this panel's listener, so that a later Init adds no second one.
    std::unordered_map<const engine::Component*, engine::Handle<engine::Component>> wired_;
    std::uint64_t registry_ = 0;  // a new number at each Init (for the slots)
};

template <class T>
T* Mod_ui基类::Fun_Get控件(const std::string& controlName) {
    auto it = controlDic.find(controlName);
    if (it != controlDic.end()) {
        for (const auto& h : it->second)
            if (auto* t = dynamic_cast<T*>(h.get())) return t;
    }
    engine::Log(controlName + " - 没有获取到这个控件" + Fun_缺少控件说明());
    return nullptr;
}

template <class T>
T* Mod_ui基类::Fun_Get控件(const std::string& controlName, Slot<T>& slot) {
    if (registry_ != 0 && slot.registry == registry_)
        if (T* t = slot.control.get()) return t;
    T* t = Fun_Get控件<T>(controlName);
    slot.control = t ? engine::Handle<T>(t) : engine::Handle<T>();
    slot.registry = registry_;
    return t;
}
