// Mod_激励广告: the behaviour on the scene object "广告" that drives the rewarded-video SDK:
// preloading, up to five retries three seconds apart for a missing video, and the success and
// failure outcomes, reported through the actions in Date_全局数据::Dict_广告执行.
#pragma once

#include "engine/core/behaviour.hpp"
#include "engine/ui/widgets.hpp"
#include "game/ads/reward_sdk.hpp"

class Mod_激励广告 : public engine::Behaviour {
  public:
    inline static bool rewardVideoAdLoadSuccess = false;
    inline static int 失败次数 = 0;
    // The rewarded slot of the game's advertising account (a build setting).
    inline static std::string 广告位ID = "102345678";

    void Awake() override;  // first activation: preload
    void Load(const nlohmann::ordered_json& props) override;

    void Fun_加载视频Ex(engine::Handle<engine::ui::Text> txt);
    void Fun_加载视频();
    void Fun_缓存视频(const std::string& unitID, bool getExpress);
    void Fun_播放视频();
    void Fun_成功();
    void Fun_失败();

  private:
    void Fun_加载三次广告();
};
