// Mod_激励广告: the behaviour on the scene object "广告" that drives the rewarded-video SDK:
// preloading, up to five retries three seconds apart for a missing video, and the success and
// failure outcomes, reported to the request being played (Zdy_广告请求).
#pragma once

#include <functional>
#include <memory>

#include "engine/core/behaviour.hpp"
#include "engine/ui/widgets.hpp"
#include "game/ads/reward_sdk.hpp"

// What one press asks of the driver: run once the video is about to show or the request has ended
// (一定执行), and on a verified reward (成功) or a failure (失败). Each press makes its own, so an
// outcome reaches the button that asked, whatever was pressed since.
struct Zdy_广告请求 {
    std::function<void()> 一定执行;
    std::function<void()> 成功;
    std::function<void()> 失败;
};

class Mod_激励广告 : public engine::Behaviour {
  public:
    inline static bool rewardVideoAdLoadSuccess = false;
    inline static int 失败次数 = 0;
    // The rewarded slot of the game's advertising account (a build setting).
    inline static std::string 广告位ID = "102345678";

    void Awake() override;  // first activation: preload
    void Load(const nlohmann::ordered_json& props) override;

    // Plays the video for that request (retrying while none is cached); its outcome goes to it.
    void Fun_加载视频Ex(engine::Handle<engine::ui::Text> txt, std::shared_ptr<const Zdy_广告请求> 请求);
    void Fun_加载视频();
    void Fun_缓存视频(const std::string& unitID, bool getExpress);
    void Fun_播放视频();
    void Fun_成功();
    void Fun_失败();

  private:
    void Fun_加载三次广告();
    void Run(std::function<void()> Zdy_广告请求::*slot) const;
    std::shared_ptr<const Zdy_广告请求> 请求_;  // the request being played (the last one asked)
};
