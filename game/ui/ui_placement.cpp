// The two placement helpers for a UI object just created under a parent: back to the parent's
// origin, then stretched to fill the parent at scale one.
#include "engine/core/game_object.hpp"
#include "engine/ui/rect_transform.hpp"
#include "game/numbers/mod_method.hpp"

void Mod_方法::Fun_UI位置初始化(engine::GameObject* obj) {
    auto* rt = obj ? engine::ui::RectOf(obj) : nullptr;
    if (!rt) return;
    rt->SetLocalPosition({0, 0});
    rt->SetPosition({0, 0});
    rt->anchoredPosition = {0, 0};
}

void Mod_方法::Fun_UI缩放初始化(engine::GameObject* obj) {
    auto* rt = obj ? engine::ui::RectOf(obj) : nullptr;
    if (!rt) return;
    rt->SetLocalPosition({0, 0});
    rt->localScale = {1, 1};
    rt->SetOffsetMax({0, 0});
    rt->SetOffsetMin({0, 0});
}
