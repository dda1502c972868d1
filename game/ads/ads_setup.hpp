// Registers the advert driver with the scene loader and installs the SDK for the platform: none on
// the desktop, the simulated one (mode chosen by the caller) on Android.
#pragma once

#include "game/ads/reward_sdk.hpp"

void RegisterAdComponents();
void InstallRewardSdk(SimulatedAds androidMode = SimulatedAds::Available);
