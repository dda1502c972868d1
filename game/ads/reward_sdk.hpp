// The rewarded-video advertising SDK as the game sees it: load-and-cache a video for a slot
// request, show the cached video, and the listener callbacks of both. On the desktop there is no
// SDK; for the Android platform a simulated SDK stands in, whose behaviour can be chosen (a video
// available, never available, the reward refused, the video skipped) so the advert flow can be
// played end to end. Callbacks always arrive on the main thread, on a later frame.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct RewardSlotRequest {
    std::string slotId;
    int imageWidth = 1080;
    int imageHeight = 1920;
    std::string rewardName = "金币";
    int rewardAmount = 3;
    std::string userId = "user123";
    std::string mediaExtra = "media_extra";
    bool express = false;
    bool muted = true;  // the video option
};

struct RewardLoadListener {
    std::function<void(int code, const std::string& message)> onError;
    std::function<void()> onLoaded;
    std::function<void()> onCached;
};

struct RewardShowListener {
    std::function<void()> onShown;
    std::function<void(bool verified)> onRewardVerify;
    std::function<void()> onClosed;
    std::function<void()> onSkipped;
    std::function<void(const std::string& text)> onWaterfallFail;
    std::function<void(int code, const std::string& message)> onShowFailed;
    std::function<void()> onCompleted;
};

class RewardVideoSdk {
  public:
    virtual ~RewardVideoSdk() = default;
    virtual void LoadAndCache(const RewardSlotRequest& request, RewardLoadListener listener) = 0;
    virtual void Show(RewardShowListener listener) = 0;
    // What the shown advert reports for logging: pre-eCPM, the network's slot id and name.
    virtual std::string ShownInfo() const { return ""; }
};

// How the simulated SDK behaves.
enum class SimulatedAds { Available, NeverAvailable, RewardRefused, Skipped };

// A stand-in SDK: loads succeed (or fail) a frame later, a shown video completes at once.
class SimulatedRewardSdk : public RewardVideoSdk {
  public:
    explicit SimulatedRewardSdk(SimulatedAds mode) : mode_(mode) {}
    void LoadAndCache(const RewardSlotRequest& request, RewardLoadListener listener) override;
    void Show(RewardShowListener listener) override;
    std::string ShownInfo() const override { return "preEcpm=0 slot=simulated network=simulated"; }
    SimulatedAds mode() const { return mode_; }
    int loads = 0;  // load requests seen
    int shows = 0;

  private:
    SimulatedAds mode_;
};

// The SDK the game uses: set by the application for the Android platform; null on the desktop.
RewardVideoSdk* RewardSdk();
void SetRewardSdk(std::unique_ptr<RewardVideoSdk> sdk);
// "available", "never", "refused", "skipped"; nothing for any other text.
std::optional<SimulatedAds> ParseSimulatedAds(std::string_view text);
