// The installed rewarded-video SDK and the simulated one.
#include "game/ads/reward_sdk.hpp"

#include "engine/platform/main_queue.hpp"

namespace {
// Holds the one installed SDK in a function-local static and provides a simulated SDK that acts
// out a chosen mode. The simulation answers through PostToMainNextFrame, so callers get no
// callback before LoadAndCache or Show returns.
std::unique_ptr<RewardVideoSdk>& Slot() {
    static std::unique_ptr<RewardVideoSdk> sdk;
    return sdk;
}
}  // namespace

RewardVideoSdk* RewardSdk() {
    return Slot().get();
}
// Replacing the SDK destroys the previous one, so a pointer from RewardSdk() must not be kept
// across this call.
void SetRewardSdk(std::unique_ptr<RewardVideoSdk> sdk) {
    Slot() = std::move(sdk);
}

std::optional<SimulatedAds> ParseSimulatedAds(std::string_view text) {
    if (text == "available") return SimulatedAds::Available;
    if (text == "never") return SimulatedAds::NeverAvailable;
    if (text == "refused") return SimulatedAds::RewardRefused;
    if (text == "skipped") return SimulatedAds::Skipped;
    return std::nullopt;
}

void SimulatedRewardSdk::LoadAndCache(const RewardSlotRequest&, RewardLoadListener listener) {
    ++loads;
    const bool fill = mode_ != SimulatedAds::NeverAvailable;
    // Captures the result and the listener but not this, so the posted call still works if the SDK
    // is replaced before it runs.
    engine::PostToMainNextFrame([fill, listener = std::move(listener)] {
        if (!fill) {
            if (listener.onError) listener.onError(20001, "no fill");
            return;
        }
        if (listener.onLoaded) listener.onLoaded();
        if (listener.onCached) listener.onCached();
    });
}

void SimulatedRewardSdk::Show(RewardShowListener listener) {
    ++shows;
    const SimulatedAds mode = mode_;
    engine::PostToMainNextFrame([mode, listener = std::move(listener)] {
        if (listener.onShown) listener.onShown();
        if (mode == SimulatedAds::Skipped) {
            if (listener.onSkipped) listener.onSkipped();
        } else {
            if (listener.onCompleted) listener.onCompleted();
            // A refused reward still completes the video and differs only in passing false; a
            // skipped one sends neither callback.
            if (listener.onRewardVerify) listener.onRewardVerify(mode != SimulatedAds::RewardRefused);
        }
        if (listener.onClosed) listener.onClosed();
    });
}
