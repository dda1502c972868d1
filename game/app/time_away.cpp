// Time away from the screen: the economy's seconds, or the offline window.
#include "game/app/time_away.hpp"

#include <cmath>
#include <cstdint>

#include "engine/core/game_object.hpp"
#include "game/features/offline_panel.hpp"
#include "game/services/scene_paths.hpp"
#include "game/state/economy.hpp"
#include "game/state/offline.hpp"
#include "game/state/state_hooks.hpp"

namespace {
double g_carry = 0;  // the part of a second left over from the last return
}  // namespace

void Fun_离开时间余数清零() {
    g_carry = 0;
}

void Fun_补回离开时间(double 秒数) {
    if (!(秒数 > 0) || !std::isfinite(秒数)) return;
    if (秒数 >= kAwayOfflineSeconds) {
        g_carry = 0;
        Zdy_离线管理& d = Date_离线管理::GetInstance().离线数据;
        d.离线时间 = static_cast<std::int64_t>(秒数);
        Date_离线管理::GetInstance().Fun_计算待领取();  // added to what is still unclaimed
        Hooks().设置对象激活(Date_离线管理::红点路径, true);
        engine::GameObject* window = engine::GameObject::FindIncludingInactive(scene_path::离线资源);
        if (!window) return;
        if (auto* panel = window->GetComponent<离线资源>()) panel->Fun_显示离线时间();
        window->SetActive(true);
        return;
    }
    const double total = 秒数 + g_carry;
    const int whole = static_cast<int>(total);
    g_carry = total - whole;
    Fun_经济运行(whole, 经济通知::最后一秒);
}
