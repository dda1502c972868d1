// The advert layer's registration and its SDK for the running platform.
#include "game/ads/ads_setup.hpp"

#include "engine/core/scene.hpp"
#include "engine/platform/app_info.hpp"
#include "game/ads/rewarded_ad.hpp"

void RegisterAdComponents() {
    engine::RegisterComponentType<Mod_激励广告>("Mod_激励广告");
}

void InstallRewardSdk(SimulatedAds androidMode) {
    if (engine::IsAndroid())
        SetRewardSdk(std::make_unique<SimulatedRewardSdk>(androidMode));
    else
        SetRewardSdk(nullptr);
}
