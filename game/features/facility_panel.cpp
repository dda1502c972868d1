// Facility cards, resource pages and the shared upgrade window.
#include "game/features/facility_panel.hpp"

#include <cstdint>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/platform/log.hpp"
#include "engine/render/theme.hpp"
#include "engine/ui/widgets.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/mod_method.hpp"
#include "game/services/scene_paths.hpp"
#include "game/state/global_data.hpp"
#include "game/state/warehouse.hpp"
#include "game/ui/mod_resource_loader.hpp"
#include "game/ui/panel_text.hpp"
#include "game/ui/popups.hpp"
#include "game/ui/ui_manager.hpp"

using engine::GameObject;
namespace ui = engine::ui;

namespace {

// The three windows are looked up with FindIncludingInactive, so they are found while closed as
// well.
constexpr const char* kUpgradeWindow = scene_path::一键升级窗口;
constexpr const char* kGrinderWindow = scene_path::我是肝帝;
constexpr const char* kDoubleWindow = scene_path::双倍效率;

void InfoBox(const std::string& text) {
    Mod_信息框::GetInstance().Fun_信息框_普通(text, true, false);
}

// A success that asks nothing closes itself after this many seconds.
constexpr int kNoticeSeconds = 4;
void Notice(const std::string& text) {
    Mod_信息框::GetInstance().Fun_信息框_自动销毁(text, kNoticeSeconds);
}

// Channels come as floats and are clamped before the cast, because a float outside the byte range
// has no defined conversion. Adding 0.5 rounds to the nearest step: 0.5 becomes 127.5, then 128.
ui::Colour ToColour(std::string_view hex) {
    const Color c = Mod_方法::Fun_转换颜色(hex);
    auto byte = [](float v) { return static_cast<std::uint8_t>(v <= 0 ? 0 : v >= 1 ? 255 : v * 255 + 0.5f); };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

// A panel without an Image of that name is left as it is, so a layout may omit the control.
void SetActive(Mod_ui基类& panel, const std::string& name, bool on) {
    if (auto* img = panel.Fun_Get控件<ui::Image>(name)) img->gameObject().SetActive(on);
}

}  // namespace

// A function-local static: callers share one set of hooks, created at the first call. A hook may
// be left empty, so the pages test it before calling it.
资源页面窗口绑定& Hooks_资源页面() {
    static 资源页面窗口绑定 hooks;
    return hooks;
}

// ---- 资源模板 -------------------------------------------------------------------------------

Zdy_资源数据& 资源模板::资源数据() {
    // Looked up anew on each call, so a card holds its key and no pointer into the table. An empty
    // or unknown key yields the placeholder, which gives callers a valid reference but means that
    // writes through it reach no facility.
    auto& all = Date_资源数据::GetInstance().Dict_资源数据;
    auto it = all.find(键_);
    if (键_.empty() || it == all.end()) return 占位_;
    return it.value();
}

// Null when no card was registered under the key or when its handle no longer yields one. Callers
// test for it, since a facility's data can change without a card to show it.
资源模板* 资源模板::Fun_已注册(const std::string& key) {
    auto it = Dict_资源模板.find(key);
    return it == Dict_资源模板.end() ? nullptr : it->second.get();
}

void 资源模板::Awake() {
    Mod_ui基类::Awake();
    // The callback holds a handle instead of `this`, so an event that arrives once the card is
    // gone finds null and does nothing.
    engine::Handle<资源模板> self(this);
    事件_ = engine::Events().Register<Event_UI更新_x>(
        [self](const Event_UI更新_x&) {
            if (auto* p = self.get()) p->Fun_UI更新();
        },
        this);
}

void 资源模板::OnEnable() {
    // Fun_UI更新 skips inactive cards, so whatever changed while the card was hidden is caught up
    // here.
    Fun_UI更新();
}

void 资源模板::OnDestroy() {
    engine::Events().Unregister(事件_);
}

void 资源模板::OnClick(const std::string& btnName) {
    Mod_ui基类::OnClick(btnName);
    if (btnName == "Button_开始工作")
        Fun_开始暂停();
    else if (btnName == "Button_升级设施")
        Fun_升级();
}

void 资源模板::Fun_初始化(const std::string& 设施键) {
    // The key comes first: the title below and the later refreshes read their data through it and
    // would show the placeholder without it.
    键_ = 设施键;
    SetText(*this, "Text_标题", 资源数据().资源名称);
    if (auto* title = Fun_Get控件<ui::Image>("标题")) {
        engine::Handle<资源模板> self(this);
        Mod_ui管理器::Fun_自定义事件(
            title, ui::PointerEvent::PointerClick, [self](const ui::PointerEventData&) {
                auto* p = self.get();
                if (!p) return;
                // Read at the tap, not captured at setup, so the price follows the level: at Lv4
                // it is the price of reaching Lv5.
                Zdy_资源数据& d = p->资源数据();
                const LNumber price = Date_资源数据::GetInstance().Fun_获取升级消耗(d, d.等级 + 1);
                InfoBox(TextFormat("最大等级Lv {0}，升级需要的能源为{1}", d.最大等级, price));
            });
    }
    // The lock overlay covers the card's buttons: a tap on it says what unlocks the facility.
    if (auto* lock = Fun_Get控件<ui::Image>("解锁标识")) {
        engine::Handle<资源模板> self(this);
        Mod_ui管理器::Fun_自定义事件(lock, ui::PointerEvent::PointerClick,
                                     [self](const ui::PointerEventData&) {
                                         if (auto* p = self.get()) p->Fun_锁定提示();
                                     });
    }
    // Kept to save a search at each press. If the window does not exist yet, Fun_升级 searches
    // again.
    if (GameObject* w = GameObject::FindIncludingInactive(kUpgradeWindow))
        一键升级窗口 = w->GetComponent<Mod_一键升级>();
    // Has no effect while the card is still inactive; OnEnable then does the first refresh.
    Fun_UI更新();
}

std::string 资源模板::Fun_解锁提示() {
    const Zdy_资源数据& d = 资源数据();
    std::string hint = TextFormat("【{0}】到达{1}级后，自动解锁", d.解锁提示_设施, d.解锁提示_等级);
    // The way there: the level the named facility has reached so far.
    const auto& all = Date_资源数据::GetInstance().Dict_资源数据;
    // With a threshold of 10 and the named facility at level 3, the hint ends in " Lv3/10". If the
    // table has no facility of that name, the progress part is left out.
    auto from = all.find(d.解锁提示_设施);
    if (from != all.end()) hint += TextFormat(" Lv{0}/{1}", from->second.等级, d.解锁提示_等级);
    return hint;
}

void 资源模板::Fun_锁定提示() {
    if (资源数据().是否解锁) return;
    Mod_toast::GetInstance().SetText(TextFormat("还没有解锁：{0}", Fun_解锁提示()));
}

void 资源模板::Fun_UI更新() {
    // Hidden cards cost nothing here, but the unlock check at the end is skipped for them too.
    if (!gameObject().activeInHierarchy()) return;
    const Zdy_资源数据& d = 资源数据();
    SetText(*this, "Text_等级", TextFormat("Lv{0}", d.等级));
    SetText(*this, "Text_生产名称", TextFormat("{0}：", d.每秒生产物资名称));
    SetText(*this, "Text_生产速度", TextFormat("+{0}/s", d.每秒生产物资数量));
    SetText(*this, "Text_消耗名称", TextFormat("{0}：", d.每秒消耗物资名称));
    SetText(*this, "Text_消耗速度", TextFormat("-{0}/s", d.每秒消耗物资数量));
    Fun_是否已解锁();
    Fun_是否等级已最大();
    Fun_是否正在工作中();
    Fun_是否资源充足();
    // More than display: this step can unlock the next facility and show a notice, so a plain
    // refresh may change game data.
    Fun_是否解锁下一个();
}

void 资源模板::Fun_是否已解锁() {
    // Also called by the card of the facility that unlocks this one, to move the progress in the
    // hint without refreshing the rest.
    const Zdy_资源数据& d = 资源数据();
    if (d.是否解锁) {
        SetActive(*this, "解锁标识", false);
        return;
    }
    SetText(*this, "Text_解锁文本", Fun_解锁提示());
    SetActive(*this, "解锁标识", true);
}

bool 资源模板::Fun_是否等级已最大() {
    const Zdy_资源数据& d = 资源数据();
    // A level above the cap counts as full too. Besides switching the marker, the result is what
    // stops the loop in Fun_提升等级.
    const bool full = d.等级 >= d.最大等级;
    SetActive(*this, "提示", full);
    return full;
}

// The card shows one state at a time: working (green 工作中), stopped for want of input (red 停工
// with the reason's badge), or resting (orange 休息中, the shortage of a past run forgotten). A
// locked card has no red dot: there is nothing to start yet.
bool 资源模板::Fun_是否正在工作中() {
    const Zdy_资源数据& d = 资源数据();
    const bool working = d.是否工作;
    // The shortage flag counts only together with working, so a flag left from before a pause does
    // not turn a resting card red.
    const bool starved = working && d.是否资源不足;
    SetText(*this, "Text_开始工作", working ? "暂停工作" : "开始工作");
    if (auto* state = Fun_Get控件<ui::Text>("Text_状态")) {
        state->color = ToColour(starved ? "E53C3C" : working ? "B7D92C" : "D99C2C");
        state->SetText(starved ? "停工" : working ? "工作中" : "休息中");
    }
    if (auto* button = Fun_Get控件<ui::Button>("Button_开始工作"))
        if (GameObject* dot = button->gameObject().Find("Image_红点")) dot->SetActive(!working && d.是否解锁);
    if (!working) SetActive(*this, "停工标识", false);
    return working;
}

void 资源模板::Fun_是否资源充足() {
    const Zdy_资源数据& d = 资源数据();
    // Runs after Fun_是否正在工作中 in a refresh and sets the badge for both cases, shown or hidden.
    SetActive(*this, "停工标识", d.是否工作 && d.是否资源不足);
}

void 资源模板::Fun_是否解锁下一个() {
    const Zdy_资源数据& d = 资源数据();
    auto& all = Date_资源数据::GetInstance().Dict_资源数据;
    const std::string target = d.达成等级解锁设施;
    // "无" marks a facility that unlocks nothing further.
    if (target.empty() || target == "无") return;
    auto it = all.find(target);
    // A facility that is already unlocked ends the check, which keeps the notice from repeating on
    // later refreshes and stops a chain of unlocks that leads back to itself.
    if (it == all.end() || it->second.是否解锁) return;
    // With a threshold of 10, level 9 just updates the locked card's hint, while level 10 goes on
    // to unlock it.
    if (d.等级 < d.多少级后解锁下个设施) {
        // Still locked: its card shows the progress, which has just moved.
        if (资源模板* panel = 资源模板::Fun_已注册(target)) panel->Fun_是否已解锁();
        return;
    }
    // Both flags are set before the target's card refreshes, since that refresh reads them and
    // runs the same check for its own successor. They are set even if the target has no card.
    it.value().是否解锁 = true;
    it.value().是否工作 = true;
    if (资源模板* panel = 资源模板::Fun_已注册(target)) panel->Fun_UI更新();
    // The new facility is already working: the notice says so rather than asking to start it.
    Notice(TextFormat("恭喜你解锁{0}，它已经开始工作了：设施只有工作中才会产生资源", target));
}

void 资源模板::Fun_开始暂停() {
    Zdy_资源数据& d = 资源数据();
    d.是否工作 = !d.是否工作;
    Fun_UI更新();
}

void 资源模板::Fun_开始暂停(bool 是否工作) {
    Zdy_资源数据& d = 资源数据();
    // Sets the state instead of flipping it, so starting a whole page leaves running facilities
    // running. Locked ones are passed over and stay idle.
    if (!d.是否解锁) return;
    d.是否工作 = 是否工作;
    Fun_UI更新();
}

// Buys one level at a time and returns the energy counted for the levels gained. If the third of
// five steps fails, the first two levels stay and the sum of their prices is returned; a count of
// zero or less gives zero.
LNumber 资源模板::Fun_提升等级(int 提升等级) {
    LNumber spent = LNumber::zero;
    engine::Log(TextFormat("提升等级{0}", 提升等级));
    auto& 资源 = Date_资源数据::GetInstance();
    for (int i = 0; i < 提升等级; ++i) {
        if (Fun_是否等级已最大()) {
            InfoBox(Date_全局数据::等级上限提示);
            return spent;
        }
        Zdy_资源数据& d = 资源数据();
        // Priced inside the loop, because each level gained changes the price of the next.
        const LNumber price = 资源.Fun_获取升级消耗(d, d.等级 + 1);
        if (!Date_仓库数据::GetInstance().Fun_是否拥有这么多资源("能源", price, true)) {
            Date_全局数据::Fun_资源不足提示("能源", price);
            return spent;
        }
        spent += price;
        d.等级 += 1;
        // Recomputes the facility's data for its new level, before the next round or the caller's
        // refresh reads it.
        资源.Fun_获取该设施数据(d, 0);
    }
    // The early returns above skip this check; on the window's path, the refresh in Fun_升级's
    // second action performs it.
    Fun_是否解锁下一个();
    return spent;
}

void 资源模板::Fun_升级() {
    Mod_一键升级* window = 一键升级窗口.get();
    if (!window) {
        if (GameObject* w = GameObject::FindIncludingInactive(kUpgradeWindow))
            一键升级窗口 = window = w->GetComponent<Mod_一键升级>();
    }
    if (!window) {
        engine::Log(std::string(kUpgradeWindow) + " - 没有获取到这个控件");
        return;
    }
    window->gameObject().SetActive(true);
    // One request state per press: the energy spent by its latest level request.
    auto 升级价格2 = std::make_shared<LNumber>(LNumber::zero);
    // The window can outlast this card, so the four callbacks below hold a handle and do nothing
    // or return an empty result once it is gone.
    engine::Handle<资源模板> self(this);
    // The window runs the first action with the level count, then the second with the pressed
    // button's text object; the shared number carries the spending between them. Fun_初始化 clears
    // the description and prices, so both setters must come after it.
    window->Fun_初始化(
        [self, 升级价格2](int n) {
            *升级价格2 = LNumber::zero;
            if (auto* p = self.get()) *升级价格2 = p->Fun_提升等级(n);
        },
        [self, 升级价格2](GameObject* btn) {
            // The floating text appears when something was spent, so a press that gained no level
            // shows none. The card is refreshed either way.
            auto* p = self.get();
            if (!p) return;
            if (*升级价格2 > 0)
                Mod_飘字::GetInstance().飘字_普通(TextFormat("升级成功 {0}-{1}", "能源", *升级价格2), btn,
                                                  false, "E53C3C", 0, 24, false);
            p->Fun_UI更新();
        });
    window->Fun_设置说明(资源数据().资源名称, [self](int k) -> std::string {
        auto* p = self.get();
        if (!p) return {};
        return Fun_设施速率文本(p->资源数据(), k);
    });
    // Gives the price of the k-th level from now by itself, not a running total. At Lv8 with a cap
    // of 10, k = 1 and 2 have prices and k = 3 has none, which is how the window learns of the
    // cap.
    window->Fun_设置价格([self](int k) -> std::optional<LNumber> {
        auto* p = self.get();
        if (!p) return std::nullopt;
        Zdy_资源数据& d = p->资源数据();
        // Compared in 64 bits: the sum is formed only for a level that stays within the cap.
        if (static_cast<long long>(d.等级) + k > d.最大等级) return std::nullopt;
        return Date_资源数据::GetInstance().Fun_获取升级消耗(d, d.等级 + k);
    });
}

// ---- 资源页面 -------------------------------------------------------------------------------

void 资源页面::Awake() {
    Mod_ui基类::Awake();
    engine::Handle<资源页面> self(this);
    engine::Events().Register<Event_资源加成刷新>(
        [self](const Event_资源加成刷新& e) {
            if (auto* p = self.get()) p->Fun_加成刷新(e);
        },
        this);
    engine::Events().Register<Event_所有资源UI刷新>(
        [self](const Event_所有资源UI刷新& e) {
            if (auto* p = self.get()) p->Fun_所有资源UI更新(e);
        },
        this);
}

void 资源页面::OnDestroy() {
    // The registrations in Awake passed `this` as owner, so this one call removes both without
    // stored tokens.
    engine::Events().UnregisterOwner(this);
}

void 资源页面::Start() {
    // The cards are built once; a second call would add a duplicate set to the list.
    if (已构建_) return;
    已构建_ = true;
    // The object's name doubles as the resource type here and as the key into the grinder and
    // timer tables elsewhere, so renaming the object empties the page.
    const std::string type = gameObject().name();
    GameObject* content = gameObject().Find("Scroll View/Viewport/Content");
    // Keys are collected first so that the table is not being iterated while cards are set up,
    // which can write to its entries through the unlock check.
    std::vector<std::string> keys;
    for (const auto& [key, d] : Date_资源数据::GetInstance().Dict_资源数据)
        if (d.资源类型 == type) keys.push_back(key);
    for (const auto& key : keys) {
        GameObject* card = Mod_资源加载::GetInstance().Fun_同步加载<GameObject>("UI/资源页面/资源模板");
        if (!card) break;  // the loader has logged the missing template
        if (content) card->SetParent(content);
        Mod_方法::Fun_UI位置初始化(card);
        Mod_方法::Fun_UI缩放初始化(card);
        auto* panel = card->GetComponent<资源模板>();
        if (!panel) {
            engine::Log("UI/资源页面/资源模板 - 没有获取到这个控件");
            // The card is already in the scene, so it is removed before giving up. The loop ends
            // because the next card would come from the same template.
            engine::Destroy(card);
            break;
        }
        card->SetName(key);  // cards are found by facility key (scripts, dumps)
        // Done before the card is activated, so that the refresh in OnEnable finds its key.
        panel->Fun_初始化(key);
        Dict_仓库模板[key] = panel;
        // This shared table is how one facility's card reaches another's when it unlocks it, even
        // across pages.
        资源模板::Dict_资源模板[key] = engine::Handle<资源模板>(panel);
        card->SetActive(true);
    }
    Fun_是否可肝帝点击();
    Fun_广告商城刷新();
    engine::Events().Send(Event_资源加成刷新{});
}

void 资源页面::OnEnable() {
    // Until the cards exist there is nothing to bring up to date; Start ends with these same three
    // steps.
    if (Dict_仓库模板.empty()) return;
    Fun_是否可肝帝点击();
    Fun_广告商城刷新();
    engine::Events().Send(Event_资源加成刷新{});
}

void 资源页面::OnClick(const std::string& btnName) {
    Mod_ui基类::OnClick(btnName);
    const std::string page = gameObject().name();
    if (btnName == "Button_我是肝帝") {
        GameObject* w = GameObject::FindIncludingInactive(kGrinderWindow);
        auto& grinders = Date_资源数据::GetInstance().Dict_肝帝数据;
        auto it = grinders.find(page);
        if (!w || it == grinders.end()) return;
        // The window is shared between pages, so it is bound to this page's entry before it is
        // shown.
        if (auto& bind = Hooks_资源页面().肝帝) bind(w, it.value(), page);
        w->SetActive(true);
    } else if (btnName == "Button_全部开始") {
        Fun_开始暂停(true);
    } else if (btnName == "Button_全部暂停") {
        Fun_开始暂停(false);
    } else if (btnName == "Button_双倍效率") {
        // Binds the shared window to this page's timer before it opens, in case another page bound
        // it last.
        Fun_广告商城刷新();
        if (GameObject* w = GameObject::FindIncludingInactive(kDoubleWindow)) w->SetActive(true);
    }
}

void 资源页面::Fun_开始暂停(bool 是否全部开始) {
    for (auto& [key, panel] : Dict_仓库模板)
        if (资源模板* p = panel.get()) p->Fun_开始暂停(是否全部开始);
    const std::string page = gameObject().name();
    Notice(是否全部开始 ? TextFormat("全部开始成功，注意：这个开始只是这个【{0}】页面的开始", page)
                        : TextFormat("全部暂停成功，注意：这个暂停只是这个【{0}】页面的暂停", page));
}

void 资源页面::Fun_是否可肝帝点击() {
    auto* button = Fun_Get控件<ui::Button>("Button_我是肝帝");
    const std::string page = gameObject().name();
    auto& grinders = Date_资源数据::GetInstance().Dict_肝帝数据;
    auto it = grinders.find(page);
    const bool has = it != grinders.end();
    // A page without an entry in the grinder table hides the button. With one, the shared window
    // is rebound each time the page is built or shown.
    if (button) button->gameObject().SetActive(has);
    if (!has) return;
    if (auto& bind = Hooks_资源页面().肝帝)
        if (GameObject* w = GameObject::FindIncludingInactive(kGrinderWindow)) bind(w, it.value(), page);
}

void 资源页面::Fun_广告商城刷新() {
    auto& timers = Date_资源数据::GetInstance().Dict_广告数据;
    auto it = timers.find(gameObject().name());
    if (it == timers.end()) return;
    if (auto& bind = Hooks_资源页面().双倍效率)
        if (GameObject* w = GameObject::FindIncludingInactive(kDoubleWindow)) bind(w, it.value());
}

void 资源页面::Fun_加成刷新(const Event_资源加成刷新&) {
    const std::string page = gameObject().name();
    auto& timers = Date_资源数据::GetInstance().Dict_广告数据;
    auto it = timers.find(page);
    // Any nonzero remaining time counts as a running bonus: page X is then titled "X【加成x2】", and
    // plain "X" at zero.
    const bool bonus = it != timers.end() && it->second.加成剩余时间 != 0;
    SetText(*this, "Text_标题", bonus ? TextFormat("{0}【加成x{1}】", page, 2) : page);
}

void 资源页面::Fun_所有资源UI更新(const Event_所有资源UI刷新&) {
    // Cards on a hidden page return at once from Fun_UI更新 and catch up when they are shown.
    for (auto& [key, panel] : Dict_仓库模板)
        if (资源模板* p = panel.get()) p->Fun_UI更新();
}

// ---- Mod_一键升级 ---------------------------------------------------------------------------

std::string Fun_设施速率文本(const Zdy_资源数据& 设施, int k) {
    Zdy_资源数据 after = 设施;  // a copy: the facility itself does not change
    // A zero or negative k describes the present level. From Lv7, k = 3 gives the rates of Lv10
    // under the heading "Lv10后：".
    after.等级 = 设施.等级 + (k > 0 ? k : 0);
    Date_资源数据::GetInstance().Fun_获取该设施数据(after, 0);
    std::string text = TextFormat(k > 0 ? "Lv{0}后：" : "现在Lv{0}：", after.等级);
    text += TextFormat("生产{0} +{1}/s", after.每秒生产物资名称, after.每秒生产物资数量);
    // "无" stands for a facility that consumes nothing, so the second half is dropped.
    if (after.每秒消耗物资名称 != "无")
        text += TextFormat("，消耗{0} -{1}/s", after.每秒消耗物资名称, after.每秒消耗物资数量);
    return text;
}

Zdy_升级报价 Fun_升级报价(const Fun_升级价格表& 价格, int n) {
    Zdy_升级报价 r;
    if (!价格) return r;
    // Sums level prices until the first missing one, so 级数 can be below n. With n = 5, prices 10
    // and 20 and then the cap, the quote is 2 levels for 30.
    for (int k = 1; k <= n; ++k) {
        std::optional<LNumber> p = 价格(k);
        if (!p) break;
        r.总价 += *p;
        r.级数 = k;
    }
    return r;
}

int Fun_最多可升级(const Fun_升级价格表& 价格, const LNumber& 库存, int limit) {
    if (!价格) return 0;
    LNumber left = 库存;
    int n = 0;
    // Takes levels in order while the remainder covers the next. With a stock of 35 and prices 10,
    // 20 and 30, it leaves 25, then 5, and stops at 2. The limit ends the loop when neither price
    // nor cap does.
    while (n < limit) {
        std::optional<LNumber> p = 价格(n + 1);
        if (!p || left < *p) break;
        left -= *p;
        ++n;
    }
    return n;
}

void Mod_一键升级::Fun_初始化(std::function<void(int)> fun, std::function<void(GameObject*)> fun2) {
    // Empty actions become no-ops, so Fun_一键升级 can call both without a test.
    Fun = fun ? std::move(fun) : [](int) {};
    Fun_升级完后执行 = fun2 ? std::move(fun2) : [](GameObject*) {};
    // Drops what the previous opener installed. Without this, a caller that sets no prices would
    // show those of another facility.
    Fun_价格 = nullptr;
    说明标题.clear();
    Fun_说明 = nullptr;
    Fun_刷新价格();
    // Whoever installs its actions is opening it over their own window, which may come later
    // among the windows: put it in front so its buttons take the clicks.
    gameObject().SetAsLastSibling();
}

void Mod_一键升级::Fun_设置价格(Fun_升级价格表 价格, std::string 资源) {
    Fun_价格 = std::move(价格);
    // Names the stock that prices are compared with, and appears as the unit in the button texts.
    价格资源 = std::move(资源);
    Fun_刷新价格();
}

void Mod_一键升级::Fun_设置说明(std::string 标题, std::function<std::string(int k)> 说明) {
    说明标题 = std::move(标题);
    Fun_说明 = std::move(说明);
    Fun_刷新价格();
}

void Mod_一键升级::OnEnable() {
    Mod_悬浮窗::OnEnable();
    // The stock moves every second while the window is open: the prices follow it.
    刷新_.Cancel();
    engine::Handle<Mod_一键升级> self(this);
    // Tied to the window being active, so a closed window does no refreshing; OnEnable starts a
    // new timer at the next opening.
    刷新_ = engine::timers::RepeatForever(engine::OwnerWhileActive(gameObject()), 0.5, [self] {
        if (auto* w = self.get()) w->Fun_刷新价格();
    });
}

void Mod_一键升级::Fun_刷新价格() {
    struct Row {
        const char* button;
        const char* label;
        int n;
    };
    static const Row rows[] = {
        {"Button_升一级", "升一级", 1}, {"Button_升五级", "升五级", 5}, {"Button_升十级", "升十级", 10}};
    // Read once per refresh, so the buttons are judged against the same amount.
    const LNumber stock = Date_仓库数据::GetInstance().Fun_获取资源数量(价格资源);
    if (auto* title = Fun_Get控件<ui::Text>("Text_标题"))
        title->SetText(说明标题.empty() ? std::string("一键升级") : TextFormat("升级{0}", 说明标题));
    if (auto* now = Fun_Get控件<ui::Text>("Text_说明"))
        now->SetText(Fun_说明 ? Fun_说明(0) : std::string("每次升级消耗能源，可连续点击"));
    // The third line of a button: what its levels change (a description only).
    auto change = [this](int levels) {
        // Callers pass the number of levels actually quoted: with two levels left, the ten-level
        // button describes two.
        return Fun_说明 && levels > 0 ? TextFormat("\n<size=34>{0}</size>", Fun_说明(levels)) : std::string();
    };
    auto mark = [](ui::Button* b, bool affordable) {
        if (!b) return;
        if (auto* img = b->gameObject().GetComponent<ui::Image>())
            img->color = affordable ? ui::theme::primary : ui::theme::secondary;
    };
    for (const Row& r : rows) {
        auto* b = Fun_Get控件<ui::Button>(r.button);
        auto* t = b ? b->gameObject().Find("Text") : nullptr;
        auto* text = t ? t->GetComponent<ui::Text>() : nullptr;
        if (!text) continue;
        // Without a price source the buttons keep their plain labels and colour; they still work,
        // as the actions do not depend on it.
        if (!Fun_价格) {
            text->SetText(r.label);
            continue;
        }
        const Zdy_升级报价 q = Fun_升级报价(Fun_价格, r.n);
        // The whole quote must be covered. For a quote of 30, a stock of 50 shows 20 left over,
        // and a stock of 20 shows 10 missing.
        const bool affordable = q.级数 > 0 && stock >= q.总价;
        mark(b, affordable);
        if (q.级数 == 0) {
            text->SetText(TextFormat("{0}\n<size=34>已满级</size>", r.label));
        } else if (affordable) {
            text->SetText(
                TextFormat("{0}\n<size=34>{1}{2}，剩{3}</size>", r.label, q.总价, 价格资源, stock - q.总价) +
                change(q.级数));
        } else {
            text->SetText(TextFormat("{0}\n<size=34><color=#E53C3C>{1}{2}</color>，缺{3}</size>", r.label,
                                     q.总价, 价格资源, q.总价 - stock) +
                          change(q.级数));
        }
    }
    auto* max = Fun_Get控件<ui::Button>("Button_最大");
    if (!max) return;
    max->gameObject().SetActive(static_cast<bool>(Fun_价格));
    if (!Fun_价格) return;
    const int n = Fun_最多可升级(Fun_价格, stock);
    // The count was derived from the stock, so its total is covered and needs no second
    // comparison.
    mark(max, n > 0);
    if (auto* t = max->gameObject().Find("Text"))
        if (auto* text = t->GetComponent<ui::Text>())
            text->SetText(n > 0 ? TextFormat("升到最大\n<size=34>{0}级，{1}{2}</size>", n,
                                             Fun_升级报价(Fun_价格, n).总价, 价格资源) +
                                      change(n)
                                : TextFormat("升到最大\n<size=34>{0}不足</size>", 价格资源));
}

void Mod_一键升级::OnClick(const std::string& btnName) {
    Mod_悬浮窗::OnClick(btnName);
    // The fixed counts are passed on even if fewer levels can be had; the installed action has to
    // stop by itself, as Fun_提升等级 does. The maximum is worked out again at the click, since the
    // stock may have moved since the last refresh.
    int n = 0;
    if (btnName == "Button_升一级")
        n = 1;
    else if (btnName == "Button_升五级")
        n = 5;
    else if (btnName == "Button_升十级")
        n = 10;
    else if (btnName == "Button_最大")
        n = Fun_最多可升级(Fun_价格, Date_仓库数据::GetInstance().Fun_获取资源数量(价格资源));
    else
        return;
    if (n <= 0) return;
    // Handed to the second action as the place for its floating text; it stays null if the button
    // has no such child.
    GameObject* text = nullptr;
    if (auto* b = Fun_Get控件<ui::Button>(btnName)) text = b->gameObject().Find("Text");
    Fun_一键升级(n, text);
}

void Mod_一键升级::Fun_一键升级(int 提升等级, GameObject* btn) {
    // Copies: an action may install new actions into this window while it runs.
    auto fun = Fun;
    auto after = Fun_升级完后执行;
    // The order matters: the second action reports what the first one spent. The refresh then
    // shows the prices from the new level, or those of whatever the actions installed.
    fun(提升等级);
    after(btn);
    Fun_刷新价格();
}
