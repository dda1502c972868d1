// The rewarded-video driver: preloads, retries a missing video, shows it and reports the outcome.
#include "game/ads/rewarded_ad.hpp"

#include <exception>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.hpp"
#include "engine/platform/app_info.hpp"
#include "engine/platform/log.hpp"
#include "engine/time/routine.hpp"
#include "engine/time/timers.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/mod_coroutine.hpp"
#include "game/ui/popups.hpp"

namespace {
engine::Routine WaitOneFrame() {
    co_await engine::NextFrame();
}
}  // namespace

// Which outcome to run is passed as a pointer to member, so all outcomes share the same checks:
// with no request yet, or an empty function in the slot, nothing runs.
void Mod_激励广告::Run(std::function<void()> Zdy_广告请求::*slot) const {
    // The slot may start a new request, which replaces 请求_: this one is kept while it runs.
    if (std::shared_ptr<const Zdy_广告请求> 请求 = 请求_)
        if (const auto& f = (*请求).*slot) f();
}

void Mod_激励广告::Load(const nlohmann::ordered_json& props) {
    engine::Behaviour::Load(props);
    // A missing or non-string property keeps the current slot id. The field is static, so a value
    // read here applies to every instance.
    if (auto it = props.find("广告位ID"); it != props.end() && it->is_string())
        广告位ID = it->get<std::string>();
}

void Mod_激励广告::Awake() {
    Fun_加载三次广告();
}

void Mod_激励广告::Fun_加载三次广告() {
    if (engine::IsAndroid()) {
        Fun_加载视频();
        if (!rewardVideoAdLoadSuccess) Fun_加载视频();
        if (!rewardVideoAdLoadSuccess) Fun_加载视频();
    }
    Mod_协程::GetInstance().StartCoroutine(WaitOneFrame());
}

void Mod_激励广告::Fun_加载视频() {
    if (rewardVideoAdLoadSuccess) return;
    Fun_缓存视频(广告位ID, false);
}

void Mod_激励广告::Fun_缓存视频(const std::string& unitID, bool getExpress) {
    RewardVideoSdk* sdk = RewardSdk();
    // Without an SDK no listener is ever called, so the flag keeps its value.
    if (!sdk) return;
    RewardSlotRequest request;
    request.slotId = unitID;
    request.express = getExpress;
    RewardLoadListener listener;
    listener.onError = [](int code, const std::string& message) {
        engine::Log("调试输出...奖励视频广告加载错误-- code : " + std::to_string(code) +
                    "--message : " + message);
    };
    listener.onLoaded = [] { engine::Log("调试输出...奖励视频广告加载"); };
    // Only this callback sets the flag; onLoaded merely logs. The flag is static, so the callback
    // needs no handle to the driver.
    listener.onCached = [] {
        engine::Log("调试输出...缓存奖励视频");
        rewardVideoAdLoadSuccess = true;
    };
    sdk->LoadAndCache(request, std::move(listener));
}

void Mod_激励广告::Fun_加载视频Ex(engine::Handle<engine::ui::Text> txt,
                                  std::shared_ptr<const Zdy_广告请求> 请求) {
    请求_ = std::move(请求);
    try {
        if (engine::IsAndroid()) {
            Fun_加载视频();
            if (rewardVideoAdLoadSuccess) {
                // Runs before the show. A reward refused later reaches Fun_失败, which runs 一定执行
                // again, so that action must tolerate a second call.
                Run(&Zdy_广告请求::一定执行);
                Fun_播放视频();
                rewardVideoAdLoadSuccess = false;
            } else if (失败次数 < 5) {
                // Starting from 0 with no video ever cached, the calls at 0, 3, 6, 9 and 12
                // seconds raise the count to 1 through 5 and each schedule a retry; the call at 15
                // seconds finds 5 and fails.
                失败次数 += 1;
                if (auto* t = txt.get()) t->SetText(TextFormat("失败，重试{0}……", 失败次数));
                engine::Handle<Mod_激励广告> self(this);
                // The retry carries its own request, because 请求_ may hold another one by the time
                // the delay ends. The handles are checked again then, since the driver or the text
                // may be gone.
                engine::timers::Delay(engine::OwnerWhileAlive(*this), 3.0, [self, txt, 请求 = 请求_] {
                    if (auto* s = self.get()) s->Fun_加载视频Ex(txt, 请求);
                });
            } else {
                Fun_失败();
            }
        } else {
            // No video plays off Android: the reward is granted within this same call.
            rewardVideoAdLoadSuccess = false;
            Run(&Zdy_广告请求::一定执行);
            Fun_成功();
        }
    } catch (const std::exception& e) {
        // Catches what a slot throws during this call, such as a desktop reward; SDK callbacks run
        // on a later frame, outside this try.
        engine::Log(std::string("广告出错: ") + e.what());
        Fun_失败();
        Mod_信息框::GetInstance().Fun_信息框_普通("错误码：987", true, false);
    }
}

void Mod_激励广告::Fun_播放视频() {
    RewardVideoSdk* sdk = RewardSdk();
    if (!sdk) return;
    // The verdict arrives on a later frame, so the driver is reached through a handle and the
    // outcome is dropped if it no longer exists.
    engine::Handle<Mod_激励广告> self(this);
    RewardShowListener listener;
    listener.onRewardVerify = [self](bool v) {
        engine::Log(v ? "调试输出...verify:True" : "调试输出...verify:False");
        if (auto* s = self.get()) {
            if (v)
                s->Fun_成功();
            else
                s->Fun_失败();
        }
    };
    listener.onClosed = [] { rewardVideoAdLoadSuccess = false; };
    listener.onShown = [] {
        engine::Log("调试输出...奖励广告视频展示");
        if (RewardVideoSdk* s = RewardSdk()) engine::Log(s->ShownInfo());
    };
    listener.onSkipped = [] { engine::Log("调试输出...奖励广告跳过 for Android"); };
    listener.onWaterfallFail = [](const std::string& text) {
        engine::Log("调试输出...填写失败消息信息:" + text);
    };
    listener.onShowFailed = [](int code, const std::string& message) {
        engine::Log("调试输出...广告展示失败 错误码:" + std::to_string(code) + ", errMsg:" + message);
    };
    sdk->Show(std::move(listener));
    rewardVideoAdLoadSuccess = false;
}

void Mod_激励广告::Fun_成功() {
    Run(&Zdy_广告请求::成功);
    // Cleared before preloading, because Fun_加载视频 returns at once while the flag is true.
    rewardVideoAdLoadSuccess = false;
    失败次数 = 0;
    Fun_加载三次广告();
}

void Mod_激励广告::Fun_失败() {
    // 一定执行 goes before 失败, matching the order on the success path, so the failure action can rely
    // on it having run.
    Run(&Zdy_广告请求::一定执行);
    Run(&Zdy_广告请求::失败);
    rewardVideoAdLoadSuccess = false;
    失败次数 = 0;
    Fun_加载三次广告();
}
