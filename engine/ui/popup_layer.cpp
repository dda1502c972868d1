// Popup layer query for the automation's popups command.
#include "engine/ui/popup_layer.hpp"

#include "engine/core/game_object.hpp"
#include "engine/ui/widgets.hpp"

namespace engine::ui {

// Walks the layer's direct children in order and turns each active one into a line, joining the
// non-empty texts beneath it. A null layer gives an empty list; a popup without text still gives
// its name and a colon.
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

}  // namespace engine::ui
