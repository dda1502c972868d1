// The tab bar: shows one window per tab and keeps the others hidden.
#include "game/home/navigation.hpp"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/platform/log.hpp"

using engine::GameObject;

namespace {

// Tries both ways of finding an object, and worldFirst picks which goes first when a path could
// match in both places. An empty path gives null without a search.
GameObject* Resolve(const GameObject& from, const std::string& path, bool worldFirst) {
    if (path.empty()) return nullptr;
    GameObject* found = worldFirst ? GameObject::FindIncludingInactive(path) : from.Find(path);
    if (!found) found = worldFirst ? from.Find(path) : GameObject::FindIncludingInactive(path);
    return found;
}

}  // namespace

// Only stores the paths; Awake turns them into objects. A property of the wrong type throws, while
// a missing one leaves the present value alone.
void Mod_导航栏::Load(const nlohmann::ordered_json& props) {
    Mod_ui基类::Load(props);
    if (auto it = props.find("Index"); it != props.end()) {
        if (!it->is_number_integer()) throw std::invalid_argument("Index 不是整数");
        Index = it->get<int>();
    }
    if (auto it = props.find("List_导航栏"); it != props.end()) {
        if (!it->is_array()) throw std::invalid_argument("List_导航栏 不是数组");
        paths_.clear();
        for (const auto& tab : *it) {
            TabPaths p;
            if (tab.is_object()) {
                if (auto t = tab.find("Toggle"); t != tab.end() && t->is_string())
                    p.toggle = t->get<std::string>();
                if (auto w = tab.find("win"); w != tab.end() && w->is_string()) p.win = w->get<std::string>();
            }
            paths_.push_back(std::move(p));  // an unusable entry stays as an empty tab
        }
    }
}

void Mod_导航栏::Awake() {
    // A list filled before Awake is kept, and the paths from the scene are then ignored.
    if (List_导航栏.empty()) {
        for (const TabPaths& p : paths_) {
            Zdy_导航栏 tab;
            if (GameObject* t = Resolve(gameObject(), p.toggle, false))
                if (auto* toggle = t->GetComponent<engine::ui::Toggle>())
                    tab.Toggle = engine::Handle<engine::ui::Toggle>(toggle);
            if (GameObject* w = Resolve(gameObject(), p.win, true)) tab.win = w->handle();
            if (!p.toggle.empty() && !tab.Toggle) engine::Log(p.toggle + " - 没有获取到这个控件");
            if (!p.win.empty() && !tab.win) engine::Log(p.win + " - 没有找到这个窗口");
            // Added even when its toggle or window was not found, so that Index and the listener
            // numbers keep matching the order in the scene.
            List_导航栏.push_back(tab);
        }
    }
    Mod_ui基类::Awake();
}

void Mod_导航栏::Start() {
    // Runs before any listener exists, so the first window depends on Index and not on which
    // toggle is on.
    Fun_激活窗口(Index);
    engine::Handle<Mod_导航栏> self(this);
    for (int i = 0; i < static_cast<int>(List_导航栏.size()); ++i) {
        engine::ui::Toggle* toggle = List_导航栏[static_cast<std::size_t>(i)].Toggle.get();
        if (!toggle) continue;
        // Any change, on or off: in a group the tab switched off reports first, so the tab
        // switched on has the last word.
        toggle->onValueChanged.AddListener([self, i](bool) {
            // Going from tab 0 to tab 2 in a group, the call with 0 changes nothing, then the call
            // with 2 hides window 0 and shows window 2.
            if (auto* bar = self.get()) bar->Fun_激活窗口(i);
        });
    }
}

// An index outside the list hides every window. Each tab needs a window of its own: one shared
// with a later tab would be hidden again in the same pass.
void Mod_导航栏::Fun_激活窗口(int index) {
    for (int i = 0; i < static_cast<int>(List_导航栏.size()); ++i) {
        GameObject* win = List_导航栏[static_cast<std::size_t>(i)].win.get();
        if (!win) continue;
        if (i == index && !win->activeSelf())
            win->SetActive(true);
        else if (i != index && win->activeSelf())
            win->SetActive(false);
    }
}
