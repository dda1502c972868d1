// The plunder window, its acceleration panel and the transfer space.
#include "game/features/plunder_panel.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/events/event_bus.hpp"
#include "engine/platform/log.hpp"
#include "engine/time/timers.hpp"
#include "engine/ui/widgets.hpp"
#include "game/features/facility_panel.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/mod_method.hpp"
#include "game/services/scene_paths.hpp"
#include "game/state/global_data.hpp"
#include "game/state/int32_math.hpp"
#include "game/state/state_events.hpp"
#include "game/state/warehouse.hpp"
#include "game/ui/mod_resource_loader.hpp"
#include "game/ui/panel_text.hpp"

using engine::GameObject;
using engine::ui::Text;

namespace {
const char* kUpgradeWindow = scene_path::一键升级窗口;
const char* kHomeRedDot = scene_path::掠夺红点;
// The paths from here to kRowParent are looked up from the window's own object; the two above are
// searched in the whole scene, inactive objects included.
const char* kAccelerationPanel = "悬浮窗口模板/内容/掠夺加速";
const char* kTransferPanel = "悬浮窗口模板/内容/中转空间";
const char* kRowParent = "悬浮窗口模板/内容/Scroll View/Viewport/Content";
const char* kRowTemplate = "UI/星际掠夺/内容模板";

// Returned by reference: the rules and the three windows work on this one record, so a change made
// by one shows in the others at their next refresh.
Zdy_掠夺数据& Live() {
    return Date_掠夺数据::GetInstance().掠夺数据;
}
Date_仓库数据& Warehouse() {
    return Date_仓库数据::GetInstance();
}
void Info(const std::string& text) {
    Mod_信息框::GetInstance().Fun_信息框_普通(text, true, false);
}
// A success or a reminder that asks nothing: a box that closes itself.
void Notice(const std::string& text, int seconds = 4) {
    Mod_信息框::GetInstance().Fun_信息框_自动销毁(text, seconds);
}
// Accepts null so that the result of a Find can be passed in directly; a missing object is
// skipped.
void SetActive(GameObject* o, bool on) {
    if (o) o->SetActive(on);
}
}  // namespace

// ---- rules ------------------------------------------------------------------------------------
int Fun_掠夺升级价格(int L) {
    const std::int32_t next = Add32(L, 1);
    return Mul32(next, Add32(next / 2, 1), 6666);
}

// Buys up to k levels one by one and returns the energy really spent, which is zero when the first
// level already fails. Levels bought before a stop remain. It works on the shared record and needs
// no open window.
LNumber Fun_掠夺升级(int k) {
    Zdy_掠夺数据& d = Live();
    LNumber total(0);
    for (int i = 0; i < k; ++i) {
        if (d.资源获取等级 >= d.资源获取最大等级) {
            Info(Date_全局数据::等级上限提示_不能升级);
            break;
        }
        const LNumber cost(Fun_掠夺升级价格(d.资源获取等级));
        // The final true makes the call take the energy as well as check it, so the level may be
        // raised only after it succeeds.
        if (!Warehouse().Fun_是否拥有这么多资源("能源", cost, true)) {
            Date_全局数据::Fun_资源不足提示("能源", cost);
            break;
        }
        d.资源获取等级 += 1;
        total += cost;
        Date_掠夺数据::GetInstance().Fun_获得每次掠夺资源(0);
    }
    return total;
}

void Fun_掠夺提取() {
    auto& 掠夺 = Date_掠夺数据::GetInstance();
    // Removals are collected and made after the loop, since changing the map while iterating over
    // it could invalidate the iteration.
    std::vector<std::pair<std::string, LNumber>> taken;
    for (const auto& [name, amount] : 掠夺.掠夺数据.Dict_中转空间) {
        // Small amounts stay in the transfer space and can be extracted once they have grown to
        // 10.
        if (static_cast<double>(amount) < 10) continue;
        // The warehouse receives 80 percent as a whole number while the full amount leaves the
        // transfer space: of 50, 40 arrive and 50 are removed.
        Warehouse().Fun_资源增加(name, LNumber::Fun_返回整数(amount * 0.8));
        taken.emplace_back(name, amount);
    }
    for (const auto& [name, amount] : taken) 掠夺.Fun_减少资源到中转中心(name, amount);
}

void Fun_掠夺加速奖励() {
    Zdy_掠夺数据& d = Live();
    d.加速剩余时间 = 10800;
    // Derived from 临时记录时间2 and not from the current cycle length, so granting the speed-up again
    // does not halve the length further.
    d.多少秒获得资源 = d.临时记录时间2 / 2;
    // With 30 left of a cycle of 40, both are halved to 15 of 20. At zero no countdown is running
    // and the pair is left alone.
    if (d.临时记录时间 != 0) {
        d.临时记录时间 /= 2;
        d.本轮时长 /= 2;  // the running cycle is halved as a whole: the bar keeps its fill
    }
    Notice(
        "恭喜您开通成功，注意了，当前开通的只是当前页面的加速，其他页面的并没有开通，如果你关闭游戏是不会扣取"
        "加速时间的。",
        6);
    // Sent last, so that listeners read the record with the speed-up already in it.
    engine::Events().Send(Event_资源加成刷新{});
}

// ---- plunder window ---------------------------------------------------------------------------
void 星际掠夺::Start() {
    掠夺数据 = &Live();
    if (GameObject* w = GameObject::FindIncludingInactive(kUpgradeWindow))
        一键升级窗口 = engine::Handle<Mod_一键升级>(w->GetComponent<Mod_一键升级>());
    Fun_UI刷新();
    Fun_每秒更新();
}

void 星际掠夺::OnEnable() {
    // The pointer doubles as the started flag. A show before Start is ignored; otherwise it and
    // Start would each begin a timer for the same show.
    if (!掠夺数据) return;
    Fun_UI刷新();
    Fun_每秒更新();
}

void 星际掠夺::Fun_UI刷新() {
    if (!掠夺数据) return;
    const Zdy_掠夺数据& d = *掠夺数据;
    SetText(*this, "Text_可掠夺资源", TextFormat("每次掠夺价值：{0}+能源的资源", d.每次掠夺资源));
    SetText(*this, "Text_掠夺消耗资源",
            TextFormat("每次掠夺都会消耗【{0}】能源，【{1}】粮食", d.每次掠夺消耗的能源数量,
                       d.每次掠夺消耗的粮食数量));
    SetText(*this, "Text_升级等级",
            d.资源获取等级 < d.资源获取最大等级 ? TextFormat("Lv{0}", d.资源获取等级)
                                                : TextFormat("Lv{0}", "Max"));
    // These three also run on their own, the first two every second, so texts that change only
    // with an upgrade are kept out of them.
    Fun_反馈更新();
    Fun_是否缺少资源();
    Fun_是否在掠夺();
}

void 星际掠夺::Fun_反馈更新() {
    if (!掠夺数据) return;
    const Zdy_掠夺数据& d = *掠夺数据;
    auto* slider = Fun_Get控件<engine::ui::Slider>("Slider_掠夺进度条");
    if (slider) {
        // The bar spans the cycle being counted down, not the regular cycle length: the first
        // cycle of a new game runs over 40 s against 20 for the later ones, and against 20 the
        // bar would sit full, unmoving, for its first 20 seconds.
        slider->maxValue = static_cast<float>(std::max({d.本轮时长, d.临时记录时间, 1}));
        // The remaining time is part of the maximum above, so it never exceeds the bar, and the 1
        // there keeps the range above zero. Setting it without notification keeps the refresh from
        // acting like a drag by the player.
        slider->SetValueWithoutNotify(static_cast<float>(d.临时记录时间));
    }
    SetText(*this, "Text_掠夺进度", TextFormat("A-行星【{0}】", Mod_方法::Fun_转换时间(d.临时记录时间)));
    // Only announces the end of a cycle; no resources are moved here. Without a slider the text
    // floats from the window itself.
    if (d.临时记录时间 <= 0)
        Mod_飘字::GetInstance().飘字_普通("掠夺成功，资源已存放到中转空间",
                                          slider ? &slider->gameObject() : &gameObject(), false, "E5942A", 0,
                                          24, false);
}

void 星际掠夺::Fun_是否缺少资源() {
    if (!掠夺数据) return;
    engine::Log(TextFormat("是否缺少资源{0}", 掠夺数据->是否缺少资源));
    if (auto* image = Fun_Get控件<engine::ui::Image>("Image_缺少资源"))
        image->gameObject().SetActive(掠夺数据->是否缺少资源);
}

// Draws the running or stopped state. The two red dots are opposites: the home one is lit while
// plundering runs, the one on the button while it is stopped.
void 星际掠夺::Fun_是否在掠夺() {
    if (!掠夺数据) return;
    GameObject* buttonDot = nullptr;
    if (auto* b = Fun_Get控件<engine::ui::Button>("Button_开始掠夺"))
        buttonDot = b->gameObject().Find("Image_红点");
    if (掠夺数据->是否在掠夺) {
        SetText(*this, "Text_开始掠夺", "停止掠夺");
        SetActive(GameObject::FindIncludingInactive(kHomeRedDot), true);
        SetActive(buttonDot, false);
    } else {
        // This writes to the shared record, not just to the screen: a stopped plunder is not short
        // of anything. The flag must be cleared before the redraw at the end of this branch, or
        // the old shortage mark would stay.
        掠夺数据->是否缺少资源 = false;
        SetText(*this, "Text_开始掠夺", "开始掠夺");
        SetActive(GameObject::FindIncludingInactive(kHomeRedDot), false);
        SetActive(buttonDot, true);
        Fun_是否缺少资源();
    }
}

void 星际掠夺::Fun_每秒更新() {
    // The timer belongs to the object only while it is active, which is why OnEnable starts a new
    // one on each later show.
    engine::timers::RepeatForever(engine::OwnerWhileActive(gameObject()), 1.0,
                                  [self = engine::Handle<星际掠夺>(this)] {
                                      if (auto* s = self.get()) {
                                          s->Fun_反馈更新();
                                          s->Fun_是否缺少资源();
                                      }
                                  });
}

void 星际掠夺::Fun_开始掠夺() {
    if (!掠夺数据) return;
    Zdy_掠夺数据& d = *掠夺数据;
    // Only starting has a condition; stopping is possible with an empty stock.
    if (!d.是否在掠夺) {
        // Starting requires the stock for three rounds: at 100 energy per round, 300 must be
        // there. The false in the checks below means that nothing is taken yet.
        const LNumber energy(Mul32(3, d.每次掠夺消耗的能源数量));
        const LNumber food(Mul32(3, d.每次掠夺消耗的粮食数量));
        if (!Warehouse().Fun_是否拥有这么多资源("粮食", food, false) ||
            !Warehouse().Fun_是否拥有这么多资源("能源", energy, false)) {
            Mod_确定框::GetInstance().Fun_确定框_普通(
                TextFormat("抱歉，你的能源和资源太少了，不能掠夺，最少都需要 能源{0}  粮食{1}", energy, food),
                [] {}, true);
            return;
        }
    }
    Notice("每次掠夺会产生消耗，如果资源缺少那么他会自动停止");
    // Flipped before the redraw, which reads the new state.
    d.是否在掠夺 = !d.是否在掠夺;
    Fun_是否在掠夺();
}

void 星际掠夺::Fun_升级() {
    Mod_一键升级* window = 一键升级窗口.get();
    if (!window) return;
    auto total = std::make_shared<LNumber>(0);
    window->gameObject().SetActive(true);
    // The purchase does not depend on this window, so it works even if the window has been
    // destroyed; only the redraw in the second callback needs it alive. The shared total carries
    // the energy spent from one to the other.
    window->Fun_初始化([total](int k) { *total = Fun_掠夺升级(k); },
                       [total, self = engine::Handle<星际掠夺>(this)](GameObject* text) {
                           if (static_cast<double>(*total) > 0)
                               Mod_飘字::GetInstance().飘字_普通(
                                   TextFormat("升级成功 {0}-{1}", "能源", *total), text, false, "E53C3C", 0,
                                   24, false);
                           if (auto* s = self.get()) s->Fun_UI刷新();
                       });
    // Set after Fun_初始化, which would clear it.
    window->Fun_设置价格([](int k) -> std::optional<LNumber> {
        const Zdy_掠夺数据& d = Live();
        // The price function takes the level before the upgrade, so the k-th next level is priced
        // at level + k - 1. At level 8 with a cap of 10, k = 1 and 2 use 8 and 9, and k = 3 has no
        // price. Widening first avoids an overflow for a large k.
        if (static_cast<long long>(d.资源获取等级) + k - 1 >= d.资源获取最大等级) return std::nullopt;
        return LNumber(Fun_掠夺升级价格(d.资源获取等级 + k - 1));
    });
}

void 星际掠夺::OnClick(const std::string& btnName) {
    Mod_悬浮窗::OnClick(btnName);
    if (btnName == "Button_开始掠夺") {
        Fun_开始掠夺();
    } else if (btnName == "Button_升级") {
        Fun_升级();
    } else if (btnName == "Button_加速掠夺") {
        SetActive(gameObject().Find(kAccelerationPanel), true);
    } else if (btnName == "Button_中转空间") {
        SetActive(gameObject().Find(kTransferPanel), true);
    }
}

// ---- acceleration panel -----------------------------------------------------------------------
void 掠夺加速::Start() {
    广告key = "掠夺加速";
    广告数据 = &Date_广告数据::GetInstance().Fun_获取广告信息(广告key);
    广告数据->最大观看次数 = 每天最多提取次数;
    广告_离线资源 =
        std::make_unique<Mod_广告冷却>(Fun_Get控件<engine::ui::Button>("Button_一键加速"), *广告数据);
    掠夺数据 = &Live();
    // The countdown is drawn on the first show too, so a speed-up still running from the last
    // session is visible at once.
    Fun_倒计时更新();
}

void 掠夺加速::OnEnable() {
    if (掠夺数据) Fun_倒计时更新();
}

void 掠夺加速::OnDisable() {
    // The timer runs only while the panel is active, so the flag must fall with it; if it stayed
    // set, the countdown would stand still after reopening.
    是否已每秒更新 = false;
}

void 掠夺加速::WriteCountdown() {
    if (掠夺数据)
        SetText(*this, "Text_倒计时",
                TextFormat("加速倒计时：{0}", Mod_方法::Fun_转换时间(掠夺数据->加速剩余时间)));
}

// Writes the time at once and makes sure that one timer is running. It is called on every show and
// again after the ad reward, when the panel may still be open; the flag prevents a second timer in
// that case.
void 掠夺加速::Fun_倒计时更新() {
    WriteCountdown();
    if (!是否已每秒更新)
        engine::timers::RepeatForever(engine::OwnerWhileActive(gameObject()), 1.0,
                                      [self = engine::Handle<掠夺加速>(this)] {
                                          if (auto* s = self.get()) s->WriteCountdown();
                                      });
    是否已每秒更新 = true;
}

void 掠夺加速::Fun_一键加速() {
    if (!掠夺数据) return;
    // A second grant during a running speed-up would halve the current cycle again, so it is
    // refused until the time has run out.
    if (掠夺数据->加速剩余时间 != 0) {
        Info("当前已开通，等本次加速时间到期后在开通哦！！");
        return;
    }
    if (广告_离线资源)
        广告_离线资源->Fun_播放广告([self = engine::Handle<掠夺加速>(this)] {
            // The reward acts on the shared record and is granted even if the panel was closed or
            // destroyed during the video; only the countdown display needs the panel.
            Fun_掠夺加速奖励();
            if (auto* s = self.get()) s->Fun_倒计时更新();
        });
}

void 掠夺加速::OnClick(const std::string& btnName) {
    Mod_ui基类::OnClick(btnName);
    if (btnName == "Button_一键加速")
        Fun_一键加速();
    else if (btnName == "Button_关闭1")
        gameObject().SetActive(false);
}

// ---- transfer space ---------------------------------------------------------------------------
void 中转空间::Start() {
    // The rows must exist before the first refresh, and the flag is set only after them. An
    // earlier OnEnable would find no rows and start a second refresh chain.
    Fun_初始化();
    started_ = true;
    Fun_中转空间刷新();
}

void 中转空间::OnEnable() {
    if (started_) Fun_中转空间刷新();
}

void 中转空间::Fun_初始化() {
    GameObject* content = gameObject().Find(kRowParent);
    if (!content) {
        engine::Log(TextFormat("{0} - 没有获取到这个控件", kRowParent));
        return;
    }
    for (const std::string& name : Warehouse().List_所有资源) {
        // Keeps one row per resource name, even if the list repeats a name or this runs again.
        if (Dict_内容模板.find(name) != Dict_内容模板.end()) continue;
        GameObject* row = Mod_资源加载::GetInstance().Fun_同步加载<GameObject>(kRowTemplate);
        if (!row) continue;
        row->SetParent(content);
        row->SetName(name);
        Mod_方法::Fun_UI位置初始化(row);
        Mod_方法::Fun_UI缩放初始化(row);
        // Rows start hidden; WriteRows shows those whose resource has an entry in the transfer
        // space.
        row->SetActive(false);
        Dict_内容模板[name] = row->handle();
    }
}

void 中转空间::WriteRows() {
    bool any = false;
    for (const auto& [name, amount] : Live().Dict_中转空间) {
        auto it = Dict_内容模板.find(name);
        // An entry whose row was never built, for instance because the template failed to load, is
        // skipped and does not count as shown for the hint below.
        if (it == Dict_内容模板.end()) continue;
        GameObject* row = it->second.get();
        if (!row) continue;
        if (GameObject* t = row->Find("Text"))
            if (auto* text = t->GetComponent<Text>()) text->SetText(TextFormat("{0}：{1}", name, amount));
        row->SetActive(true);
        any = true;
    }
    // A hint in place of an empty list, until the first plunder is delivered.
    if (GameObject* hint = gameObject().Find("悬浮窗口模板/内容/提示_空")) hint->SetActive(!any);
}

// Refreshes and then schedules itself again after a second, so each outside call starts a chain of
// its own. Call it once per show, as Start and OnEnable do; use WriteRows for a single redraw.
void 中转空间::Fun_中转空间刷新() {
    WriteRows();
    engine::timers::Delay(engine::OwnerWhileActive(gameObject()), 1.0,
                          [self = engine::Handle<中转空间>(this)] {
                              if (auto* s = self.get()) s->Fun_中转空间刷新();
                          });
}

void 中转空间::Fun_一键提取() {
    Fun_掠夺提取();
    // Redraws at once without starting another refresh chain.
    WriteRows();
    Notice("提取成功，低于10的没有提取，收取百分之二十的磨损费！");
}

void 中转空间::OnClick(const std::string& btnName) {
    Mod_ui基类::OnClick(btnName);
    if (btnName == "Button_一键提取")
        Fun_一键提取();
    else if (btnName == "Button_关闭1")
        gameObject().SetActive(false);
}

void RegisterPlunderComponents() {
    engine::RegisterComponentType<星际掠夺>("星际掠夺");
    engine::RegisterComponentType<掠夺加速>("掠夺加速");
    engine::RegisterComponentType<中转空间>("中转空间");
}
