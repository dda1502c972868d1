// Popup layer queries for Esc and for the automation's popups command.
#include "engine/ui/popup_layer.hpp"

#include "engine/core/game_object.hpp"
#include "engine/ui/widgets.hpp"

namespace engine::ui {

std::vector<std::string> OpenPopupTexts(const engine::GameObject* layer) {
    std::vector<std::string> out;
    if (!layer) return out;
    for (engine::GameObject* p : layer->children()) {
        if (!p->activeInHierarchy()) continue;
        std::string texts;
        for (auto* t : p->GetComponentsInChildren<Text>()) {
            if (t->text().empty()) continue;
            texts += texts.empty() ? t->text() : " | " + t->text();
        }
        out.push_back(p->name() + ": " + texts);
    }
    return out;
}

bool CloseTopmostPopup(engine::GameObject* layer, const std::vector<std::string>& buttonPaths) {
    if (!layer) return false;
    auto popups = layer->children();
    for (auto it = popups.rbegin(); it != popups.rend(); ++it) {
        engine::GameObject* p = *it;
        if (!p->activeInHierarchy()) continue;
        for (const auto& path : buttonPaths) {
            engine::GameObject* b = p->Find(path);
            auto* button = b && b->activeInHierarchy() ? b->GetComponent<Button>() : nullptr;
            if (button && button->IsInteractable()) {
                button->onClick.Invoke();
                return true;
            }
        }
        return false;  // the topmost popup cannot be closed this way; the ones below stay too
    }
    return false;
}

}  // namespace engine::ui
