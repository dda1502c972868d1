// Mod_广告冷却: the front of one advert button. On the phone it asks the player to confirm; it locks the UI
// while a video loads, turns the outcome into the feature's reward, and shows the cooldown (300 s after a
// reward, 30 s after a failure) as a radial fill on the button's child "Image_冷却".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/handle.hpp"
#include "engine/time/tween.hpp"
#include "engine/ui/widgets.hpp"
#include "game/state/ad_data.hpp"

struct Zdy_广告请求;  // game/ads/rewarded_ad.hpp

class Mod_广告冷却 {
  public:
    Mod_广告冷却(engine::ui::Button* b, Zdy_广告信息& 信息);
    // A front replaced by a new one for the same button stops animating it.
    ~Mod_广告冷却();
    Mod_广告冷却(const Mod_广告冷却&) = delete;
    Mod_广告冷却& operator=(const Mod_广告冷却&) = delete;

    engine::Handle<engine::ui::Image> Image_冷却;
    engine::Handle<engine::ui::Button> btn;
    int 冷却时间 = 60;
    Zdy_广告信息& 广告信息;
    bool 是否在动画 = false;
    engine::Tween Twe;

    // Asks for an advert whose reward is 奖励 (and 失败 on a failure); both belong to this press
    // alone and run only while this front lives. True when the request went on (the confirmation
    // shown, or, where no advert plays, the reward granted), false while cooling down.
    bool Fun_播放广告(std::function<void()> 奖励, std::function<void()> 失败 = {});
    void Fun_关闭Twe();

    // The outcomes of a request, run by the advert driver through the request's slots.
    void Fun_成功结果(const std::function<void()>& 奖励);
    void Fun_失败结果(const std::function<void()>& 失败);
    void Fun_恢复();

  private:
    bool Fun_冷却是否到达时间();
    void Fun_冷却动画();
    engine::ui::Text* ButtonText() const;
    // The confirmed request: the UI locked, the driver asked; 提示重试 adds the retry warning.
    static void Fun_确认观看(const std::weak_ptr<Mod_广告冷却*>& weak, bool 提示重试,
                             std::shared_ptr<const Zdy_广告请求> 请求);
    std::string 原文字_;
    // Outcome actions outlive a panel that is closed mid-request: they hold this token weakly.
    std::shared_ptr<Mod_广告冷却*> self_ = std::make_shared<Mod_广告冷却*>(this);
};
