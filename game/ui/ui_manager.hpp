// Mod_ui管理器: the one UI manager. It finds the canvas and its six layers, attaches raw pointer
// handlers to controls, and loads, shows, looks up and hides panels kept as resources under "UI/".
#pragma once

#include <functional>
#include <string>

#include <tsl/ordered_map.h>

#include "engine/core/game_object.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/rect_transform.hpp"
#include "engine/platform/log.hpp"
#include "engine/ui/widgets.hpp"
#include "game/services/singleton.hpp"
#include "game/ui/panel_base.hpp"

// Declares the layer numbering and the manager that shows panels by name on those layers.
// ShowPanel reuses a live entry of panelDic or passes the request to ShowLoaded, which adds the
// entry once the panel has loaded; GetPanel reads the same map and HidePanel erases from it.
// Because loading is asynchronous, a panel requested for the first time is reached through the
// callback, not by calling GetPanel straight afterwards.
enum class 枚举_UI层级 : int { Bot = 0, Mid = 1, Top = 2, System = 3, toast = 4, UI飘字 = 5 };

class Mod_ui管理器 : public Mod_单例模式<Mod_ui管理器> {
  public:
    Mod_ui管理器();

    engine::Handle<engine::GameObject> bot;
    engine::Handle<engine::ui::RectTransform> canvas;
    engine::Handle<engine::GameObject> mid;
    // Keyed by the name under "UI/". An entry can outlive its panel, so test the handle as well as
    // the key.
    tsl::ordered_map<std::string, engine::Handle<Mod_ui基类>> panelDic;
    engine::Handle<engine::GameObject> system;
    engine::Handle<engine::GameObject> toast;
    engine::Handle<engine::GameObject> top;
    engine::Handle<engine::GameObject> UI飘字;

    engine::GameObject* GetLayerFather(枚举_UI层级 layer);
    engine::GameObject* GetLayerFather(int layer);  // null outside the enumeration

    static void Fun_自定义事件(engine::Component* control, engine::ui::PointerEvent type,
                               std::function<void(const engine::ui::PointerEventData&)> callBack);

    template <class T>
    void ShowPanel(const std::string& panelName, 枚举_UI层级 layer = 枚举_UI层级::Mid,
                   std::function<void(T*)> callBack = nullptr);
    void HidePanel(const std::string& panelName);
    template <class T>
    T* GetPanel(const std::string& name);

    // Finds the canvas and its layers again (after a scene switch built a new canvas).
    void Refresh();
    // Forgets the canvas, its layers and the panels shown (their scene is gone): the next lookup
    // finds them again in the new scene, as the first one did.
    void Forget();

  private:
    bool stale_ = false;  // Forget ran: the next lookup refreshes first
    // The take function hides the panel's type, which lets the loading code stay out of the
    // template.
    void ShowLoaded(const std::string& panelName, 枚举_UI层级 layer, engine::GameObject* instance,
                    std::function<void(Mod_ui基类*)> callBack,
                    std::function<Mod_ui基类*(engine::GameObject*)> take);
};

template <class T>
void Mod_ui管理器::ShowPanel(const std::string& panelName, 枚举_UI层级 layer,
                             std::function<void(T*)> callBack) {
    auto found = panelDic.find(panelName);
    // A record whose panel was destroyed counts as absent and is overwritten after the reload. For
    // a live panel the layer argument has no effect.
    if (found != panelDic.end() && found->second) {
        found->second->ShowMe();
        if (callBack) callBack(dynamic_cast<T*>(found->second.get()));
        return;
    }
    std::function<void(Mod_ui基类*)> cb;
    // Wrapped only when given: a wrapper around an empty callback would pass ShowLoaded's test and
    // throw when called.
    if (callBack) cb = [callBack](Mod_ui基类* p) { callBack(dynamic_cast<T*>(p)); };
    auto take = [](engine::GameObject* go) -> Mod_ui基类* { return go ? go->GetComponent<T>() : nullptr; };
    ShowLoaded(panelName, layer, nullptr, std::move(cb), take);
}

template <class T>
T* Mod_ui管理器::GetPanel(const std::string& name) {
    auto it = panelDic.find(name);
    if (it == panelDic.end()) {
        engine::Log("没有得到面板" + name);
        return nullptr;
    }
    // Null also when the panel was destroyed or is not a T; only an unknown name is logged.
    return dynamic_cast<T*>(it->second.get());
}
