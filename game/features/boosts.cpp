// Double efficiency and the grinder clicker.
#include "game/features/boosts.hpp"

#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/events/event_bus.hpp"
#include "engine/time/timers.hpp"
#include "engine/ui/widgets.hpp"
#include "game/features/facility_panel.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/mod_method.hpp"
#include "game/state/global_data.hpp"
#include "game/state/state_events.hpp"
#include "game/state/warehouse.hpp"
#include "game/ui/panel_text.hpp"

using engine::GameObject;
using engine::ui::Button;
using engine::ui::Text;

namespace {
Date_资源数据& Resources() {
    return Date_资源数据::GetInstance();
}
}  // namespace

// ---- double efficiency ------------------------------------------------------------------------
void Fun_双倍效率奖励(const std::string& 页面) {
    auto& timers = Resources().Dict_广告数据;
    auto it = timers.find(页面);
    // An unknown page ends here, before a timer or a facility has been touched.
    if (it == timers.end()) return;
    // Assigned, not added: with 600 s left the timer would go to 10800, not 11400. Fun_一键加速
    // refuses a new advert while time remains.
    it.value().加成剩余时间 = 10800;
    // A facility belongs to the page when its resource type equals the page name. The multiplier
    // is set, not multiplied, so a second reward leaves it at 2.
    for (auto f = Resources().Dict_资源数据.begin(); f != Resources().Dict_资源数据.end(); ++f)
        if (f.value().资源类型 == 页面) f.value().广告加成 = 2;
    // Sent last, so that listeners find the timer and all multipliers already changed.
    engine::Events().Send(Event_资源加成刷新{});
}

// Keeps only the name, never the record's address. The suffix differs from the grinder's, so the
// two panels of one page use separate advert records.
void 双倍效率::Fun_初始化(const Zdy_资源广告数据& 数据) {
    名称_ = 数据.名称;
    广告key = TextFormat("{0}_加倍", 数据.名称);
}

// Null also when the tables no longer hold the name. Use the pointer at once and ask again later;
// do not store it.
Zdy_资源广告数据* 双倍效率::资源广告数据() {
    if (名称_.empty()) return nullptr;
    auto it = Resources().Dict_广告数据.find(名称_);
    return it == Resources().Dict_广告数据.end() ? nullptr : &it.value();
}

void 双倍效率::OnEnable() {
    // The page must bind the panel before showing it: unbound, it sets up neither the advert nor
    // the texts.
    if (!资源广告数据()) return;
    广告数据 = &Date_广告数据::GetInstance().Fun_获取广告信息(广告key);
    广告数据->最大观看次数 = 每天最多提取次数;
    // Each showing builds a new cooldown object on the current button and advert record, and the
    // assignment destroys the previous one. The view limit is written into the record first.
    广告_双倍资源 = std::make_unique<Mod_广告冷却>(Fun_Get控件<Button>("Button_一键加速"), *广告数据);
    Fun_UI更新();
}

void 双倍效率::OnDisable() {
    // The countdown timer ends with the panel's being active, so the flag is cleared to let the
    // next showing start a new one.
    是否已每秒更新 = false;
    if (广告_双倍资源) 广告_双倍资源->Fun_关闭Twe();
}

void 双倍效率::Fun_UI更新() {
    Zdy_资源广告数据* d = 资源广告数据();
    if (!d) return;
    SetText(*this, "Text_标题", TextFormat("双倍效率[{0}]", d->名称));
    SetText(*this, "Text_注意", TextFormat("注意：加速的只是【{0}】页面的效率", d->名称));
    Fun_倒计时更新();
}

void 双倍效率::WriteCountdown() {
    // Only displays the time left; nothing in this panel counts it down.
    if (Zdy_资源广告数据* d = 资源广告数据())
        SetText(*this, "Text_倒计时", TextFormat("加速倒计时：{0}", Mod_方法::Fun_转换时间(d->加成剩余时间)));
}

void 双倍效率::Fun_倒计时更新() {
    WriteCountdown();
    // Fun_UI更新 comes through here at each redraw. Without this flag every redraw would leave one
    // more timer running.
    if (是否已每秒更新) return;
    engine::timers::RepeatForever(engine::OwnerWhileActive(gameObject()), 1.0,
                                  [self = engine::Handle<双倍效率>(this)] {
                                      if (auto* s = self.get()) s->WriteCountdown();
                                  });
    是否已每秒更新 = true;
}

void 双倍效率::Fun_一键加速() {
    Zdy_资源广告数据* d = 资源广告数据();
    if (!d) return;
    // Only a remaining time of exactly 0 lets a new advert start.
    if (d->加成剩余时间 != 0) {
        Mod_信息框::GetInstance().Fun_信息框_普通("当前已开通，等本次加速时间到期后在开通哦！！", true,
                                                  false);
        return;
    }
    // The reward needs just the page name, captured by value, so it is granted even if the panel
    // has gone before the callback runs. The handle serves the redraw alone.
    if (广告_双倍资源)
        广告_双倍资源->Fun_播放广告([page = 名称_, self = engine::Handle<双倍效率>(this)] {
            Fun_双倍效率奖励(page);
            if (auto* s = self.get()) s->Fun_UI更新();
        });
}

void 双倍效率::OnClick(const std::string& btnName) {
    Mod_悬浮窗::OnClick(btnName);
    if (btnName == "Button_一键加速") Fun_一键加速();
}

// ---- grinder ----------------------------------------------------------------------------------
void 我是肝帝::Fun_初始化(const Zdy_肝帝数据&, const std::string& name) {
    // The record passed in is not read; the name is enough to find it again.
    title = name;
    广告key = TextFormat("{0}_双倍肝帝", name);
}

// Looked up at each call, as for double efficiency; null must be handled by the caller.
Zdy_肝帝数据* 我是肝帝::肝帝数据() {
    if (title.empty()) return nullptr;
    auto it = Resources().Dict_肝帝数据.find(title);
    return it == Resources().Dict_肝帝数据.end() ? nullptr : &it.value();
}

void 我是肝帝::OnEnable() {
    if (!肝帝数据()) return;
    广告数据 = &Date_广告数据::GetInstance().Fun_获取广告信息(广告key);
    广告数据->最大观看次数 = 每天最多提取次数;
    广告_双倍资源 = std::make_unique<Mod_广告冷却>(Fun_Get控件<Button>("Button_效率翻倍"), *广告数据);
    Fun_UI更新();
}

void 我是肝帝::OnClick(const std::string& btnName) {
    Mod_悬浮窗::OnClick(btnName);
    if (btnName == "Button_肝帝点击") {
        Fun_肝帝点击();
    } else if (btnName == "Button_点击查看") {
        Mod_信息框::GetInstance().Fun_信息框_普通(
            "这里的意思就是到达点击次数以后会升级，升级以后单次点击增加得数量会增多！", true, false);
    } else if (btnName == "Button_效率翻倍") {
        if (广告_双倍资源)
            广告_双倍资源->Fun_播放广告([page = title, self = engine::Handle<我是肝帝>(this)] {
                // Searched again by name, because the tables may have been reloaded between the
                // press and the callback.
                auto it = Resources().Dict_肝帝数据.find(page);
                if (it == Resources().Dict_肝帝数据.end()) return;
                // Set to 2, so watching again does not stack. The record is then worked out anew
                // before the panel is redrawn.
                it.value().额外加成 = 2;
                Resources().Fun_获取肝帝数据(it.value(), 0);
                if (auto* s = self.get()) s->Fun_UI更新();
            });
    }
}

void 我是肝帝::Fun_肝帝点击() {
    Zdy_肝帝数据* d = 肝帝数据();
    if (!d) return;
    Button* button = Fun_Get控件<Button>("Button_肝帝点击");
    // Locked while the tap is handled. The limit branch unlocks it itself; a counted tap gets it
    // unlocked by Fun_UI更新.
    if (button) button->interactable = false;
    // With a limit of 100, the tap that finds 99 is counted and makes it 100; the next one is
    // refused, with no count and no reward.
    if (d->今日点击次数 >= d->今日最大点击数) {
        Mod_确定框::GetInstance().Fun_确定框_普通(
            Date_全局数据::今日已达到上限, [] {}, true);
        if (button) button->interactable = true;
        return;
    }
    d->今日点击次数 += 1;
    d->总点击次数 += 1;
    // Credited and announced before Fun_UI更新, whose level check may change the record, so the
    // floating text names the amount really credited.
    Date_仓库数据::GetInstance().Fun_资源增加(d->可以获取得资源,
                                              LNumber(static_cast<double>(d->单次点击增加数量)));
    GameObject* at = button ? button->gameObject().Find("Text") : nullptr;
    Mod_飘字::GetInstance().飘字_普通(TextFormat("{0}+{1}", d->可以获取得资源, d->单次点击增加数量), at,
                                      false, "E53C3C", 0, 24, false);
    Fun_UI更新();
}

void 我是肝帝::Fun_UI更新() {
    Zdy_肝帝数据* d = 肝帝数据();
    if (!d) return;
    // Runs before the texts below, because it can raise the level and reset the tap count they
    // show.
    Fun_是否升级();
    SetText(*this, "Text_标题", TextFormat("我是肝帝 [{0}]", title));
    if (auto* b = Fun_Get控件<Button>("Button_肝帝点击")) b->interactable = true;
    SetText(*this, "Text_点击次数", TextFormat("点击升级：{0}/{1}", d->总点击次数, d->升级需要点击的次数));
    SetText(*this, "Text_点击效率", TextFormat("点击效率：{0}", d->单次点击增加数量));
    SetText(*this, "Text_单日最多点击",
            TextFormat("单日最多点击：{0}/{1}", d->今日点击次数, d->今日最大点击数));
    SetText(*this, "Text_可获得奖励", TextFormat("可获得奖励：【{0}】之中随机获得", d->可以获取得资源));
}

void 我是肝帝::Fun_是否升级() {
    Zdy_肝帝数据* d = 肝帝数据();
    if (!d) return;
    // The record is worked out before the level and the required taps are compared.
    Resources().Fun_获取肝帝数据(*d, 0);
    Button* button = Fun_Get控件<Button>("Button_肝帝点击");
    // At the top level the method ends here, so further taps add to the total without resetting
    // it.
    if (d->等级 >= d->最大等级) {
        SetText(*this, "Text_等级", "Max");
        if (button) button->interactable = true;
        return;
    }
    SetText(*this, "Text_等级", TextFormat("Lv{0}", d->等级));
    if (d->总点击次数 >= d->升级需要点击的次数) {
        // Taps beyond the requirement are not kept: 105 of 100 would become 0, not 5. One call
        // raises the level by one at most.
        d->总点击次数 = LNumber(0);
        d->等级 += 1;
    }
    if (button)
        engine::timers::Delay(engine::OwnerWhileAlive(gameObject()), 0.3,
                              [b = engine::Handle<Button>(button)] {
                                  if (Button* x = b.get()) x->interactable = true;
                              });
}

void RegisterBoostComponents() {
    engine::RegisterComponentType<双倍效率>("双倍效率");
    engine::RegisterComponentType<我是肝帝>("我是肝帝");
    // The resource pages bind their windows through these two hooks. A window without the expected
    // component is left unbound.
    Hooks_资源页面().肝帝 = [](GameObject* w, Zdy_肝帝数据& 数据, const std::string& page) {
        if (auto* p = w->GetComponent<我是肝帝>()) p->Fun_初始化(数据, page);
    };
    Hooks_资源页面().双倍效率 = [](GameObject* w, Zdy_资源广告数据& 数据) {
        if (auto* p = w->GetComponent<双倍效率>()) p->Fun_初始化(数据);
    };
}
