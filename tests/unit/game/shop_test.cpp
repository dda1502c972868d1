// The warehouse page and the shop: prices, the buy and sell windows with their checks, the
// sell-everything reward, and rows shown and hidden as stock comes and goes.
#include <filesystem>
#include <string>

#include "engine/events/event_bus.hpp"
#include "engine/render/theme.hpp"
#include "engine/save/save.hpp"
#include "game/ads/ads_setup.hpp"
#include "game/ads/rewarded_ad.hpp"
#include "game/features/shop.hpp"
#include "game/state/warehouse.hpp"
#include "game/ui/popups.hpp"
#include "text_fit.hpp"
#include "ui_fixture.hpp"

namespace {
Date_仓库数据& W() {
    return Date_仓库数据::GetInstance();
}
void Click(GameObject* root, const std::string& path) {
    GameObject* b = root->Find(path);
    ASSERT_NE(b, nullptr) << path;
    b->GetComponent<Button>()->onClick.Invoke();
}
const std::string kIndent = "\u3000\u3000";
}  // namespace

class Shop : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        RegisterShopComponents();
        RegisterAdComponents();
    }
    GameObject* OpenShop() {
        GameObject* shop = engine::Instantiate("UI/窗口大全/星际商店", windows);
        shop->SetActive(true);
        Frames(1);
        return shop;
    }
};

TEST_F(Shop, PricesFollowTheTableAndTheSellRule) {
    struct Case {
        const char* name;
        double buy, sell;
    } cases[] = {{"金矿", 30, 15}, {"粮食", 2, 1}, {"能源", 1, 0}, {"不存在的资源", 0, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<double>(Fun_购买价格(c.name)), c.buy) << c.name;
        EXPECT_EQ(static_cast<double>(Fun_出售价格(c.name)), c.sell) << c.name;
    }
}

TEST_F(Shop, SellWindowSellsAllOrTheWholeHalf) {
    GameObject* shop = OpenShop();
    SetStock("金矿", 7);
    SetStock("能源", 0);
    Frames(1);
    struct Case {
        double held;
        const char* button;
        double left, energy;
    } cases[] = {{7, "Button_全部出售", 0, 105},
                 {7, "Button_出售一半", 4, 45},
                 {1, "Button_出售一半", 1, 0},
                 // Two consumers of one input can leave it below zero until the next second;
                 // selling then sells nothing rather than charging energy.
                 {-7, "Button_全部出售", 0, 0},
                 {-7, "Button_出售一半", 0, 0}};
    for (const auto& c : cases) {
        SetStock("金矿", c.held);
        SetStock("能源", 0);
        GameObject* sell = shop->Find("悬浮窗口模板/内容/出售窗口");
        sell->SetActive(true);
        auto* panel = sell->GetComponent<出售商品>();
        panel->Fun_初始化("金矿");
        EXPECT_EQ(panel->Fun_Get控件<Text>("Text_价格")->text(), "价格：1 == 15【能源】");
        Click(sell, std::string("**/") + c.button);
        EXPECT_EQ(Held("金矿"), c.left) << c.button;
        EXPECT_EQ(Held("能源"), c.energy) << c.button;
        Frames(2);
        EXPECT_EQ(LastToast(), "出售获得的能源为" + LNumber(c.energy).ToString());  // a toast, not a box
        EXPECT_EQ(LastBox(), "");
        EXPECT_EQ(panel->Fun_Get控件<Text>("Text_库存")->text(), "仓库金矿：" + LNumber(c.left).ToString());
    }
}

// The stock line follows the warehouse while the window is open (a producer adding every second,
// a sale elsewhere); closed, it listens no more, and opening it again shows the stock at once.
TEST_F(Shop, SellWindowStockLineFollowsTheStockWhileOpen) {
    SetStock("金矿", 7);
    GameObject* shop = OpenShop();
    GameObject* row = shop->GetComponent<星际商店>()->Dict_所有模板["金矿"].get();
    ASSERT_NE(row, nullptr);
    const std::size_t listeners = engine::Events().ListenerCount<Event_仓库更新>();
    Click(row, "Button_出售");
    GameObject* sell = shop->Find("悬浮窗口模板/内容/出售窗口");
    ASSERT_TRUE(sell->activeSelf());
    auto stockLine = [&] { return TextOf(sell, "**/Text_库存"); };
    EXPECT_EQ(stockLine(), "仓库金矿：7");
    EXPECT_EQ(engine::Events().ListenerCount<Event_仓库更新>(), listeners + 1);
    W().Fun_资源增加("金矿", LNumber(5));
    EXPECT_EQ(stockLine(), "仓库金矿：12");
    W().Fun_资源减少("金矿", LNumber(2));
    EXPECT_EQ(stockLine(), "仓库金矿：10");
    W().Fun_资源增加("粮食", LNumber(3));  // another resource leaves the line alone
    EXPECT_EQ(stockLine(), "仓库金矿：10");

    Click(sell, "**/Button_关闭1");
    EXPECT_FALSE(sell->activeSelf());
    EXPECT_EQ(engine::Events().ListenerCount<Event_仓库更新>(), listeners);
    W().Fun_资源增加("金矿", LNumber(1));
    EXPECT_EQ(stockLine(), "仓库金矿：10");
    Click(row, "Button_出售");
    EXPECT_EQ(stockLine(), "仓库金矿：11");

    // Destroyed while open (the shop goes with its windows): no listener is left behind.
    engine::Destroy(shop);
    Frames(1);
    EXPECT_EQ(engine::Events().ListenerCount<Event_仓库更新>(), listeners);
    W().Fun_资源增加("金矿", LNumber(1));
}

TEST_F(Shop, BuyWindowChecksTheQuantityAndTheEnergy) {
    struct Case {
        const char* typed;
        double energyBefore, food, energyAfter;
        const char* box;  // empty: no message
    } cases[] = {
        {"0", 5e6, 0, 5e6, "购买的数量不能小于0或者大于100w"},
        {"1000001", 5e6, 0, 5e6, "购买的数量不能小于0或者大于100w"},
        {"1000000", 5e6, 1e6, 3e6, "能源-200 万，粮食+1000000"},
        {"abc", 5e6, 0, 5e6, ""},
        {"10", 5, 0, 5, "抱歉，你的【能源】不足"},
    };
    for (const auto& c : cases) {
        SetStock("粮食", 0);
        SetStock("能源", c.energyBefore);
        TearDown();  // a fresh world: no earlier boxes
        SetUp();
        GameObject* shop = OpenShop();
        GameObject* buy = shop->Find("悬浮窗口模板/内容/购买窗口");
        buy->SetActive(true);
        auto* panel = buy->GetComponent<购买商品>();
        panel->Fun_初始化("粮食");
        auto* field = panel->Fun_Get控件<engine::ui::InputField>("InputField_购买数量");
        SetStock("能源", c.energyBefore);
        field->SetText(c.typed);
        Click(buy, "**/Button_一键购买");
        Frames(2);
        EXPECT_EQ(Held("粮食"), c.food) << c.typed;
        EXPECT_EQ(Held("能源"), c.energyAfter) << c.typed;
        // A refusal is a box; the purchase itself is a toast.
        const bool bought = c.food > 0;
        const std::string said = bought ? LastToast() : LastBox();
        if (*c.box)
            EXPECT_NE(said.find(c.box), std::string::npos) << c.typed << " got " << said;
        else
            EXPECT_EQ(LastBox(), "") << c.typed;
        if (bought) {
            EXPECT_EQ(LastBox(), "") << c.typed;
        }
    }
}

TEST_F(Shop, SellEverythingSkipsEnergyAndSmallStocksAndReportsTheSum) {
    SetStock("能源", 10);
    SetStock("金矿", 7);    // 7 x 15
    SetStock("粮食", 1);    // below 2: kept
    SetStock("仿生人", 9);  // buy 5, sell 2: 9 x 2
    LNumber total = Fun_出售全部资源(true);
    EXPECT_EQ(static_cast<double>(total), 105 + 18);
    EXPECT_EQ(Held("能源"), 10 + 123);
    EXPECT_EQ(Held("粮食"), 1);
    EXPECT_EQ(Held("金矿"), 0);

    SetStock("金矿", 7);
    total = Fun_出售全部资源(false);  // half, cut: 3 x 15
    EXPECT_EQ(static_cast<double>(total), 45);
    EXPECT_EQ(Held("金矿"), 4);
}

TEST_F(Shop, SellEverythingRunsOnlyAsTheAdvertReward) {
    InstallRewardSdk();
    GameObject::Create("广告")->AddComponent<Mod_激励广告>();
    GameObject* shop = OpenShop();
    SetStock("金矿", 8);
    Click(shop, "悬浮窗口模板/Button_出售所有_全部");
    Frames(1);
    EXPECT_EQ(Held("金矿"), 8);  // the question first
    Click(Mod_ui管理器::GetInstance().system->children().back(), "**/Button_确定");
    EXPECT_EQ(Held("金矿"), 0);  // granted at once on the desktop: no advert, no advert warning
    Frames(2);
    EXPECT_EQ(LastToast(), "出售一共获得的能源为120");
}

TEST_F(Shop, RowsAppearForStockedResourcesAndWarehouseRowsFollowTheStock) {
    SetStock("金矿", 3);
    GameObject* shop = OpenShop();
    auto* s = shop->GetComponent<星际商店>();
    ASSERT_TRUE(s->Dict_所有模板.count("金矿"));
    EXPECT_EQ(s->Dict_所有模板.count("能源"), 0u);
    EXPECT_TRUE(s->Dict_所有模板["金矿"]->activeSelf());
    EXPECT_FALSE(s->Dict_所有模板["黑铁"]->activeSelf());

    GameObject* page = engine::Instantiate("UI/页面/仓库页面", Mod_ui管理器::GetInstance().bot.get());
    Frames(1);
    auto* p = page->GetComponent<仓库页面>();
    ASSERT_TRUE(p->Dict_仓库模板.count("金矿"));
    仓库模板* gold = p->Dict_仓库模板["金矿"].get();
    EXPECT_TRUE(gold->gameObject().activeSelf());
    EXPECT_FALSE(p->Dict_仓库模板["黑铁"]->gameObject().activeSelf());
    EXPECT_EQ(gold->Fun_Get控件<Text>("Text_名称")->text(), "金矿：");
    const struct {
        const char* rate;
        const char* shown;
        engine::ui::Colour colour;
    } rates[] = {{"-1.5", "-1.5/s", engine::ui::theme::loss},
                 {"0", "+0/s", engine::ui::theme::textSecondary},
                 {"2", "+2/s", engine::ui::theme::gain}};
    for (const auto& r : rates) {
        engine::Events().Send(Event_仓库更新{"金矿", r.rate});
        Text* speed = gold->Fun_Get控件<Text>("Text_速度");
        EXPECT_EQ(speed->text(), r.shown);
        EXPECT_EQ(speed->color, r.colour) << r.rate;
    }
    SetStock("金矿", 0);
    engine::Events().Send(Event_仓库更新{"金矿", ""});
    EXPECT_FALSE(gold->gameObject().activeSelf());
    EXPECT_EQ(gold->Fun_Get控件<Text>("Text_速度")->text(), "+2/s");  // an empty rate keeps the text
}

// A row refreshed by every warehouse event shows what the stock, the rate and the number notation
// give at that moment, however the three come back to earlier states and whatever else wrote the
// text in between.
TEST_F(Shop, WarehouseRowTextsFollowEveryChangeOfTheirInputs) {
    GameObject* page = engine::Instantiate("UI/页面/仓库页面", Mod_ui管理器::GetInstance().bot.get());
    Frames(1);
    仓库模板* gold = page->GetComponent<仓库页面>()->Dict_仓库模板["金矿"].get();
    Text* count = gold->Fun_Get控件<Text>("Text_数量");
    Text* speed = gold->Fun_Get控件<Text>("Text_速度");
    struct Step {
        double stock;
        const char* rate;
        LNumber::Notation notation;
        const char* overwrite;  // written into both texts by someone else first, or nullptr
    };
    const Step steps[] = {
        {12345, "0", LNumber::Notation::Myriad, nullptr},
        {12345, "2", LNumber::Notation::Myriad, nullptr},
        {12345, "0", LNumber::Notation::Myriad, nullptr},
        {12345, "-1.5", LNumber::Notation::Myriad, nullptr},
        {12345, "2", LNumber::Notation::Myriad, nullptr},
        {12345, "2", LNumber::Notation::Scientific, nullptr},
        {12345, "2", LNumber::Notation::Myriad, nullptr},
        {12345, "2", LNumber::Notation::Myriad, "别的"},
        {99999, "0", LNumber::Notation::Myriad, nullptr},
        {12345, "0", LNumber::Notation::Myriad, nullptr},
    };
    for (const Step& st : steps) {
        LNumber::SetNotation(st.notation);
        SetStock("金矿", st.stock);
        if (st.overwrite) {
            count->SetText(st.overwrite);
            speed->SetText(st.overwrite);
        }
        engine::Events().Send(Event_仓库更新{"金矿", st.rate});
        const std::string rate = st.rate;
        EXPECT_EQ(count->text(), LNumber(st.stock).ToString()) << st.stock << " " << st.rate;
        EXPECT_EQ(speed->text(), (rate[0] == '-' ? rate : "+" + rate) + "/s") << st.stock << " " << st.rate;
    }
    LNumber::SetNotation(LNumber::Notation::Myriad);
}

TEST_F(Shop, WarehouseRowTextsFitUpToHugeStocks) {
    // Stocks grow without bound; every amount up to the illion names of 10^100 stays on its row,
    // clear of the name and of the rate.
    GameObject* page = engine::Instantiate("UI/页面/仓库页面", Mod_ui管理器::GetInstance().bot.get());
    Frames(1);
    auto* p = page->GetComponent<仓库页面>();
    const char* names[] = {"仿生人", "耀金"};
    for (int magnitude = 0; magnitude <= 25; ++magnitude) {
        for (const char* name : names) {
            W().Dict_仓库数据[name].当前库存 = LNumber(9999.9999, magnitude);
            engine::Events().Send(Event_仓库更新{name, LNumber(-9999.9999, 2).ToString()});
        }
        Frames(1);
        for (const char* name : names) {
            仓库模板* row = p->Dict_仓库模板[name].get();
            ASSERT_TRUE(row && row->gameObject().activeSelf()) << name;
            for (const auto& clash : TextClashes(row->gameObject()))
                ADD_FAILURE() << magnitude << ": " << clash;
        }
    }
}
