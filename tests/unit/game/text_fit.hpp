// Whether the texts of a panel fit their boxes and keep clear of one another, measured with the
// test font: each shown text's ink is its laid-out size placed in its box by its alignment.
#pragma once

#include <string>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/core/rect_transform.hpp"
#include "engine/ui/layout_math.hpp"
#include "engine/ui/widgets.hpp"

inline std::vector<std::string> TextClashes(const engine::GameObject& root) {
    struct Ink {
        std::string what;
        engine::ui::Rect rect;
    };
    std::vector<Ink> inks;
    std::vector<std::string> out;
    for (auto* t : root.GetComponentsInChildren<engine::ui::Text>()) {
        if (t->text().empty() || !t->gameObject().activeInHierarchy()) continue;
        const engine::ui::Rect box = engine::ui::WorldRectOf(&t->gameObject());
        const std::string what = t->gameObject().name() + " \"" + t->text() + "\"";
        float w = t->preferredWidth();
        if (!t->wrap && w > box.w + 0.5f) out.push_back(what + " is wider than its box");
        if (w > box.w) w = box.w;
        const float h = t->preferredHeight();
        const int a = static_cast<int>(t->alignment);
        const float x = box.x + (box.w - w) * engine::ui::AlignX(t->alignment);
        const float y = a / 3 == 0 ? box.yMax() - h : a / 3 == 1 ? box.y + (box.h - h) / 2 : box.y;
        inks.push_back({what, {x, y, w, h}});
    }
    for (size_t i = 0; i < inks.size(); ++i)
        for (size_t j = i + 1; j < inks.size(); ++j) {
            const engine::ui::Rect both = inks[i].rect.Intersect(inks[j].rect);
            if (both.w > 0 && both.h > 0) out.push_back(inks[i].what + " overlaps " + inks[j].what);
        }
    return out;
}
