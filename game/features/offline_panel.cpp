// The offline-earnings window.
#include "game/features/offline_panel.hpp"

#include <algorithm>

#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/ui/widgets.hpp"
#include "game/features/facility_panel.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/scene_paths.hpp"
#include "game/state/ad_data.hpp"
#include "game/state/global_data.hpp"
#include "game/state/managers.hpp"
#include "game/state/statistics.hpp"
#include "game/state/warehouse.hpp"
#include "game/ui/popups.hpp"

using engine::GameObject;
using engine::ui::Text;

namespace {
const char* kShortTime = "抱歉，离线时间低于300秒是没有挂机资源的。";
const char* kRedDot = scene_path::离线红点;

// Stands in for the window while it is hidden with amounts pending: the close box promises that
// quitting the game claims them, and the hidden window hears neither pause nor quit.
class 离线资源_待领取 : public engine::Behaviour {
  public:
    // A handle rather than a pointer: once the window is destroyed it reads as null and Claim does
    // nothing.
    engine::Handle<离线资源> window;
    void OnApplicationPause(bool paused) override {
        if (paused) Claim();
    }
    void OnApplicationQuit() override { Claim(); }

  private:
    void Claim() {
        离线资源* w = window.get();
        // A claim sets the counted time to zero, so a pause followed by a quit pays only once.
        if (w && w->只计算的离线时间 > 0) w->Fun_领取并保存();
    }
};
}  // namespace

std::string Fun_离线时长文本(std::int64_t 秒) {
    if (秒 <= 0) return {};
    // The remainder after whole hours gives the minutes: 3725 seconds is 3725 / 3600 = 1 hour, 125
    // / 60 = 2 minutes and 3725 % 60 = 5 seconds.
    return TextFormat("（{0}小时{1}分{2}秒）", 秒 / 3600, 秒 % 3600 / 60, 秒 % 60);
}

LNumber 离线资源::Fun_升级价格(int b, int k) {
    // b is widened first so that the products are computed in 64 bits. b / 2 is an integer
    // division: b = 5 and k = 3000 give 5 × (2 + 1) × 3000 = 45000.
    const std::int64_t cost = static_cast<std::int64_t>(b) * (b / 2 + 1) * k;
    return LNumber(static_cast<double>(cost));
}

void 离线资源::Start() {
    广告key = "离线资源提取";
    广告数据 = &Date_广告数据::GetInstance().Fun_获取广告信息(广告key);
    // Written into the ad record before the cooldown object is built on that same record.
    广告数据->最大观看次数 = 每天最多提取次数;
    广告_离线资源 =
        std::make_unique<Mod_广告冷却>(Fun_Get控件<engine::ui::Button>("Button_翻倍领取"), *广告数据);
    // The upgrade window may be inactive at this point, hence the search that includes inactive
    // objects. If it is not found the handle stays empty and the upgrade buttons do nothing.
    if (GameObject* w = GameObject::FindIncludingInactive(scene_path::一键升级窗口))
        一键升级窗口 = engine::Handle<Mod_一键升级>(w->GetComponent<Mod_一键升级>());
    离线数据 = &Date_离线管理::GetInstance().离线数据;
    // Must precede the call below, which returns at once while the flag is unset.
    started_ = true;
    Fun_显示离线时间();
}

void 离线资源::Fun_显示离线时间() {
    if (!started_) return;
    // Counted by the offline state (capped at twelve hours, nothing under five minutes) and kept
    // in its record until it is claimed.
    只计算的离线时间 = 离线数据->待领取时间;
    Fun_计算离线资源();
    Fun_UI更新();
}

// Copies the pending amounts out of the offline record. The keys are passed to the warehouse as
// resource names when claimed, so they must match its names.
void 离线资源::Fun_计算离线资源() {
    Dict_离线资源.clear();
    Dict_离线资源["能源"] = 离线数据->待领取能源;
    Dict_离线资源["粮食"] = 离线数据->待领取粮食;
    Dict_离线资源["仿生人"] = 离线数据->待领取仿生人;
}

void 离线资源::Fun_UI更新() {
    if (!离线数据) return;
    auto set = [this](const char* name, const std::string& text) {
        if (auto* t = Fun_Get控件<Text>(name)) t->SetText(text);
    };
    auto level = [](int lv, int max) { return lv < max ? TextFormat("Lv{0}", lv) : std::string("Lv：Max"); };
    const Zdy_离线管理& d = *离线数据;
    set("Text_离线时间", TextFormat("离线时间：{0}", 只计算的离线时间) + Fun_离线时长文本(只计算的离线时间));
    set("Text_能源离线效率",
        TextFormat("能源离线效率：{0}/1s【离线获得：{1}】", d.能源效率, Dict_离线资源["能源"]));
    set("Text_粮食离线效率",
        TextFormat("粮食离线效率：{0}/2s【离线获得：{1}】", d.粮食效率, Dict_离线资源["粮食"]));
    set("Text_人口离线效率",
        TextFormat("仿生人离线效率：{0}/4s【离线获得：{1}】", d.人口效率, Dict_离线资源["仿生人"]));
    set("Text_能源等级", level(d.能源等级, d.能源最大等级));
    set("Text_粮食等级", level(d.粮食等级, d.粮食最大等级));
    set("Text_人口等级", level(d.人口等级, d.人口最大等级));
}

// Pays what the window's copy holds, then empties that copy, closes the claim in the manager and
// redraws. It does not check for a pending time itself; the two claim buttons do that before
// calling it.
void 离线资源::Fun_领取资源(bool 是否翻倍) {
    const double m = 是否翻倍 ? 2 : 1;
    // Remembers what was paid, because the amounts are set to zero before the message is written.
    tsl::ordered_map<std::string, LNumber> credited;
    auto& 统计 = Date_统计数据::GetInstance();
    // The time away is counted once, also for a doubled claim; only the amounts are multiplied.
    统计.统计数据.离线时间 += 只计算的离线时间 > 0 ? 只计算的离线时间 : 0;
    for (const auto& [name, amount] : Dict_离线资源) {
        LNumber gain = amount * m;
        Date_仓库数据::GetInstance().Fun_资源增加(name, gain);
        credited[name] = gain;
        for (int k = 0; k < 3; ++k)
            if (name == k统计资源[k]) {
                统计.Fun_记生产(k, gain);
                // Read after the credit above, so the recorded stock includes this gain.
                统计.Fun_记库存(k, Date_仓库数据::GetInstance().Fun_获取资源数量(name));
            }
    }
    // Without this a second press, or a pause after the claim, would pay the same amounts again.
    for (const char* name : {"能源", "粮食", "仿生人"}) Dict_离线资源[name] = LNumber(0);
    只计算的离线时间 = 0;
    Date_离线管理::GetInstance().Fun_领取完成();
    Fun_UI更新();
    // A success that asks nothing closes itself.
    Mod_信息框::GetInstance().Fun_信息框_自动销毁(
        TextFormat("领取成功，获得能源{0}、粮食{1}、仿生人{2}", credited["能源"], credited["粮食"],
                   credited["仿生人"]),
        5);
    if (GameObject* dot = GameObject::FindIncludingInactive(kRedDot)) dot->SetActive(false);
}

// One routine for all three efficiencies: the member pointers select the level and its cap, k
// scales the price, and recompute refreshes the matching efficiency. It buys nothing itself but
// installs callbacks in the shared window, which run when a button there is pressed.
void 离线资源::Upgrade(int Zdy_离线管理::*level, int Zdy_离线管理::*maxLevel, int k,
                       void (Date_离线管理::*recompute)()) {
    Mod_一键升级* window = 一键升级窗口.get();
    if (!window) return;
    // Shared by the two callbacks below: the purchase writes what it spent and the follow-up shows
    // it. It outlives this call because both closures own it.
    auto total = std::make_shared<LNumber>(0);
    engine::Handle<离线资源> self(this);
    window->gameObject().SetActive(true);
    window->Fun_初始化(
        [self, total, level, maxLevel, k, recompute](int n) {
            *total = LNumber(0);
            auto* p = self.get();
            if (!p || n <= 0) return;
            Zdy_离线管理& d = *p->离线数据;
            // Each level is checked, priced and paid on its own, so a stop keeps the levels
            // already bought. A request for 5 at level 8 with a cap of 10 buys levels 9 and 10,
            // then shows the cap message.
            for (int i = 0; i < n; ++i) {
                if (d.*level >= d.*maxLevel) {
                    Mod_信息框::GetInstance().Fun_信息框_普通(Date_全局数据::等级上限提示_不能升级, true,
                                                              false);
                    return;
                }
                // The price belongs to the level being reached: going from 4 to 5 uses b = 5.
                const int b = d.*level + 1;
                LNumber cost = Fun_升级价格(b, k);
                if (!Date_仓库数据::GetInstance().Fun_是否拥有这么多资源("能源", cost, true)) {
                    Date_全局数据::Fun_资源不足提示("能源", cost);
                    return;
                }
                *total += cost;
                // Raised only after the charge has succeeded, and before recompute so that it
                // works with the new level.
                d.*level = b;
                (Date_离线管理::GetInstance().*recompute)();
            }
        },
        [self, total](GameObject* text) {
            // Zero means that no level was bought; the reason has been shown already, so no
            // success text follows.
            if (static_cast<double>(*total) > 0)
                Mod_飘字::GetInstance().飘字_普通(TextFormat("升级成功 {0}-{1}", "能源", *total), text, false,
                                                  "E53C3C", 0, 24, false);
            if (auto* p = self.get()) p->Fun_UI更新();
        });
    // Must come after Fun_初始化, which clears the price table. The table prices the n-th next level
    // exactly as the purchase loop does, so the buttons show what will be charged.
    window->Fun_设置价格([self, level, maxLevel, k](int n) -> std::optional<LNumber> {
        auto* p = self.get();
        if (!p) return std::nullopt;
        const Zdy_离线管理& d = *p->离线数据;
        // Widened before adding so that a large n cannot overflow. At level 8 with a cap of 10, n
        // = 2 still has a price and n = 3 has none.
        if (static_cast<long long>(d.*level) + n > d.*maxLevel) return std::nullopt;
        return Fun_升级价格(d.*level + n, k);
    });
}

void 离线资源::Fun_能源效率升级() {
    Upgrade(&Zdy_离线管理::能源等级, &Zdy_离线管理::能源最大等级, 3000, &Date_离线管理::Fun_获取能源效率);
}
void 离线资源::Fun_粮食效率升级() {
    Upgrade(&Zdy_离线管理::粮食等级, &Zdy_离线管理::粮食最大等级, 5000, &Date_离线管理::Fun_获取粮食效率);
}
void 离线资源::Fun_人口效率升级() {
    Upgrade(&Zdy_离线管理::人口等级, &Zdy_离线管理::人口最大等级, 6666, &Date_离线管理::Fun_获取人口效率);
}

void 离线资源::OnClick(const std::string& btnName) {
    Mod_ui基类::OnClick(btnName);
    if (btnName == "Button_能源离线效率升级") {
        Fun_能源效率升级();
    } else if (btnName == "Button_粮食离线效率升级") {
        Fun_粮食效率升级();
    } else if (btnName == "Button_人口离线效率升级") {
        Fun_人口效率升级();
    } else if (btnName == "Button_正常领取") {
        if (只计算的离线时间 > 0)
            Fun_领取资源(false);
        else
            Mod_信息框::GetInstance().Fun_信息框_普通(kShortTime, true, false);
    } else if (btnName == "Button_翻倍领取") {
        if (只计算的离线时间 > 0) {
            // The video ends later, when the window may be gone; the handle lets the callback
            // notice that.
            engine::Handle<离线资源> self(this);
            if (广告_离线资源)
                广告_离线资源->Fun_播放广告([self] {
                    if (auto* p = self.get()) p->Fun_领取资源(true);
                });
        } else {
            Mod_信息框::GetInstance().Fun_信息框_普通(kShortTime, true, false);
        }
    } else if (btnName == "Button_关闭1") {
        // Hidden by deactivation: the window stays in the scene and keeps what is pending.
        if (只计算的离线时间 <= 0) {
            Fun_隐藏();
        } else {
            engine::Handle<离线资源> self(this);
            Mod_确定框::GetInstance().Fun_确定框_普通(
                "检测到当前的离线资源没有领取，当你关闭游戏的时候会自动领取上一次的离线资源！！！",
                [self] {
                    if (auto* p = self.get()) p->Fun_隐藏();
                },
                true);
        }
    }
}

void 离线资源::Fun_隐藏() {
    if (只计算的离线时间 > 0 && !待领取_) {
        GameObject* standIn = GameObject::Create("离线资源_待领取");
        standIn->AddComponent<离线资源_待领取>()->window = engine::Handle<离线资源>(this);
        待领取_ = standIn->handle();
    }
    gameObject().SetActive(false);
}

void 离线资源::OnEnable() {
    if (GameObject* standIn = 待领取_.get()) engine::Destroy(standIn);
    待领取_ = {};
}

// Main saves everything on the same notification, and it may hear it first: the claim is saved
// again here, or the amounts would be lost when the app quits or is killed in the background.
void 离线资源::Fun_领取并保存() {
    Fun_领取资源(false);
    SaveAllData();
}

void 离线资源::OnApplicationPause(bool paused) {
    // Before Start the amounts have not been read and 离线数据 is still null, so there is nothing to
    // claim yet.
    if (paused && started_) Fun_领取并保存();
}

void 离线资源::OnApplicationQuit() {
    if (started_) Fun_领取并保存();
}

void RegisterOfflineComponents() {
    engine::RegisterComponentType<离线资源>("离线资源");
}
