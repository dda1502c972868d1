// The roulette window: paying for draws, the one-second wait, prizes and the jackpot.
#include "game/features/lottery_panel.hpp"

#include <memory>

#include "engine/core/scene.hpp"
#include "engine/time/timers.hpp"
#include "engine/ui/widgets.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/mod_method.hpp"
#include "game/state/global_data.hpp"
#include "game/state/managers.hpp"
#include "game/state/statistics.hpp"
#include "game/state/warehouse.hpp"
#include "game/ui/popups.hpp"

using engine::ui::Button;
using engine::ui::Text;

namespace {
Zdy_抽奖数据& Data() {
    return Date_抽奖数据::GetInstance().抽奖数据;
}
}  // namespace

// Settles a batch that is already paid for: it takes no energy and does not touch the draw count
// except for the reset at the end. Prizes are summed first and credited in one go, so the text,
// the statistics and the warehouse all come from the same total.
抽奖结果 Fun_开奖(int n) {
    Zdy_抽奖数据& d = Data();
    Date_抽奖数据::GetInstance().Fun_获取奖池奖金();
    const int price = static_cast<int>(static_cast<double>(d.抽奖价格));
    // The lower bound of a prize is a tenth of the price, the upper bound passed is price - 1: a
    // price of 1000 gives the bounds 100 and 999.
    const int low = static_cast<int>(static_cast<double>(LNumber::Fun_返回整数(d.抽奖价格 / 10)));
    std::string lines;
    LNumber total(0);
    LNumber largest(0);  // the statistics keep the largest single prize
    for (int i = 0; i < n; ++i) {
        int prize = Mod_方法::RandomRange(low, price - 1);
        lines += TextFormat("能源+{0}\n", prize);
        total += LNumber(prize);
        if (LNumber(prize) > largest) largest = LNumber(prize);
    }
    // Tested once per batch after the loop, so a hundredfold draw has one jackpot chance, not a
    // hundred. The counter already includes this batch.
    if (LNumber(d.抽奖次数) >= d.多少次后重置 && Mod_方法::Fun_随机概率_单_整(33)) {
        lines += TextFormat("能源+{0}", d.奖池奖金);
        total += d.奖池奖金;
        if (d.奖池奖金 > largest) largest = d.奖池奖金;
    }
    Date_统计数据::GetInstance().Fun_记抽奖(n, largest);
    抽奖结果 r{TextFormat("总中奖金额：{0}\n", total) + lines, total};
    Date_仓库数据::GetInstance().Fun_资源增加("能源", total);
    // Strictly greater, while the jackpot test accepts equality. With a threshold of 100, a
    // counter of exactly 100 can win and stays; 95 plus a batch of 10 gives 105, which can win and
    // then restarts at 1, dropping the surplus.
    if (LNumber(d.抽奖次数) > d.多少次后重置) d.抽奖次数 = 1;
    return r;
}

void 轮盘抽奖::Start() {
    抽奖数据 = &Data();
    Fun_UI更新();
    started_ = true;
}

void 轮盘抽奖::OnEnable() {
    // A show that comes before Start is skipped; Start draws the window itself.
    if (started_) Fun_UI更新();
}

void 轮盘抽奖::Fun_UI更新() {
    Date_抽奖数据::GetInstance().Fun_获取奖池奖金();
    const Zdy_抽奖数据& d = Data();
    auto set = [this](const char* name, const std::string& text) {
        if (auto* t = Fun_Get控件<Text>(name)) t->SetText(text);
    };
    set("Text_xx", TextFormat("抽奖的次数越多获得的奖励越丰富，{0}次后重置", d.多少次后重置));
    set("Text_qs", TextFormat("抽奖玩的就是心跳，每抽一次最大奖金+{0}，【{1}】能源抽奖一次",
                              d.没抽一次最大奖金增加数量, d.抽奖价格));
    set("Text_最大奖金", TextFormat("最大奖金：{0}，抽中几率5000分之一！！！", d.奖池奖金));
    set("Text_抽奖次数", TextFormat("抽奖次数：{0}/{1}", d.抽奖次数, d.多少次后重置));
}

void 轮盘抽奖::SetInteractable(const std::string& button, bool on) {
    if (auto* b = Fun_Get控件<Button>(button)) b->interactable = on;
}

void 轮盘抽奖::Fun_一键抽奖(int n, int 抽奖时间) {
    // One request at a time: the panel has room for a single waiting result, and a second request
    // would overwrite it.
    if (是否开启抽奖) {
        Mod_信息框::GetInstance().Fun_信息框_普通("等待上一次抽奖完毕后才可以再次抽奖。", true, false);
        return;
    }
    是否开启抽奖 = true;
    SetInteractable("Button_关闭", false);
    Zdy_抽奖数据& d = Data();
    LNumber cost = d.抽奖价格 * static_cast<double>(n);
    // With true as the last argument the call also takes the energy; there is no other charge in
    // this method.
    if (!Date_仓库数据::GetInstance().Fun_是否拥有这么多资源("能源", cost, true)) {
        Date_全局数据::Fun_资源不足提示("能源", cost);
        // Undoes the lock taken above; without this a refused request would leave the window
        // impossible to close or draw from.
        SetInteractable("Button_关闭", true);
        是否开启抽奖 = false;
        return;
    }
    // The name is built from n, so a batch size needs a button of the same name: n = 10 gives
    // "Button_抽奖x10".
    const std::string button = TextFormat("Button_抽奖x{0}", n);
    engine::GameObject* anchor = nullptr;
    if (auto* b = Fun_Get控件<Button>(button)) anchor = b->gameObject().Find("Text");
    Mod_飘字::GetInstance().飘字_普通(TextFormat("能源-{0}", cost), anchor, false, "E53C3C", 0, 24, false);
    SetInteractable(button, false);
    // Counted at payment, before the wait, so Fun_开奖 compares the threshold with a counter that
    // includes these draws.
    d.抽奖次数 += n;
    Fun_UI更新();
    if (auto* t = Fun_Get控件<Text>("Text_抽奖反馈")) t->SetText("抽奖中……");

    // The draws are paid for: the result comes even if the window is hidden or destroyed meanwhile,
    // so the wait is not bound to the panel; the panel is updated only while it still exists. The
    // panel keeps a copy to settle the request early on pause or quit; whichever runs first pays.
    engine::Handle<轮盘抽奖> self(this);
    // Shared through a pointer because the panel and the timer hold separate copies of the
    // function; a plain bool would be copied along with them and the batch would pay twice.
    auto settled = std::make_shared<bool>(false);
    待开奖_ = [self, n, button, settled] {
        if (*settled) return;
        *settled = true;
        if (auto* p = self.get())
            if (auto* t = p->Fun_Get控件<Text>("Text_抽奖反馈")) t->SetText("抽奖完毕");
        // Outside the handle checks on purpose: the prizes are credited even when the panel no
        // longer exists.
        抽奖结果 r = Fun_开奖(n);
        Mod_信息框::GetInstance().Fun_信息框_自动销毁(r.文本, 5);  // a result that asks nothing
        if (auto* p = self.get()) {
            p->Fun_UI更新();
            p->是否开启抽奖 = false;
            p->待开奖_ = nullptr;  // never the copy running here: the timer's, or one moved out
            if (auto* t = p->Fun_Get控件<Text>("Text_抽奖反馈")) t->SetText("……");
            p->SetInteractable("Button_关闭", true);
            p->SetInteractable(button, true);
        }
    };
    engine::timers::Delay({}, 抽奖时间, [result = 待开奖_] { result(); });
}

void 轮盘抽奖::Fun_立即开奖() {
    if (!待开奖_) return;
    // Moved out first because the function clears 待开奖_ while it runs, which would destroy it in
    // the middle of its own call. The member is then set to null explicitly, since a moved-from
    // std::function has no specified state.
    auto result = std::move(待开奖_);
    待开奖_ = nullptr;
    result();
    SaveAllData();
}

void 轮盘抽奖::OnApplicationPause(bool paused) {
    if (paused && 是否开启抽奖) Fun_立即开奖();
}

void 轮盘抽奖::OnApplicationQuit() {
    if (是否开启抽奖) Fun_立即开奖();
}

void 轮盘抽奖::OnClick(const std::string& btnName) {
    Mod_ui基类::OnClick(btnName);
    if (btnName == "Button_抽奖x1")
        Fun_一键抽奖(1, 1);
    else if (btnName == "Button_抽奖x10")
        Fun_一键抽奖(10, 1);
    else if (btnName == "Button_抽奖x50")
        Fun_一键抽奖(50, 1);
    else if (btnName == "Button_抽奖x100")
        Fun_一键抽奖(100, 1);
}

void RegisterLotteryComponents() {
    engine::RegisterComponentType<轮盘抽奖>("轮盘抽奖");
}
