/*
 * Fills the battlefield with its grid of territory tiles. The first frame looks up the area and
 * sends one load per tile; each callback then names, parents and places its own tile, so arrival
 * order doesn't matter.
 */
#include "game/features/territory_war.hpp"

#include "engine/core/rect_transform.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/log.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/mod_method.hpp"
#include "game/ui/log_view.hpp"
#include "game/ui/mod_resource_loader.hpp"

void 领土战争::Start() {
    Fun_领土初始化();
}

void 领土战争::Fun_领土初始化() {
    engine::GameObject* area = gameObject().Find("战斗场景/范围");
    if (!area) {
        engine::Log(gameObject().path() + " 没有战斗场景/范围");
        return;
    }
    // The callbacks may run after the area is gone, so they hold a handle, which they resolve
    // again on arrival, and not the panel itself.
    engine::Handle<engine::GameObject> parent = area;
    // Column by column; every request goes out now and each tile is placed when its own load ends.
    for (int i = 0; i < 列数; ++i)
        for (int j = 0; j < 行数; ++j)
            Mod_资源加载::GetInstance().异步加载<engine::GameObject>(
                领土路径, [parent, i, j](engine::GameObject* tile) {
                    if (!tile) return;
                    engine::GameObject* area = parent.get();
                    if (!area || area->IsDestroying()) {  // the panel went before its tiles arrived
                        engine::Destroy(tile);
                        return;
                    }
                    tile->SetName(TextFormat("领土_{0}_{1}", i, j));
                    tile->SetParent(area);
                    Mod_方法::Fun_UI位置初始化(tile);
                    Mod_方法::Fun_UI缩放初始化(tile);
                    if (auto* rt = engine::ui::RectOf(tile)) {
                        rt->SetSizeWithCurrentAnchors({领土宽, 领土高});
                        // Column i runs right and row j runs down, hence the minus: tile (2, 3)
                        // sits at x = 70, y = -105.
                        rt->anchoredPosition = {i * 领土宽, -(j * 领土高)};
                    }
                });
}

void RegisterTerritoryComponents() {
    engine::RegisterComponentType<领土战争>("领土战争");
    Mod_日志::Register();
}
