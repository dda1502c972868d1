// The colonisation page and its menu.
#include "game/features/colonization.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/events/event_bus.hpp"
#include "engine/platform/log.hpp"
#include "engine/time/frame_clock.hpp"
#include "engine/time/timers.hpp"
#include "engine/ui/widgets.hpp"
#include "game/features/colony_look.hpp"
#include "game/features/facility_panel.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/mod_method.hpp"
#include "game/state/global_data.hpp"
#include "game/state/int32_math.hpp"
#include "game/state/state_events.hpp"
#include "game/state/statistics.hpp"
#include "game/state/warehouse.hpp"
#include "game/ui/mod_resource_loader.hpp"
#include "game/ui/panel_text.hpp"
#include "game/ui/popups.hpp"
#include "game/ui/ui_manager.hpp"

using engine::GameObject;
using engine::ui::Button;
using engine::ui::Slider;
using engine::ui::Text;

namespace {
Date_仓库数据& Warehouse() {
    return Date_仓库数据::GetInstance();
}
Zdy_殖民数据& Record() {
    return Date_殖民数据::GetInstance().殖民数据;
}
const char* kFloatColour = "E5942A";
const char* kUpgradeColour = "E53C3C";
const char* kRefusedColour = "9AA7C7";

// What sets one kind of upgrade apart: its level and cap fields, its price factor and the method
// that works out its values. Member pointers let Fun_殖民升级 and the price preview handle all kinds
// with the same code.
struct UpgradeRow {
    int Zdy_殖民数据::*level;
    int Zdy_殖民数据::*cap;
    int K;
    void (Date_殖民数据::*derive)(int);
};
UpgradeRow Row(殖民升级 kind) {
    switch (kind) {
        case 殖民升级::点击效率:
            return {&Zdy_殖民数据::点击等级, &Zdy_殖民数据::点击最大等级, 1000,
                    &Date_殖民数据::Fun_获取点击数据};
        case 殖民升级::暴击几率:
            return {&Zdy_殖民数据::暴击等级, &Zdy_殖民数据::暴击最大等级, 5000,
                    &Date_殖民数据::Fun_获取暴击数据};
        case 殖民升级::额外殖民:
            return {&Zdy_殖民数据::额外等级, &Zdy_殖民数据::额外最大等级, 2000,
                    &Date_殖民数据::Fun_获取额外数据};
        // Leaves the switch for the return below it, which also gives a value outside the enum a
        // complete row.
        case 殖民升级::自动殖民:
            break;
    }
    return {&Zdy_殖民数据::自动殖民等级, &Zdy_殖民数据::自动殖民最大等级, 100000,
            &Date_殖民数据::Fun_获取自动点击数据};
}

// Hands an upgrade request's two actions to the shared upgrade window.
void InstallUpgradeActions(GameObject* window, std::function<void(int)> level,
                           std::function<void(GameObject*)> after) {
    // A window without the upgrade component is ignored, and the two actions are dropped.
    if (auto* w = window->GetComponent<Mod_一键升级>()) w->Fun_初始化(std::move(level), std::move(after));
}
}  // namespace

// The price of going from the given level to the next: next * (next / 2 + 1) * K, with the half
// rounded down. With K 1000, level 0 costs 1 * 1 * 1000 = 1000, level 1 costs 2 * 2 * 1000 = 4000
// and level 2 costs 3 * 2 * 1000 = 6000.
LNumber Fun_殖民升级价格(int 当前等级, int K) {
    std::int32_t next = Add32(当前等级, 1);
    return LNumber(static_cast<double>(Mul32(next, Add32(next / 2, 1), K)));
}

// Buys up to n levels one by one and returns the energy spent. Levels already bought stay when the
// cap or a shortage ends the loop, so the result may cover fewer than n; zero means nothing was
// bought.
LNumber Fun_殖民升级(殖民升级 kind, int n) {
    LNumber spent(0);
    if (n <= 0) return spent;
    UpgradeRow row = Row(kind);
    Zdy_殖民数据& 数据 = Record();
    for (int i = 0; i < n; ++i) {
        // Tested before each level, since the loop itself raises it: at level 9 of 10 with n = 5,
        // one level is bought and the second round stops here with the message.
        if (数据.*row.level >= 数据.*row.cap) {
            Mod_信息框::GetInstance().Fun_信息框_普通(Date_全局数据::等级上限提示_不能升级, true, false);
            break;
        }
        // Taken before the level rises, because the price depends on the level being left.
        LNumber price = Fun_殖民升级价格(数据.*row.level, row.K);
        // With true the call pays as well as checks; no other line here takes the energy. On a
        // refusal the level must stay as it was.
        if (!Warehouse().Fun_是否拥有这么多资源("能源", price, true)) {
            Date_全局数据::Fun_资源不足提示("能源", price);
            break;
        }
        // The level goes up first, then the row's method works out the values that depend on it,
        // so they are right before the next round.
        数据.*row.level += 1;
        spent += price;
        (Date_殖民数据::GetInstance().*row.derive)(0);
    }
    return spent;
}

// ---- page -------------------------------------------------------------------------------------
void 殖民页面::Awake() {
    Mod_ui基类::Awake();
    殖民数据 = &Record();
    // The economy's automatic clicks of each second, shown whether or not the page is.
    engine::Events().Register<Event_自动殖民>([this](const Event_自动殖民& e) { Fun_显示自动殖民(e.结果); },
                                              this, engine::OwnerWhileAlive(*this));
}

void 殖民页面::OnDestroy() {
    // The registration in Awake captures the bare this pointer, so it has to be removed under the
    // same owner before the page goes.
    engine::Events().UnregisterOwner(this);
}

void 殖民页面::Start() {
    殖民数据 = &Record();
    if (auto* b = Fun_Get控件<Button>("点击殖民")) {
        engine::Handle<殖民页面> self(this);
        engine::Handle<Button> button(b);
        // A second handler on the same button, meant for presses that come while it is locked,
        // which the ordinary click path does not accept.
        Mod_ui管理器::Fun_自定义事件(b, engine::ui::PointerEvent::PointerClick,
                                     [self, button](const engine::ui::PointerEventData&) {
                                         auto* p = self.get();
                                         Button* x = button.get();
                                         // A button that is not locked needs no notice.
                                         if (!p || !x || x->interactable) return;
                                         // An accepted press locks the button in its own frame,
                                         // and would look like a refused one here. If frame 500
                                         // was accepted, this handler stays quiet in frame 500,
                                         // while a press in frame 503 still under the lock gets
                                         // the notice.
                                         if (p->接受帧_ == engine::Time::frameCount) return;
                                         p->Fun_点击过快();
                                     });
    }
    Fun_UI更新();
}

void 殖民页面::Fun_点击过快() {
    // One notice per accepted press: the flag stays set through further hasty presses until
    // Fun_点击殖民 clears it.
    if (已提示过快_) return;
    已提示过快_ = true;
    GameObject* anchor = nullptr;
    if (auto* s = Fun_Get控件<Slider>("Slider_殖民进度条")) anchor = &s->gameObject();
    Mod_飘字::GetInstance().飘字_普通("太快了，每0.15秒殖民一次", anchor, false, kRefusedColour, 0, 24,
                                      false);
}

void 殖民页面::OnEnable() {
    if (!殖民数据) return;
    // A lock still running when the page was hidden is released here, so the button never stays dead.
    if (auto* b = Fun_Get控件<Button>("点击殖民")) b->interactable = true;
    Fun_UI更新();
}

void 殖民页面::OnClick(const std::string& btnName) {
    Mod_ui基类::OnClick(btnName);
    if (btnName == "点击殖民") {
        Fun_点击殖民();
    } else if (btnName == "Button_殖民菜单") {
        // The search has to include inactive objects, because the closed menu is one.
        if (GameObject* menu = GameObject::FindIncludingInactive(kColonyMenuPath)) menu->SetActive(true);
    }
}

void 殖民页面::Float(const LNumber& gain, const LNumber& cost) {
    GameObject* anchor = nullptr;
    if (auto* s = Fun_Get控件<Slider>("Slider_殖民进度条")) anchor = &s->gameObject();
    Mod_飘字::GetInstance().飘字_普通(TextFormat("殖民+{0}，仿生人-{1}", gain, cost), anchor, false,
                                      kFloatColour, 0, 24, false);
}

// Pays first, then locks, counts and adds the gain, checks for a finished planet or galaxy, and
// only then redraws and celebrates. A press that can't be paid for leaves the record, the lock and
// the frame number alone.
void 殖民页面::Fun_点击殖民() {
    Zdy_殖民数据& 数据 = Record();
    // Copied before the record changes, so the floating text shows exactly what was paid.
    const LNumber cost = 数据.点击效率;
    LNumber gain = Fun_殖民单次收益(数据);
    if (!Warehouse().Fun_是否拥有这么多资源("仿生人", cost, true)) {
        Date_全局数据::Fun_资源不足提示("仿生人", cost);
        return;
    }
    Button* button = Fun_Get控件<Button>("点击殖民");
    if (button) button->interactable = false;
    // Stored together with the lock; the pointer handler in Start compares it to tell this very
    // press from one that came too soon.
    接受帧_ = engine::Time::frameCount;
    已提示过快_ = false;
    ++Date_统计数据::GetInstance().统计数据.殖民点击次数;
    数据.已殖民人口 += gain;
    // Must follow the addition, since it judges the new population. The result is kept for
    // Celebrate, because by then the record may already stand at the next planet.
    const 殖民完成 done = Fun_殖民完成检查(数据);
    Float(gain, cost);
    Fun_UI更新();
    if (button) Fun_按下脉冲(button->gameObject());
    Celebrate(done);
    // The delay is bound to the page's life rather than to its being shown. The button is held by
    // handle, as it may be gone when the delay ends.
    if (button)
        engine::timers::Delay(engine::OwnerWhileAlive(gameObject()), 0.15,
                              [b = engine::Handle<Button>(button)] {
                                  if (Button* x = b.get()) x->interactable = true;
                              });
}

// Runs a batch and shows it. The event registered in Awake brings a batch that has already run, so
// it goes straight to Fun_显示自动殖民 and nothing is colonised twice.
void 殖民页面::Fun_自动殖民(int 点击次数) {
    Fun_显示自动殖民(Fun_殖民批次(点击次数));
}

void 殖民页面::Fun_显示自动殖民(const 殖民批次结果& r) {
    const Zdy_殖民数据& 数据 = Record();
    GameObject* label = nullptr;
    if (auto* t = Fun_Get控件<Text>("Text_缺少资源标签")) label = &t->gameObject();
    // A batch cut short by a shortage may still have finished a planet before it stopped, so it is
    // celebrated here as well.
    if (!r.完整) {
        engine::Log("缺少资源");
        if (label) label->SetActive(true);
        Celebrate(r.完成);
        return;
    }
    if (label) label->SetActive(false);
    // The player's switch silences only the floating text; the page is still redrawn and the
    // celebration still comes.
    if (!数据.是否关闭自动殖民提示) Float(r.总殖民, r.总消耗);
    Fun_UI更新();
    Celebrate(r.完成);
}

void 殖民页面::Fun_UI更新() {
    const Zdy_殖民数据& 数据 = Record();
    SetText(*this, "Text_殖民进度",
            TextFormat("猛点我殖民【{0}\u3000{1}/{2}】", 数据.殖民星系, 数据.已殖民人口,
                       数据.单次需要殖民的总人口));
    // Planets left in the galaxy: 12 in all with 5 done reads X7.
    SetText(*this, "Text_次数", TextFormat("X{0}", 数据.总殖民次数 - 数据.已殖民次数));
    // What a press costs: the click's efficiency in androids.
    SetText(*this, "Text_每次消耗", TextFormat("每次消耗仿生人 {0}", 数据.点击效率));
    if (auto* s = Fun_Get控件<Slider>("Slider_殖民进度条")) {
        // The maximum is set before the value, so the value is placed against this planet's range
        // and not the last one's. Fractions are cut off on the way through the integer.
        s->maxValue =
            static_cast<float>(static_cast<std::int64_t>(static_cast<double>(数据.单次需要殖民的总人口)));
        s->SetValueWithoutNotify(
            static_cast<float>(static_cast<std::int64_t>(static_cast<double>(数据.已殖民人口))));
    }
    SetText(*this, "Text_进度百分比", Fun_殖民进度百分比(数据.已殖民人口, 数据.单次需要殖民的总人口));
    // Only an image that is a Mod_星球画面 can take the palette; a plain one keeps its look.
    if (auto* planet = Fun_Get控件<engine::ui::Image>("Image_星球"))
        if (auto* drawn = dynamic_cast<Mod_星球画面*>(planet)) drawn->palette = 数据.殖民ID;
    if (auto* b = Fun_Get控件<Button>("Button_殖民菜单"))
        if (GameObject* dot = b->gameObject().Find("Image_红点")) dot->SetActive(数据.是否开启自动殖民);
    // The shortage label is only ever hidden here; showing it is left to Fun_显示自动殖民. Without this
    // line it could stay on after the player has switched automatic colonisation off.
    if (!数据.是否开启自动殖民)
        if (auto* t = Fun_Get控件<Text>("Text_缺少资源标签")) t->gameObject().SetActive(false);
}

void 殖民页面::Celebrate(const 殖民完成& done) {
    // Planets finished while the page is hidden pass without a celebration, and it is not made up
    // later.
    if (done.kind == 殖民完成::无 || !gameObject().activeInHierarchy()) return;
    // The celebration object is made when first needed and then reused through its handle. If the
    // layer or the object can't be had, the handle stays empty and the next completion tries
    // again.
    if (!庆祝) {
        // Above the pages, below the boxes: the galaxy's congratulation box opens with it and
        // must stay readable over the rings and particles.
        GameObject* layer = Mod_ui管理器::GetInstance().GetLayerFather(枚举_UI层级::Top);
        if (!layer) return;
        GameObject* made = Mod_资源加载::GetInstance().Fun_同步加载<GameObject>(kCelebrationPath);
        if (!made) return;
        made->SetParent(layer);
        庆祝 = made->handle();
    }
    GameObject* shown = 庆祝.get();
    auto* play = shown ? shown->GetComponent<Mod_殖民庆祝>() : nullptr;
    if (!play) return;
    // The page's centre serves when the colonise button is missing; otherwise the effect starts
    // from the button.
    engine::ui::Vec2 centre = engine::ui::WorldRectOf(&gameObject()).center();
    if (auto* b = Fun_Get控件<Button>("点击殖民"))
        if (auto* rt = engine::ui::RectOf(&b->gameObject())) centre = rt->position();
    // Read after the completion check has moved the record on, so for a finished galaxy it names
    // the next one, while done carries the name of the one just finished. For a planet it gives
    // the number left, such as 10 - 3 = 7.
    const Zdy_殖民数据& 数据 = Record();
    if (done.kind == 殖民完成::星系)
        play->Fun_播放(kGalaxyDone, TextFormat("{0}已全部殖民，前往{1}", done.星系名, 数据.殖民星系), true,
                       centre);
    else
        play->Fun_播放(kPlanetDone,
                       TextFormat("{0}还剩{1}颗星球", done.星系名, 数据.总殖民次数 - 数据.已殖民次数), false,
                       centre);
}

std::string Fun_殖民进度百分比(const LNumber& 已殖民, const LNumber& 总人口) {
    double share = 0;
    // A total of zero or less is never divided by; the result then reads 0.0%.
    if (static_cast<double>(总人口) > 0) share = static_cast<double>(已殖民 / 总人口);
    // Written as a negated comparison so that NaN becomes 0 along with negative shares.
    if (!(share > 0)) share = 0;
    if (share > 1) share = 1;
    // Tenths of a percent, rounded down: a planet reads 100.0% only when it is full.
    const long tenths = static_cast<long>(std::floor(share * 1000 + 1e-9));
    // A share of 0.12345 gives 123 tenths and reads 12.3%; 0.9996 gives 999 and reads 99.9%. The
    // tiny addition above keeps a quotient a hair under a whole tenth from falling to the one
    // before.
    return TextFormat("{0}.{1}%", tenths / 10, tenths % 10);
}

// ---- menu -------------------------------------------------------------------------------------
void 殖民功能::Fun_一键殖民() {
    Mod_toast::GetInstance().SetText("一键殖民还没有开放，敬请期待");
}

void 殖民功能::Start() {
    殖民数据 = &Record();
    // The window is usually found while still closed, hence the search through inactive objects.
    // If it does not exist yet, OpenUpgrade looks for it again.
    if (GameObject* w = GameObject::FindIncludingInactive(kUpgradeWindowPath)) 一键升级窗口 = w->handle();
    Fun_UI更新();
}

void 殖民功能::OnEnable() {
    // Before Start has run there is nothing to redraw; Start does the first drawing.
    if (殖民数据) Fun_UI更新();
}

void 殖民功能::OnClick(const std::string& btnName) {
    Mod_悬浮窗::OnClick(btnName);
    if (btnName == "Button_点击效率")
        Fun_点击效率升级();
    else if (btnName == "Button_暴击几率")
        Fun_暴击几率升级();
    else if (btnName == "Button_额外殖民")
        Fun_额外殖民升级();
    else if (btnName == "Button_自动殖民")
        Fun_自动殖民升级();
    else if (btnName == "Button_开始自动殖民")
        Fun_开始自动殖民();
    else if (btnName == "Button_关闭自动殖民提示") {
        Record().是否关闭自动殖民提示 = !Record().是否关闭自动殖民提示;
        Fun_UI更新();
    } else if (btnName == "Button_一键殖民")
        Fun_一键殖民();
}

void 殖民功能::Fun_点击效率升级() {
    OpenUpgrade(殖民升级::点击效率);
}
void 殖民功能::Fun_暴击几率升级() {
    OpenUpgrade(殖民升级::暴击几率);
}
void 殖民功能::Fun_额外殖民升级() {
    OpenUpgrade(殖民升级::额外殖民);
}
void 殖民功能::Fun_自动殖民升级() {
    // Unlike the other three upgrades, this one explains itself first, and the upgrade window
    // opens from the confirmation. The menu may have gone by then, so it is held by handle.
    Mod_确定框::GetInstance().Fun_确定框_普通(
        TextFormat("每升一级每秒自动点击数量+5,每次升级需要消耗 等级 * "
                   "10w能源，当前等级{0}，自动点击启动后同样可以手动点击！",
                   Record().自动殖民等级),
        [self = engine::Handle<殖民功能>(this)] {
            if (auto* s = self.get()) s->OpenUpgrade(殖民升级::自动殖民);
        },
        true);
}

// All kinds share one window, so each opening replaces its actions and its price function with
// those for this kind.
void 殖民功能::OpenUpgrade(殖民升级 kind) {
    if (!一键升级窗口)
        if (GameObject* w = GameObject::FindIncludingInactive(kUpgradeWindowPath)) 一键升级窗口 = w->handle();
    GameObject* window = 一键升级窗口.get();
    if (!window) return;
    window->SetActive(true);
    // The two actions outlive this call and are copied on their way into the window. Sharing the
    // amount lets the second one read what the first one spent.
    auto spent = std::make_shared<LNumber>(0);
    auto level = [kind, spent](int n) { *spent = Fun_殖民升级(kind, n); };
    auto after = [spent, self = engine::Handle<殖民功能>(this)](GameObject* at) {
        // When nothing was bought there is no success text, but the menu is redrawn all the same.
        if (static_cast<double>(*spent) > 0)
            Mod_飘字::GetInstance().飘字_普通(TextFormat("升级成功 {0}-{1}", "能源", *spent), at, false,
                                              kUpgradeColour, 0, 24, false);
        if (auto* s = self.get()) s->Fun_UI更新();
    };
    InstallUpgradeActions(window, level, after);
    if (auto* w = window->GetComponent<Mod_一键升级>())
        w->Fun_设置价格([kind](int k) -> std::optional<LNumber> {
            UpgradeRow row = Row(kind);
            const Zdy_殖民数据& 数据 = Record();
            // The k-th level from now is bought at level + k - 1, and has no price once that
            // reaches the cap: at level 8 of 10, k = 2 is priced and k = 3 is not. The sum is made
            // in long long so that a large k can't overflow. Row and record are read at each call,
            // so prices follow the levels bought meanwhile.
            if (static_cast<long long>(数据.*row.level) + k - 1 >= 数据.*row.cap) return std::nullopt;
            return Fun_殖民升级价格(数据.*row.level + k - 1, row.K);
        });
}

void 殖民功能::Fun_开始自动殖民() {
    Zdy_殖民数据& 数据 = Record();
    // The 100000 androids are needed only for switching on; switching off is always allowed. With
    // false they are checked and not taken.
    if (!数据.是否开启自动殖民 && !Warehouse().Fun_是否拥有这么多资源("仿生人", LNumber(100000), false)) {
        Mod_确定框::GetInstance().Fun_确定框_普通(
            "抱歉，最低需要10w仿生人才可以开启自动殖民，现在只可以用手指点哦。", [] {}, true);
        return;
    }
    // Flipped before the message, so the warning about resources appears on switching on and not
    // on switching off.
    数据.是否开启自动殖民 = !数据.是否开启自动殖民;
    if (数据.是否开启自动殖民)
        Mod_信息框::GetInstance().Fun_信息框_普通(
            "自动殖民开始以后消耗的数据和殖民的数据都和你手动点击一样！【如果资源太少，千万不要开启！！！】",
            true, false);
    Fun_UI更新();
}

void 殖民功能::Fun_UI更新() {
    const Zdy_殖民数据& 数据 = Record();
    SetText(*this, "Text_点击效率", TextFormat("点击效率：{0}", 数据.点击效率));
    SetText(*this, "Text_暴击率", TextFormat("暴击率：{0}%", 数据.暴击几率));
    SetText(*this, "Text_额外殖民", TextFormat("额外殖民：{0}", 数据.额外殖民));
    SetText(*this, "Text_自动殖民", TextFormat("每秒自动点击次数：{0}", 数据.每秒自动点击次数));
    // Level 9 of 10 reads Lv9; at the cap or above it reads Max.
    auto lv = [](int level, int cap) {
        return level < cap ? TextFormat("Lv{0}", level) : std::string("Max");
    };
    SetText(*this, "Text_点击效率等级", lv(数据.点击等级, 数据.点击最大等级));
    SetText(*this, "Text_暴击几率等级", lv(数据.暴击等级, 数据.暴击最大等级));
    SetText(*this, "Text_额外殖民等级", lv(数据.额外等级, 数据.额外最大等级));
    SetText(*this, "Text_自动殖民等级", lv(数据.自动殖民等级, 数据.自动殖民最大等级));
    SetText(*this, "Text_关闭自动殖民提示",
            数据.是否关闭自动殖民提示 ? "关闭自动殖民提示" : "开启自动殖民提示");
    Fun_是否自动殖民();
    // The page shows values from the same record, such as the cost of a press and the menu
    // button's dot, so it is redrawn too, even while hidden. Its own redraw does not call back
    // into the menu.
    if (GameObject* page = GameObject::FindIncludingInactive(kColonyPagePath))
        if (auto* p = page->GetComponent<殖民页面>()) p->Fun_UI更新();
}

void 殖民功能::Fun_是否自动殖民() {
    const bool on = Record().是否开启自动殖民;
    // The button names what a press will do, not the present state, which the dot shows.
    SetText(*this, "Text_开始自动殖民", on ? "停止自动殖民" : "开始自动殖民");
    if (auto* b = Fun_Get控件<Button>("Button_开始自动殖民"))
        if (GameObject* dot = b->gameObject().Find("Image_红点")) dot->SetActive(on);
}

void RegisterColonizationComponents() {
    // The page's visual components are registered along with it, so the caller needs only this one
    // function.
    RegisterColonyLookComponents();
    engine::RegisterComponentType<殖民页面>("殖民页面");
    engine::RegisterComponentType<殖民功能>("殖民功能");
}
