// The keyboard shortcuts.
#include "game/app/keyboard.hpp"

#include "engine/core/game_object.hpp"
#include "engine/ui/widgets.hpp"
#include "game/app/main_behaviour.hpp"
#include "game/home/navigation.hpp"
#include "game/services/scene_paths.hpp"
#include "game/ui/popups.hpp"
#include "game/ui/ui_manager.hpp"

using engine::GameObject;
using Key = engine::ui::EventSystem::Key;

namespace {
constexpr const char* kHome = scene_path::游戏首页;

// The topmost live object on the popup layer, or null.
GameObject* TopBox() {
    GameObject* layer = Mod_ui管理器::GetInstance().GetLayerFather(枚举_UI层级::System);
    if (!layer) return nullptr;
    auto kids = layer->children();
    // Later children lie on top, so the walk runs backwards. A box already being destroyed may
    // still be in the list and is passed over.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if ((*it)->activeInHierarchy() && !(*it)->IsDestroying()) return *it;
    return nullptr;
}

// True when a window of the home screen is open: its dim covers the pages, as for a click.
bool WindowOpen() {
    GameObject* windows = GameObject::FindInWorld(std::string(kHome).append("/窗口大全"));
    if (!windows) return false;
    for (GameObject* w : windows->children())
        if (w->activeInHierarchy() && !w->IsDestroying()) return true;
    return false;
}

// Refuses a null, locked or hidden button, and otherwise runs the same onClick listeners as a
// mouse click.
bool Press(GameObject* button) {
    auto* b = button ? button->GetComponent<engine::ui::Button>() : nullptr;
    if (!b || !b->IsInteractable() || !button->activeInHierarchy()) return false;
    b->onClick.Invoke();
    return true;
}
}  // namespace

bool Fun_快捷键(Key key) {
    if (key == Key::Enter) {
        GameObject* box = TopBox();
        if (!box)
            return Press(GameObject::FindInWorld(scene_path::购买窗口 + std::string("/**/Button_一键购买")));
        for (const char* name : {"Button_确定", "Button_关闭"})
            for (auto* b : box->GetComponentsInChildren<engine::ui::Button>())
                if (b->gameObject().name() == name) return Press(&b->gameObject());
        return false;
    }
    if (key == Key::CtrlS) {
        // Said only when every manager was handed to the disk; a write that fails later reports
        // itself in its own box.
        if (Main::Fun_存储数据()) Mod_toast::GetInstance().SetText("已保存");
        return true;
    }
    // The rest act on the pages: not through a box or an open window.
    if (TopBox() || WindowOpen()) return false;
    if (key == Key::Space) {
        GameObject* page = GameObject::FindInWorld(std::string(kHome).append("/殖民页面"));
        return page && Press(page->Find("点击殖民"));
    }
    if (key >= Key::Digit1 && key <= Key::Digit8) {
        GameObject* bar = GameObject::FindInWorld(std::string(kHome).append("/导航栏"));
        auto* nav = bar ? bar->GetComponent<Mod_导航栏>() : nullptr;
        const std::size_t i = static_cast<std::size_t>(key) - static_cast<std::size_t>(Key::Digit1);
        if (!nav || i >= nav->List_导航栏.size()) return false;
        engine::ui::Toggle* tab = nav->List_导航栏[i].Toggle.get();
        if (!tab || !tab->IsInteractable()) return false;
        tab->SetIsOn(true);
        return true;
    }
    return false;
}
