// Registration of the game's component types and the UI hooks.
#include "game/app/game_setup.hpp"

#include "engine/core/scene.hpp"
#include "game/ads/ads_setup.hpp"
#include "game/app/always_present.hpp"
#include "game/app/fcm.hpp"
#include "game/app/game_ui_setup.hpp"
#include "game/app/main_behaviour.hpp"
#include "game/app/online_services.hpp"
#include "game/app/settings_window.hpp"
#include "game/features/boosts.hpp"
#include "game/features/colonization.hpp"
#include "game/features/facility_setup.hpp"
#include "game/features/lottery_panel.hpp"
#include "game/features/offline_panel.hpp"
#include "game/features/plunder_panel.hpp"
#include "game/features/shop.hpp"
#include "game/features/statistics_panel.hpp"
#include "game/features/territory_war.hpp"
#include "game/home/blink.hpp"
#include "game/home/navigation.hpp"
#include "game/home/resource_bar.hpp"
#include "game/home/window_page.hpp"
#include "game/ui/popups.hpp"

// Each call hands the scene loader the component types of one part of the game. A type left out
// here is unknown to the loader when a scene names it, so a new panel needs its registration added
// before the first scene loads.
void SetUpGame() {
    engine::SetSceneSwitchHook(ForgetSceneLookups);
    RegisterGameUiComponents();
    // The state layer reaches popups and sound only through these hooks, so they are installed
    // along with the types.
    InstallUiHooks();
    Main::Register();
    RegisterAdComponents();
    RegisterShopComponents();
    RegisterFacilityComponents();
    RegisterLotteryComponents();
    RegisterColonizationComponents();
    RegisterBoostComponents();
    RegisterOfflineComponents();
    RegisterPlunderComponents();
    RegisterSettingsComponents();
    RegisterOnlineServices();
    RegisterTerritoryComponents();
    RegisterStatisticsComponents();
    // These types are registered singly rather than through a function of their own. The string is
    // the key used in scene files: the C++ class can be renamed freely, but changing the string
    // breaks the scenes that use it.
    engine::RegisterComponentType<Fcm>("Fcm");
    engine::RegisterComponentType<一直存在>("一直存在");
    engine::RegisterComponentType<窗口页面>("窗口页面");
    engine::RegisterComponentType<资源栏>("资源栏");
    engine::RegisterComponentType<Mod_导航栏>("Mod_导航栏");
    engine::RegisterComponentType<Mod_一直闪烁>("Mod_一直闪烁");
}
