// The scene names of the facility components.
#include "game/features/facility_setup.hpp"

#include "engine/core/scene.hpp"
#include "game/features/facility_panel.hpp"
#include "game/features/ticker.hpp"

// Ties scene component names to their classes, so scenes can refer to the facility page, card,
// upgrade window and per-second component.
void RegisterFacilityComponents() {
    engine::RegisterComponentType<资源页面>("资源页面");
    engine::RegisterComponentType<资源模板>("资源模板");
    engine::RegisterComponentType<Mod_一键升级>("Mod_一键升级");
    engine::RegisterComponentType<每秒重复执行>("每秒重复执行");
}
