// The UI manager: layers of the canvas, raw pointer handlers and panels loaded from "UI/".
#include "game/ui/ui_manager.hpp"

#include "engine/core/scene.hpp"
#include "game/services/mod_method.hpp"
#include "game/ui/mod_resource_loader.hpp"

using engine::GameObject;

Mod_ui管理器::Mod_ui管理器() {
    Refresh();
}

void Mod_ui管理器::Refresh() {
    // Cleared even if no canvas turns up below; layer lookups then do not search again until
    // Forget or another Refresh.
    stale_ = false;
    // Inactive objects count too, so a hidden canvas is found instead of a second one being loaded
    // beside it.
    GameObject* canvasObj = GameObject::FindIncludingInactive("Canvas");
    if (!canvasObj) canvasObj = Mod_资源加载::GetInstance().Fun_同步加载<GameObject>("UI/Canvas");
    if (canvasObj) {
        canvas = engine::Handle<engine::ui::RectTransform>(engine::ui::RectOf(canvasObj));
        // Looks at direct children only and takes the first with that exact name. A missing layer
        // gives an empty handle, which GetLayerFather returns as null.
        auto layer = [canvasObj](const char* name) {
            for (GameObject* c : canvasObj->children())
                if (c->name() == name) return c->handle();
            return engine::Handle<GameObject>();
        };
        bot = layer("Bot");
        mid = layer("Mid");
        top = layer("Top");
        toast = layer("toast");
        system = layer("System");
        UI飘字 = layer("UI飘字");
    }
    if (!GameObject::FindIncludingInactive("EventSystem"))
        Mod_资源加载::GetInstance().Fun_同步加载<GameObject>("UI/EventSystem");
}

void Mod_ui管理器::Forget() {
    canvas = {};
    bot = mid = top = toast = system = UI飘字 = {};
    // The panels are dropped without HideMe, since they went with their scene.
    panelDic.clear();
    // The search waits for the next GetLayerFather call; until then the public layer handles stay
    // empty.
    stale_ = true;
}

GameObject* Mod_ui管理器::GetLayerFather(枚举_UI层级 layer) {
    if (stale_) Refresh();
    switch (layer) {
        case 枚举_UI层级::Bot:
            return bot.get();
        case 枚举_UI层级::Mid:
            return mid.get();
        case 枚举_UI层级::Top:
            return top.get();
        case 枚举_UI层级::System:
            return system.get();
        case 枚举_UI层级::toast:
            return toast.get();
        case 枚举_UI层级::UI飘字:
            return UI飘字.get();
    }
    return nullptr;
}

GameObject* Mod_ui管理器::GetLayerFather(int layer) {
    // Checked before the cast, as the enumerators run from 0 to 5: 5 gives UI飘字, 6 gives null.
    if (layer < 0 || layer > 5) return nullptr;
    return GetLayerFather(static_cast<枚举_UI层级>(layer));
}

void Mod_ui管理器::Fun_自定义事件(engine::Component* control, engine::ui::PointerEvent type,
                                  std::function<void(const engine::ui::PointerEventData&)> callBack) {
    if (!control) return;
    GameObject& go = control->gameObject();
    // An existing trigger is reused, so handlers added to one object share a single component.
    auto* trigger = go.GetComponent<engine::ui::EventTrigger>();
    if (!trigger) trigger = go.AddComponent<engine::ui::EventTrigger>();
    trigger->Add(type, std::move(callBack));
}

void Mod_ui管理器::HidePanel(const std::string& panelName) {
    auto it = panelDic.find(panelName);
    if (it == panelDic.end()) return;
    // The panel may already be destroyed; its entry is removed all the same, and the next
    // ShowPanel loads a new instance.
    if (auto* p = it->second.get()) p->HideMe();
    panelDic.erase(it);
}

void Mod_ui管理器::ShowLoaded(const std::string& panelName, 枚举_UI层级 layer, GameObject*,
                              std::function<void(Mod_ui基类*)> callBack,
                              std::function<Mod_ui基类*(GameObject*)> take) {
    // The panel enters panelDic only when the load finishes, so GetPanel finds nothing before
    // that. `take` fetches the script type ShowPanel was asked for, which keeps this function free
    // of templates.
    Mod_资源加载::GetInstance().异步加载<GameObject>(
        "UI/" + panelName, [this, panelName, layer, callBack, take](GameObject* instance) {
            if (!instance) {
                engine::Log(panelName + "报错");
                return;
            }
            // Only Mid, Top and System are honoured here; toast (4) and UI飘字 (5) end up under Bot
            // like Bot itself.
            const bool known =
                layer == 枚举_UI层级::Mid || layer == 枚举_UI层级::Top || layer == 枚举_UI层级::System;
            GameObject* parent = GetLayerFather(known ? layer : 枚举_UI层级::Bot);
            if (!parent || !instance->SetParent(parent)) {
                engine::Log(instance->name());
                engine::Log(panelName + "报错");
            }
            if (auto* rt = engine::ui::RectOf(instance)) {
                rt->SetLocalPosition({0, 0});
                rt->localScale = {1, 1};
                rt->SetOffsetMin({0, 0});
                rt->SetOffsetMax({0, 0});
            }
            Mod_ui基类* panel = take(instance);
            // Called before the null check, so the caller also learns of a missing script by
            // receiving null, and before ShowMe, so it can fill the panel first. For a panel
            // already in panelDic, ShowPanel calls ShowMe first.
            if (callBack) callBack(panel);
            if (!panel) {
                // The instance carries no panel script of the asked kind: nothing is stored.
                engine::Log("ShowPanel 没有读取到脚本 -- " + panelName);
                return;
            }
            panel->ShowMe();
            panelDic[panelName] = engine::Handle<Mod_ui基类>(panel);
        });
}
