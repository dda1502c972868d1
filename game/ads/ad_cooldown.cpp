// The advert button front: confirmation, UI lock, outcomes and the cooldown fill.
#include "game/ads/ad_cooldown.hpp"

#include <algorithm>

#include "engine/core/game_object.hpp"
#include "engine/platform/app_info.hpp"
#include "engine/platform/log.hpp"
#include "game/ads/rewarded_ad.hpp"
#include "game/services/mod_method.hpp"
#include "game/state/global_data.hpp"
#include "game/state/managers.hpp"
#include "game/ui/popups.hpp"

using engine::GameObject;

// Takes one advert button from click to cooldown. Fun_播放广告 judges readiness from the stamp in 广告信息
// and, once the player confirms, puts three actions into the shared Dict_广告执行 and hands control to
// the driver on "广告". The driver runs "一定执行" to unlock the UI, and "成功" or "失败" to settle the
// result; both outcomes stamp the current time and start the fill tween, whose completion zeroes
// the stamp. Fun_冷却动画 reads 已过时间, so that value must be refreshed or reset before it is called.
// 广告信息 is held by reference and must outlive the front.
Mod_广告冷却::Mod_广告冷却(engine::ui::Button* b, Zdy_广告信息& 信息) : 广告信息(信息) {
    冷却时间 = 60;
    btn = engine::Handle<engine::ui::Button>(b);
    if (b)
        if (GameObject* img = b->gameObject().Find("Image_冷却"))
            Image_冷却 = engine::Handle<engine::ui::Image>(img->GetComponent<engine::ui::Image>());
    // A ready button shows no fill, whatever an earlier front of the same button left on it.
    if (!Fun_冷却是否到达时间())
        Fun_冷却动画();
    else if (auto* img = Image_冷却.get())
        img->fillAmount = 0;
}

// The fill is left alone: the front that replaces this one has already drawn its own state.
Mod_广告冷却::~Mod_广告冷却() {
    Twe.Kill(false);
}

// Also refreshes 已过时间 as a side effect. A zero stamp means no cooldown is running and returns
// early, leaving 已过时间 as it was. With stamp 1000, now 1045 and a cooldown of 60, it stores 45 and
// returns false.
bool Mod_广告冷却::Fun_冷却是否到达时间() {
    if (广告信息.时间戳 == 0) return true;
    // The stamp comes from the save: its distance to now is taken in floating point and clamped,
    // so a damaged stamp can neither overflow nor wrap (a billion seconds is past any cooldown).
    const double elapsed =
        static_cast<double>(Mod_方法::Fun_获取时间戳(true)) - static_cast<double>(广告信息.时间戳);
    // The bound also keeps the later subtraction within int: a stamp far in the future gives
    // -1000000000, and 300 minus that is 1000000300.
    广告信息.已过时间 = static_cast<int>(std::clamp(elapsed, -1.0e9, 1.0e9));
    return 广告信息.已过时间 >= 冷却时间;
}

void Mod_广告冷却::Fun_冷却动画() {
    // Refused clicks come here too, so without this guard repeated clicks would stack tweens on
    // one image.
    if (是否在动画) return;
    是否在动画 = true;
    const int remaining = 冷却时间 - 广告信息.已过时间;
    // The fill is the share of the cooldown still left: with 冷却时间 300 and 已过时间 75, 225 s remain
    // and the ring starts at 0.75.
    float fill = (1.0f / static_cast<float>(冷却时间)) * static_cast<float>(remaining);
    if (!(fill > 0)) fill = 0.1f;
    engine::ui::Image* img = Image_冷却.get();
    std::weak_ptr<Mod_广告冷却*> weak = self_;
    // Zeroing the stamp makes the next readiness check pass without consulting the clock, and
    // clearing the flag lets a later outcome animate again.
    auto done = [weak] {
        auto s = weak.lock();
        if (!s) return;
        Mod_广告冷却* self = *s;
        self->广告信息.时间戳 = 0;
        self->是否在动画 = false;
        engine::Log("冷却完成");
    };
    const double seconds = remaining > 1 ? remaining : 1;
    if (!img) {
        // No fill to show: the cooldown still ends on time.
        Twe = engine::tweens::To(
                  {}, [] { return 0.f; }, [](float) {}, 0.f, seconds)
                  .OnComplete(done);
        return;
    }
    img->fillAmount = fill;
    engine::Handle<engine::ui::Image> target = Image_冷却;
    Twe = engine::tweens::To(
              engine::OwnerWhileAlive(*img), [target] { return target ? target->fillAmount : 0.f; },
              [target](float v) {
                  if (auto* i = target.get()) i->fillAmount = v;
              },
              0.f, seconds)
              .OnComplete(done);
}

void Mod_广告冷却::Fun_关闭Twe() {
    if (auto* img = Image_冷却.get()) img->fillAmount = 0;
    Twe.Kill(false);
}

// Looks the caption up afresh on each call and returns null when the button is gone or has no
// "Text" child, so callers must check.
engine::ui::Text* Mod_广告冷却::ButtonText() const {
    engine::ui::Button* b = btn.get();
    GameObject* t = b ? b->gameObject().Find("Text") : nullptr;
    return t ? t->GetComponent<engine::ui::Text>() : nullptr;
}

bool Mod_广告冷却::Fun_播放广告(std::function<void()> 奖励, std::function<void()> 失败) {
    SaveAllData();
    if (!Fun_冷却是否到达时间()) {
        Mod_信息框::GetInstance().Fun_信息框_普通("当前广告冷却中，请骚等片刻！", true, false);
        Fun_冷却动画();
        return false;
    }
    std::weak_ptr<Mod_广告冷却*> weak = self_;
    auto 请求 = std::make_shared<Zdy_广告请求>();
    请求->失败 = [weak, 失败 = std::move(失败)] {
        if (auto p = weak.lock()) (*p)->Fun_失败结果(失败);
    };
    请求->成功 = [weak, 奖励 = std::move(奖励)] {
        if (auto p = weak.lock()) (*p)->Fun_成功结果(奖励);
    };
    请求->一定执行 = [weak] {
        if (auto p = weak.lock()) (*p)->Fun_恢复();
    };
    // Where no advert plays (desktop, browser) the reward is granted at once: the phone's
    // warnings about a crashing advert and a locked window would describe nothing that happens.
    if (!engine::IsAndroid()) {
        Fun_确认观看(weak, false, std::move(请求));
        return true;
    }
    Mod_确定框::GetInstance().Fun_确定框_普通(
        "最近广告有点问题，看广告有百分之10的几率闪退卡死【实际没有这么高】，我暂时还不知道怎么优化……如果卡死"
        "闪退真的是抱"
        "歉了……点击确定观看，取消不管看",
        [weak, 请求 = std::shared_ptr<const Zdy_广告请求>(std::move(请求))] {
            Fun_确认观看(weak, true, 请求);
        },
        true);
    return true;
}

void Mod_广告冷却::Fun_确认观看(const std::weak_ptr<Mod_广告冷却*>& weak, bool 提示重试,
                                std::shared_ptr<const Zdy_广告请求> 请求) {
    auto s = weak.lock();
    if (!s) return;
    Mod_广告冷却* self = *s;
    engine::ui::Text* text = self->ButtonText();
    self->原文字_ = text ? text->text() : "";
    if (text) text->SetText("广告加载中");
    if (auto* b = self->btn.get()) b->interactable = false;
    Date_全局数据::GetInstance().Fun_按钮激活失活(false);
    GameObject* ad = GameObject::FindIncludingInactive("广告");
    auto* driver = ad ? ad->GetComponent<Mod_激励广告>() : nullptr;
    if (driver) {
        driver->Fun_加载视频Ex(
            text ? engine::Handle<engine::ui::Text>(text) : engine::Handle<engine::ui::Text>(),
            std::move(请求));
    } else {
        engine::Log("没有找到广告对象");
        请求->一定执行();
        请求->失败();
    }
    if (提示重试)
        Mod_确定框::GetInstance().Fun_确定框_普通(
            "失败会重试5次，每次间隔3秒，期间窗口锁死，动不了是正常状态", [] {}, true);
}

void Mod_广告冷却::Fun_成功结果(const std::function<void()>& 奖励) {
    if (奖励) 奖励();
    冷却时间 = 300;
    广告信息.已过时间 = 0;
    广告信息.时间戳 = Mod_方法::Fun_获取时间戳(true);
    广告信息.当前观看次数 += 1;
    Fun_冷却动画();
}

void Mod_广告冷却::Fun_失败结果(const std::function<void()>& 失败) {
    if (失败) 失败();
    冷却时间 = 30;
    广告信息.已过时间 = 0;
    广告信息.时间戳 = Mod_方法::Fun_获取时间戳(true);
    Fun_冷却动画();
    Mod_信息框::GetInstance().Fun_信息框_普通(
        "抱歉，广告加载失败，等一会在试如果还不可以那就重启游戏【请不要一直点击广告哦！感谢！！】，如果还不行"
        "就过几个小时后"
        "在试，给您带来的不便请您理解，如果实在需要，可以联系作者要一个补偿码。",
        true, false);
}

void Mod_广告冷却::Fun_恢复() {
    if (engine::ui::Text* text = ButtonText()) text->SetText(原文字_);
    if (auto* b = btn.get()) b->interactable = true;
    Date_全局数据::GetInstance().Fun_按钮激活失活(true);
}
