// The warehouse page and the shop.
#include "game/features/shop.hpp"

#include <charconv>

#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/render/theme.hpp"
#include "engine/ui/widgets.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/mod_method.hpp"
#include "game/services/scene_paths.hpp"
#include "game/state/ad_data.hpp"
#include "game/state/global_data.hpp"
#include "game/ui/mod_resource_loader.hpp"
#include "game/ui/panel_text.hpp"
#include "game/ui/popups.hpp"

using engine::GameObject;
using engine::ui::Text;

namespace {
// Shows the warehouse stock in rows that follow warehouse events, and trades resources against
// energy (能源) through a buy window, a sell window and a bulk sale run as the reward of a video.
// Prices come from the warehouse's conversion ratio, the sell price being derived from the buy
// price, and the stock is read afresh from the shared warehouse for each display or trade. Rows
// are built in Start and begin hidden; a refresh then decides which ones show. A goods row first
// shows its window, then hands it the resource name, from which the window sets its price.
Date_仓库数据& Warehouse() {
    return Date_仓库数据::GetInstance();
}

// A row template instantiated under a content object, placed to fill its slot.
GameObject* NewRow(const char* templatePath, GameObject* content) {
    GameObject* row = Mod_资源加载::GetInstance().Fun_同步加载<GameObject>(templatePath);
    // Null comes back only when the template fails to load, and callers skip that resource. A
    // missing content object still yields a row, just one without a parent.
    if (!row) return nullptr;
    if (content) row->SetParent(content);
    Mod_方法::Fun_UI位置初始化(row);
    Mod_方法::Fun_UI缩放初始化(row);
    return row;
}

const char* kBuyWindow = scene_path::购买窗口;
const std::string k数量 = "Text_数量", k速度 = "Text_速度";
const char* kSellWindow = scene_path::出售窗口;
}  // namespace

LNumber Fun_购买价格(const std::string& 资源名称) {
    return Warehouse().Fun_比列转化(资源名称, "能源", LNumber(1));
}

LNumber Fun_出售价格(const std::string& 资源名称) {
    LNumber half = Fun_购买价格(资源名称) / 2;
    // The floor is tested before the cut, so it catches only a half that is zero or negative: a
    // buy price of 5 gives 2.5 and then 2, while 1 gives 0.5, passes this test and is cut to 0.
    if (static_cast<double>(half) <= 0) half = LNumber(1);
    return LNumber::Fun_返回整数(half);
}

// ---- warehouse page ---------------------------------------------------------------------------
void 仓库模板::Fun_初始化(const std::string& name) {
    资源名称 = name;
    SetText(*this, "Text_名称", TextFormat("{0}：", name));
}

bool 仓库模板::Fun_刷新(const std::string& 反馈效率) {
    LNumber amount = Warehouse().Fun_获取资源数量(资源名称);
    if (auto* count = Fun_Get控件<engine::ui::Text>(k数量, 数量控件_)) {
        std::string key;
        AppendTextKey(key, amount);
        SetTextFrom(*count, 数量_, key, [&] { return amount.ToString(); });
    }
    // An empty rate means the event carried none, so the rate already on the row stays.
    if (!反馈效率.empty()) {
        if (auto* speed = Fun_Get控件<engine::ui::Text>(k速度, 速度控件_)) {
            // The rate arrives as text, so its direction is read from the minus sign it contains:
            // "-5" becomes "-5/s" in the loss colour, "5" becomes "+5/s", and "0" becomes "+0/s"
            // in grey.
            const bool falling = 反馈效率.find('-') != std::string::npos;
            SetTextFrom(*speed, 速度_, 反馈效率,
                        [&] { return TextFormat(falling ? "{0}/s" : "+{0}/s", 反馈效率); });
            // Growth in the gain colour, decline in the loss colour, a standstill in plain grey.
            speed->color = falling           ? engine::ui::theme::loss
                           : 反馈效率 == "0" ? engine::ui::theme::textSecondary
                                             : engine::ui::theme::gain;
        }
    }
    // As the value as a double is positive, without the power for the common case: from a
    // magnitude of 0 up the power is at least 1.
    return amount.coefficient > 0 && (amount.magnitude >= 0 || static_cast<double>(amount) > 0);
}

void 仓库页面::Awake() {
    Mod_ui基类::Awake();
    // Registered in Awake so that the listener exists before Start builds the rows and sends one
    // event for each of them.
    listener_ =
        engine::Events().Register<Event_仓库更新>([this](const Event_仓库更新& e) { Fun_仓库更新(e); }, this);
}

void 仓库页面::OnDestroy() {
    // The listener captures this, so it must not outlive the page.
    engine::Events().Unregister(listener_);
}

void 仓库页面::Start() {
    Fun_初始化();
}

void 仓库页面::Fun_初始化() {
    GameObject* content = gameObject().Find("范围/Scroll View/Viewport/Content");
    for (const std::string& name : Warehouse().List_所有资源) {
        GameObject* row = NewRow("UI/仓库页面/仓库模板", content);
        if (!row) continue;
        auto* t = row->GetComponent<仓库模板>();
        if (!t) continue;
        t->Init();
        t->Fun_初始化(name);
        Dict_仓库模板[name] = engine::Handle<仓库模板>(t);
        row->SetActive(false);
        // Sent last on purpose: the handler finds the row through the map and decides its
        // visibility, which a hide after the event would undo. The empty rate fills in the amount
        // only.
        engine::Events().Send(Event_仓库更新{name, ""});
    }
}

void 仓库页面::Fun_仓库更新(const Event_仓库更新& e) {
    auto it = Dict_仓库模板.find(e.key);
    if (it == Dict_仓库模板.end()) return;
    仓库模板* row = it->second.get();
    if (!row) return;
    // While the page is hidden an event leaves just a note on its row, so many events for one
    // resource cost a single redraw at the next showing.
    if (!gameObject().activeInHierarchy()) {
        row->Fun_记下(e.每秒增加效率);
        return;
    }
    row->gameObject().SetActive(row->Fun_刷新(e.每秒增加效率));
}

void 仓库页面::OnEnable() {
    // The rows that had events while the page was hidden show the stock as it is now and the last
    // rate that came.
    for (auto& [name, handle] : Dict_仓库模板) {
        仓库模板* row = handle.get();
        if (!row || !row->待刷新) continue;
        row->待刷新 = false;
        row->gameObject().SetActive(row->Fun_刷新(row->待显示效率));
        // Cleared after use, so that a later note without a rate leaves the rate text alone
        // instead of writing this old one again.
        row->待显示效率.clear();
    }
}

// ---- buy and sell windows ---------------------------------------------------------------------
void 购买商品::Fun_初始化(const std::string& name) {
    资源名称 = name;
    // The price is fixed here and used by both the total line and the purchase, so the two agree.
    // It has to be set before Fun_合计, which multiplies by it.
    价格 = Fun_购买价格(name);
    SetText(*this, "Text_价格", TextFormat("价格：1 == {0}【能源】", 价格));
    Fun_合计();
}

void 购买商品::Start() {
    // The total follows the typing; Enter in the field buys.
    if (auto* field = Fun_Get控件<engine::ui::InputField>("InputField_购买数量")) {
        // The listeners hold a handle instead of this, and do nothing once the window is gone.
        engine::Handle<购买商品> self(this);
        field->onValueChanged.AddListener([self](const std::string&) {
            if (auto* p = self.get()) p->Fun_合计();
        });
        field->onSubmit.AddListener([self](const std::string&) {
            if (auto* p = self.get()) p->Fun_购买();
        });
    }
    Fun_合计();
}

void 购买商品::Fun_合计() {
    auto* total = Fun_Get控件<engine::ui::Text>("Text_合计");
    auto* field = Fun_Get控件<engine::ui::InputField>("InputField_购买数量");
    if (!total || !field) return;
    const std::string& text = field->text();
    int n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be one number: "12a" parses as 12 but stops before the end, and a value
    // too large for int sets the error code. Both get the input hint, as do an empty field, 0 and
    // 1000001.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < 1 || n > 1000000) {
        total->SetText("合计：输入1～1000000的数量");
        return;
    }
    const LNumber cost = 价格 * static_cast<double>(n);
    const LNumber held = Warehouse().Fun_获取资源数量("能源");
    // With a price of 30, a quantity of 10 and 250 energy held, the cost is 300 and the line
    // reports 50 short.
    total->SetText(held >= cost
                       ? TextFormat("合计：{0}能源，买后剩{1}", cost, held - cost)
                       : TextFormat("合计：<color=#E53C3C>{0}能源</color>，还差{1}", cost, cost - held));
}

void 购买商品::Fun_购买() {
    auto* field = Fun_Get控件<engine::ui::InputField>("InputField_购买数量");
    if (!field) return;
    const std::string& text = field->text();
    int n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return;  // not a whole number
    if (n < 1 || n > 1000000) {
        Mod_信息框::GetInstance().Fun_信息框_普通("购买的数量不能小于0或者大于100w", true, false);
        return;
    }
    LNumber cost = 价格 * static_cast<double>(n);
    // The goods are added only once this check has passed. A refusal shows the shortage prompt
    // with the full cost and ends the purchase.
    if (!Warehouse().Fun_是否拥有这么多资源("能源", cost, true)) {
        Date_全局数据::Fun_资源不足提示("能源", cost);
        return;
    }
    Warehouse().Fun_资源增加(资源名称, LNumber(n));
    // The quantity stays in the field, so the total line is worked out again against the energy
    // now held.
    Fun_合计();
    // A success that asks nothing: a toast, not a box to close.
    Mod_toast::GetInstance().SetText(TextFormat("能源-{0}，{1}+{2}", cost, 资源名称, n));
}

void 购买商品::OnClick(const std::string& btnName) {
    Mod_ui基类::OnClick(btnName);
    if (btnName == "Button_一键购买")
        Fun_购买();
    else if (btnName == "Button_关闭1")
        gameObject().SetActive(false);
}

void 出售商品::OnEnable() {
    // An id of 0 means not listening, so a repeated OnEnable cannot register a second listener.
    if (listener_ == 0)
        listener_ = engine::Events().Register<Event_仓库更新>(
            [this](const Event_仓库更新& e) {
                if (e.key == 资源名称) ShowStock();
            },
            this);
    // Shown again for the same resource: the line may have missed changes while hidden.
    if (!资源名称.empty()) ShowStock();
}

void 出售商品::OnDisable() {
    StopListening();
}

void 出售商品::OnDestroy() {
    StopListening();
}

void 出售商品::StopListening() {
    engine::Events().Unregister(listener_);
    // Back to 0, so that the next OnEnable registers again.
    listener_ = 0;
}

void 出售商品::ShowStock() {
    SetText(*this, "Text_库存", TextFormat("仓库{0}：{1}", 资源名称, Warehouse().Fun_获取资源数量(资源名称)));
}

void 出售商品::Fun_初始化(const std::string& name) {
    资源名称 = name;
    价格 = Fun_出售价格(name);
    SetText(*this, "Text_价格", TextFormat("价格：1 == {0}【能源】", 价格));
    // The window is already visible when a goods row calls this, and OnEnable may have drawn the
    // previous resource's stock; this line replaces it.
    ShowStock();
}

void 出售商品::Fun_出售资源(bool 是否全部) {
    LNumber amount = Warehouse().Fun_获取资源数量(资源名称);
    // Half is cut to whole units: a stock of 7 sells 3, which brings 45 energy at a price of 15,
    // and a stock of 1 sells nothing. Selling everything keeps the fraction in the amount.
    if (!是否全部) amount = LNumber::Fun_返回整数(amount / 2);
    // A stock can read below zero for a second (two facilities took the same input); there is
    // nothing to sell then, and a negative sale would take energy away.
    if (amount < 0) amount = LNumber::zero;
    LNumber gain = amount * 价格;
    Warehouse().Fun_资源减少(资源名称, amount);
    Warehouse().Fun_资源增加("能源", gain);
    Mod_toast::GetInstance().SetText(TextFormat("出售获得的能源为{0}", gain));
    ShowStock();
}

void 出售商品::OnClick(const std::string& btnName) {
    Mod_ui基类::OnClick(btnName);
    if (btnName == "Button_出售一半")
        Fun_出售资源(false);
    else if (btnName == "Button_全部出售")
        Fun_出售资源(true);
    else if (btnName == "Button_关闭1")
        gameObject().SetActive(false);
}

// ---- goods row --------------------------------------------------------------------------------
void 商品模板::FindWindows() {
    // The windows may be inactive, hence the search that includes such objects. Each is looked up
    // only while its handle is empty, so a click retries what Start did not find.
    if (!购买窗口)
        if (GameObject* w = GameObject::FindIncludingInactive(kBuyWindow)) 购买窗口 = w->handle();
    if (!出售窗口)
        if (GameObject* w = GameObject::FindIncludingInactive(kSellWindow)) 出售窗口 = w->handle();
}

void 商品模板::Start() {
    FindWindows();
}

void 商品模板::Fun_初始化(const std::string& name) {
    SetText(*this, "Text_名称", name);
    资源名称 = name;
}

void 商品模板::OnClick(const std::string& btnName) {
    Mod_ui基类::OnClick(btnName);
    FindWindows();
    if (btnName == "Button_购买") {
        if (GameObject* w = 购买窗口.get()) {
            w->SetActive(true);
            if (auto* p = w->GetComponent<购买商品>()) p->Fun_初始化(资源名称);
        }
    } else if (btnName == "Button_出售") {
        if (GameObject* w = 出售窗口.get()) {
            w->SetActive(true);
            if (auto* p = w->GetComponent<出售商品>()) p->Fun_初始化(资源名称);
        }
    }
}

// ---- shop -------------------------------------------------------------------------------------
void 星际商店::Start() {
    广告key = "全部出售";
    广告数据 = &Date_广告数据::GetInstance().Fun_获取广告信息(广告key);
    // The daily limit is written to the ad record before the cooldown object is built on that
    // record. Both sell-everything buttons play through this one object.
    广告数据->最大观看次数 = 每天最多提取次数;
    广告_全部出售 =
        std::make_unique<Mod_广告冷却>(Fun_Get控件<engine::ui::Button>("Button_出售所有_一半"), *广告数据);
    Fun_初始化();
    Fun_刷新();
    started_ = true;
}

void 星际商店::OnEnable() {
    // Before Start has run there are no rows to refresh, and Start does the first refresh itself.
    if (started_) Fun_刷新();
}

void 星际商店::Fun_初始化() {
    GameObject* content = gameObject().Find("悬浮窗口模板/内容/Scroll View/Viewport/Content");
    for (const std::string& name : Warehouse().List_所有资源) {
        // Energy is the currency of every trade here, so it gets no goods row.
        if (name == "能源") continue;
        GameObject* row = NewRow("UI/星际商店/商品模板", content);
        if (!row) continue;
        if (auto* t = row->GetComponent<商品模板>()) {
            t->Init();
            t->Fun_初始化(name);
        }
        Dict_所有模板[name] = row->handle();
        row->SetActive(false);
    }
}

void 星际商店::Fun_刷新() {
    // A warehouse entry is enough to show a row, whatever its amount. Rows are not hidden again
    // here, so a sold-out resource can still be bought.
    for (const auto& [name, stock] : Warehouse().Dict_仓库数据) {
        auto it = Dict_所有模板.find(name);
        if (it != Dict_所有模板.end())
            if (GameObject* row = it->second.get()) row->SetActive(true);
    }
    // A hint in place of an empty list, until the first tradeable resource arrives.
    bool any = false;
    for (const auto& [name, row] : Dict_所有模板) any = any || (row && row->activeSelf());
    if (GameObject* hint = gameObject().Find("悬浮窗口模板/内容/提示_空")) hint->SetActive(!any);
}

LNumber Fun_出售全部资源(bool 是否全部出售) {
    LNumber total(0);
    // The names are copied first because each sale changes the warehouse, and adding an entry
    // while iterating over its map could invalidate the loop.
    std::vector<std::string> names;
    for (const auto& [name, stock] : Warehouse().Dict_仓库数据) names.push_back(name);
    for (const std::string& name : names) {
        if (name == "能源") continue;
        LNumber amount = Warehouse().Fun_获取资源数量(name);
        // Below 2 a half would be cut to nothing (1.5 gives 0.75, then 0). The same limit applies
        // when selling everything, and it also skips negative stocks.
        if (static_cast<double>(amount) < 2) continue;
        if (!是否全部出售) amount = LNumber::Fun_返回整数(amount / 2);
        LNumber gain = amount * Fun_出售价格(name);
        Warehouse().Fun_资源减少(name, amount);
        Warehouse().Fun_资源增加("能源", gain);
        total += gain;
    }
    return total;
}

void 星际商店::Fun_全部出售(bool 是否全部出售) {
    if (广告_全部出售)
        广告_全部出售->Fun_播放广告([是否全部出售] {
            LNumber total = Fun_出售全部资源(是否全部出售);
            Mod_toast::GetInstance().SetText(TextFormat("出售一共获得的能源为{0}", total));
        });
}

void 星际商店::OnClick(const std::string& btnName) {
    Mod_ui基类::OnClick(btnName);
    if (btnName == "Button_出售所有_一半") {
        // The click itself sells nothing: confirming starts the video, with false for half here
        // and true for everything in the branch below. The handle is checked at that moment
        // because the shop may be gone by then.
        Mod_确定框::GetInstance().Fun_确定框_普通(
            "因为全部出售会导致很多功能停产，所以只出售一半，建议资源多了后在出售！恰饭功能，如果想知道具体出"
            "售价格可以单独点"
            "击该资源得出售按钮，进去查看。",
            [self = engine::Handle<星际商店>(this)] {
                if (auto* s = self.get()) s->Fun_全部出售(false);
            },
            true);
    } else if (btnName == "Button_出售所有_全部") {
        Mod_确定框::GetInstance().Fun_确定框_普通(
            "全部出售可能会导致需要消耗矿石的设施停产，一定要考虑清楚！恰饭功能，如果想知道具体出售价格可以单"
            "独点击该资源得出"
            "售按钮，进去查看。",
            [self = engine::Handle<星际商店>(this)] {
                if (auto* s = self.get()) s->Fun_全部出售(true);
            },
            true);
    }
}

void RegisterShopComponents() {
    engine::RegisterComponentType<仓库页面>("仓库页面");
    engine::RegisterComponentType<仓库模板>("仓库模板");
    engine::RegisterComponentType<星际商店>("星际商店");
    engine::RegisterComponentType<商品模板>("商品模板");
    engine::RegisterComponentType<出售商品>("出售商品");
    engine::RegisterComponentType<购买商品>("购买商品");
}
