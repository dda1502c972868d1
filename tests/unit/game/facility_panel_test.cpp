// The facility cards, their pages and the shared upgrade window, built from the real prefabs.
#include <gtest/gtest.h>

#include "facility_fixture.hpp"
#include "text_fit.hpp"

namespace {

using engine::GameObject;

// The expected keys are collected by walking the table and filtering on the type, so comparing the
// two vectors checks the order of the cards as well as which ones exist.
TEST_F(FacilityTest, PageBuildsOneRegisteredCardPerFacilityOfItsTypeInOrder) {
    资源页面* page = Page("获取能源");
    ASSERT_NE(page, nullptr);
    std::vector<std::string> expected;
    for (const auto& [key, d] : 资源().Dict_资源数据)
        if (d.资源类型 == "获取能源") expected.push_back(key);
    std::vector<std::string> built;
    for (const auto& [key, card] : page->Dict_仓库模板) built.push_back(key);
    EXPECT_EQ(built, expected);
    auto& registry = 资源模板::Dict_资源模板;
    for (const auto& key : expected) EXPECT_TRUE(registry.find(key) != registry.end()) << key;

    GameObject* solar = Card(page, "太阳能帆板")->gameObject().handle().get();
    EXPECT_EQ(TextOf(solar, "标题/Text_标题"), "太阳能帆板");
    EXPECT_EQ(TextOf(solar, "Text_等级"), "Lv1");
    EXPECT_EQ(TextOf(solar, "Text_生产名称"), "能源：");
    // The expected speed is computed from the table at the current level, so a change of the
    // table's numbers does not break this check.
    EXPECT_EQ(TextOf(solar, "Text_生产速度"), "+" + At("太阳能帆板").每秒生产物资数量.ToString() + "/s");
    EXPECT_EQ(TextOf(solar, "Text_消耗名称"), "无：");
    EXPECT_EQ(TextOf(&page->gameObject(), "Text_标题"), "获取能源");
}

TEST_F(FacilityTest, CardShowsWorkingLockedAndShortageStates) {
    // Both flags are set before the page is built, so the first drawing of the cards already has
    // to show them.
    设施("太阳能帆板").是否工作 = true;
    设施("光伏阵列").是否解锁 = false;
    资源页面* page = Page("获取能源");
    GameObject* solar = &Card(page, "太阳能帆板")->gameObject();
    GameObject* pv = &Card(page, "光伏阵列")->gameObject();
    EXPECT_EQ(TextOf(solar, "Button_开始工作/Text_开始工作"), "暂停工作");
    EXPECT_EQ(TextOf(solar, "Button_开始工作/Text_状态"), "工作中");
    EXPECT_FALSE(Shown(solar, "Button_开始工作/Image_红点"));
    EXPECT_FALSE(Shown(solar, "解锁标识"));
    EXPECT_TRUE(Shown(pv, "解锁标识"));
    // The hint ends with the current level of the facility that unlocks this one, over the level
    // it has to reach.
    EXPECT_EQ(TextOf(pv, "解锁标识/Text_解锁文本"),
              "【" + 设施("光伏阵列").解锁提示_设施 + "】到达" +
                  std::to_string(设施("光伏阵列").解锁提示_等级) + "级后，自动解锁 Lv" +
                  std::to_string(设施(设施("光伏阵列").解锁提示_设施).等级) + "/" +
                  std::to_string(设施("光伏阵列").解锁提示_等级));
    EXPECT_EQ(TextOf(pv, "Button_开始工作/Text_状态"), "休息中");

    // One state at a time: working and short of input reads as stopped, never as 工作中 beside
    // the shortage badge; stopped by the player it rests, the past shortage no longer shown.
    设施("太阳能帆板").是否资源不足 = true;
    // Writing the flag tells nobody, so the card is redrawn by hand.
    Card(page, "太阳能帆板")->Fun_UI更新();
    EXPECT_TRUE(Shown(solar, "停工标识"));
    EXPECT_EQ(TextOf(solar, "Button_开始工作/Text_状态"), "停工");
    // The facility is still marked as working while short of input, so this click stops it rather
    // than starting it again.
    Click(solar, "Button_开始工作");
    EXPECT_FALSE(设施("太阳能帆板").是否工作);
    EXPECT_FALSE(Shown(solar, "停工标识"));
    EXPECT_EQ(TextOf(solar, "Button_开始工作/Text_状态"), "休息中");
    EXPECT_FALSE(Shown(pv, "Button_开始工作/Image_红点")) << "nothing to start behind a lock";
}

TEST_F(FacilityTest, TitleClickShowsTheCapAndTheNextPrice) {
    设施("太阳能帆板").等级 = 3;
    资源页面* page = Page("获取能源");
    GameObject* title = Card(page, "太阳能帆板")->gameObject().Find("标题");
    ASSERT_NE(title, nullptr);
    auto* trigger = title->GetComponent<engine::ui::EventTrigger>();
    ASSERT_NE(trigger, nullptr);
    trigger->Fire(engine::ui::PointerEvent::PointerClick, engine::ui::PointerEventData{});
    // The price function takes the level to be reached: at level 3 the next price is the one for
    // level 4.
    const LNumber next = 资源().Fun_获取升级消耗(设施("太阳能帆板"), 4);
    // The box keeps its spaces from breaking lines, so match around the one after "Lv".
    EXPECT_TRUE(PopupContains("最大等级Lv"));
    EXPECT_TRUE(
        PopupContains(std::to_string(设施("太阳能帆板").最大等级) + "，升级需要的能源为" + next.ToString()));
}

// 水培农场 is unlocked and 轨道温室 locked in the loaded table. The page button has to respect the lock,
// while the card's own method flips the working flag without unlocking anything.
TEST_F(FacilityTest, StartAllSkipsLockedFacilitiesButTheCardButtonFlipsThem) {
    资源页面* page = Page("获取粮食");
    Click(&page->gameObject(), "Button_全部开始");
    EXPECT_TRUE(设施("水培农场").是否工作);
    EXPECT_FALSE(设施("轨道温室").是否工作);
    EXPECT_TRUE(PopupContains("全部开始成功，注意：这个开始只是这个【获取粮食】页面的开始"));
    Click(&page->gameObject(), "Button_全部暂停");
    EXPECT_FALSE(设施("水培农场").是否工作);
    EXPECT_TRUE(PopupContains("全部暂停成功，注意：这个暂停只是这个【获取粮食】页面的暂停"));

    Card(page, "轨道温室")->Fun_开始暂停();
    EXPECT_TRUE(设施("轨道温室").是否工作);
    EXPECT_FALSE(设施("轨道温室").是否解锁);
}

TEST_F(FacilityTest, GrinderButtonOnlyOnProductionPages) {
    const struct {
        const char* page;
        bool grinder;
    } cases[] = {{"获取能源", true},
                 {"获取粮食", true},
                 {"获取仿生人", true},
                 {"挖取矿石", false},
                 {"合成矿石", false}};
    for (const auto& c : cases) {
        资源页面* page = Page(c.page);
        ASSERT_NE(page, nullptr) << c.page;
        EXPECT_EQ(Shown(&page->gameObject(), "Button_我是肝帝"), c.grinder) << c.page;
        // Page adds another page under the home page at each call, so the finished one is hidden
        // before the next is built.
        page->gameObject().SetActive(false);
    }
}

TEST_F(FacilityTest, TitleShowsTheBonusWhileTheTypesTimerRuns) {
    资源页面* page = Page("获取能源");
    资源().Dict_广告数据.find("获取能源").value().加成剩余时间 = 30;
    // Setting the timer does not change the title; the event does. The text is read right after
    // Send with no frame in between, so the handler has to run inside the call.
    engine::Events().Send(Event_资源加成刷新{});
    EXPECT_EQ(TextOf(&page->gameObject(), "Text_标题"), "获取能源【加成x2】");
    资源().Dict_广告数据.find("获取能源").value().加成剩余时间 = 0;
    engine::Events().Send(Event_资源加成刷新{});
    EXPECT_EQ(TextOf(&page->gameObject(), "Text_标题"), "获取能源");
}

// One request on the upgrade window: the starting level and cap, the number of levels asked for,
// the number the stock can pay for, and the level expected afterwards. The result is the smallest
// of the three limits: 9 with cap 12, asking for 5 and able to pay 5, ends at 12.
struct UpgradeCase {
    const char* name;
    int level, cap, request;
    int affordable;  // levels the energy pays for
    int expectLevel;
    const char* prompt;  // part of the box shown, or "" for none
};

class UpgradeTest : public FacilityTest, public ::testing::WithParamInterface<UpgradeCase> {};

// The stock is set to the exact price of the affordable levels, so one level too many or a wrong
// price shows up in what is left. In tenWithEnergyForThree the stock pays for levels 2, 3 and 4; a
// request for ten stops at level 4 with nothing left and a box naming 能源.
TEST_P(UpgradeTest, BuysLevelsUntilTheCapOrTheEnergyRunsOut) {
    const UpgradeCase& c = GetParam();
    设施("太阳能帆板").等级 = c.level;
    设施("太阳能帆板").最大等级 = c.cap;
    LNumber budget = LNumber::zero;
    // The sum ignores the cap. In capStopsFive it covers levels 10 to 14, but only 10 to 12 are
    // bought, so the prices of 13 and 14 must remain in stock.
    for (int i = 1; i <= c.affordable; ++i)
        budget += 资源().Fun_获取升级消耗(设施("太阳能帆板"), c.level + i);
    设库存("能源", budget.Fun_返回双精度小数());
    资源页面* page = Page("获取能源");
    GameObject* solar = &Card(page, "太阳能帆板")->gameObject();
    Click(solar, "Button_升级设施");
    ASSERT_TRUE(upgrade->activeSelf());
    // A request other than 1 or 5 presses the ten button, so a new case can only use 1, 5 or 10.
    const char* button = c.request == 1   ? "Button_升一级"
                         : c.request == 5 ? "Button_升五级"
                                          : "Button_升十级";
    Click(upgrade, std::string("**/") + button);
    EXPECT_EQ(设施("太阳能帆板").等级, c.expectLevel);
    EXPECT_EQ(TextOf(solar, "Text_等级"), "Lv" + std::to_string(c.expectLevel));
    const int bought = c.expectLevel - c.level;
    LNumber spent = LNumber::zero;
    for (int i = 1; i <= bought; ++i) spent += 资源().Fun_获取升级消耗(设施("太阳能帆板"), c.level + i);
    EXPECT_EQ(库存("能源"), budget - spent);
    // With nothing bought there is no success text to look for; its absence is not checked.
    if (bought > 0) {
        EXPECT_TRUE(Floating("升级成功 能源-" + spent.ToString())) << c.name;
    }
    // An empty prompt only skips this check; it does not prove that no box opened.
    if (*c.prompt) {
        EXPECT_TRUE(PopupContains(c.prompt)) << c.name;
    }
    EXPECT_TRUE(upgrade->activeSelf());  // the window stays open for the next request
    // The card's 提示 mark appears as soon as the level reaches the cap, also when this request
    // bought nothing.
    EXPECT_EQ(Shown(solar, "提示"), c.expectLevel >= c.cap);
}

// The last argument builds each test's name from the case name, so the names must be unique and
// made of letters, digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Requests, UpgradeTest,
                         ::testing::Values(UpgradeCase{"one", 1, 20, 1, 1, 2, ""},
                                           UpgradeCase{"five", 1, 20, 5, 5, 6, ""},
                                           UpgradeCase{"tenWithEnergyForThree", 1, 20, 10, 3, 4, "能源"},
                                           UpgradeCase{"capStopsFive", 9, 12, 5, 5, 12, "已经满级"},
                                           UpgradeCase{"atCapBuysNothing", 12, 12, 1, 1, 12, "已经满级"},
                                           UpgradeCase{"noEnergy", 1, 20, 1, 0, 1, "能源"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The unlock needs level 5. From level 3 the first purchase gives 4, which moves the hint to Lv4/5
// and leaves the lock on; the second gives 5, which unlocks the facility and starts it.
TEST_F(FacilityTest, ReachingTheUnlockLevelUnlocksAndStartsTheNextFacility) {
    设施("太阳能帆板").等级 = 4;
    // Plenty of energy, so the price does not stop either purchase.
    设库存("能源", 1e12);
    资源页面* page = Page("获取能源");
    GameObject* pv = &Card(page, "光伏阵列")->gameObject();
    EXPECT_TRUE(Shown(pv, "解锁标识"));
    // The lock hint counts the levels on the way, following each upgrade.
    设施("太阳能帆板").等级 = 3;
    Card(page, "光伏阵列")->Fun_UI更新();
    const auto endsWith = [](const std::string& s, const std::string& tail) {
        // The size is compared first because the subtraction is unsigned and would wrap around for
        // a text shorter than the tail.
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_TRUE(endsWith(TextOf(pv, "解锁标识/Text_解锁文本"), " Lv3/5"));
    Click(&Card(page, "太阳能帆板")->gameObject(), "Button_升级设施");
    Click(upgrade, "**/Button_升一级");
    EXPECT_TRUE(endsWith(TextOf(pv, "解锁标识/Text_解锁文本"), " Lv4/5"))
        << TextOf(pv, "解锁标识/Text_解锁文本");
    EXPECT_FALSE(设施("光伏阵列").是否解锁);
    Click(upgrade, "**/Button_升一级");
    EXPECT_TRUE(设施("光伏阵列").是否解锁);
    EXPECT_TRUE(设施("光伏阵列").是否工作);
    EXPECT_FALSE(Shown(pv, "解锁标识"));
    EXPECT_TRUE(PopupContains("恭喜你解锁光伏阵列，它已经开始工作了：设施只有工作中才会产生资源"));
}

TEST_F(FacilityTest, UnlockOfAFacilityOnAnUnbuiltPageIsDrawnWhenThePageIsBuilt) {
    // The chain reaches across types only through the table; simulate it with a target on
    // another page.
    设施("太阳能帆板").达成等级解锁设施 = "轨道温室";
    设施("太阳能帆板").等级 = 5;
    // The returned page is not needed. Building it with the facility already at level 5 has to
    // carry out the unlock, at a time when the target has no card to redraw.
    Page("获取能源");
    EXPECT_TRUE(设施("轨道温室").是否解锁);
    资源页面* food = Page("获取粮食");
    GameObject* greenhouse = &Card(food, "轨道温室")->gameObject();
    EXPECT_FALSE(Shown(greenhouse, "解锁标识"));
    EXPECT_EQ(TextOf(greenhouse, "Button_开始工作/Text_状态"), "工作中");
}

TEST_F(FacilityTest, WindowServesWhoeverInstalledItsActionsLast) {
    auto* window = upgrade->GetComponent<Mod_一键升级>();
    ASSERT_NE(window, nullptr);
    upgrade->SetActive(true);
    std::vector<int> got;
    // No page is built in this test, so no card installs its own actions and the buttons' level
    // counts arrive here directly.
    window->Fun_初始化([&got](int n) { got.push_back(n); }, nullptr);
    Click(upgrade, "**/Button_升十级");
    Click(upgrade, "**/Button_升五级");
    EXPECT_EQ(got, (std::vector<int>{10, 5}));
    // Closing only deactivates the window; the object stays, so it can be opened again.
    Click(upgrade, "**/Button_关闭");
    EXPECT_FALSE(upgrade->activeSelf());
}

// The level goes to 7 with the page shown and the card follows. It then goes to 8 with the page
// hidden, and the card must keep Lv7 through the event until the page is activated again.
TEST_F(FacilityTest, UiRefreshEventRedrawsShownCardsAndSkipsHiddenOnes) {
    资源页面* page = Page("获取能源");
    GameObject* solar = &Card(page, "太阳能帆板")->gameObject();
    设施("太阳能帆板").等级 = 7;
    engine::Events().Send(Event_UI更新_x{});
    EXPECT_EQ(TextOf(solar, "Text_等级"), "Lv7");
    page->gameObject().SetActive(false);
    设施("太阳能帆板").等级 = 8;
    engine::Events().Send(Event_所有资源UI刷新{});
    EXPECT_EQ(TextOf(solar, "Text_等级"), "Lv7");
    page->gameObject().SetActive(true);  // shown again: redrawn
    EXPECT_EQ(TextOf(solar, "Text_等级"), "Lv8");
}

TEST_F(FacilityTest, CardTextsFitTheirBoxesAtAnyLevel) {
    // Levels run far past the first caps (galaxies raise them, a redeem code sets 200); the
    // longest names, inputs and rates must stay clear of the level, the state and the buttons.
    struct Case {
        const char* key;
        int level;
        bool working, shortage;
    } cases[] = {{"太阳能帆板", 1, true, false},
                 {"魔金戴森环", 200, true, true},
                 {"耀金意识核心", 9999, false, false},
                 {"圣银祝圣炉", 1000, true, false}};
    for (const auto& c : cases) {
        设施(c.key).是否解锁 = true;
        设施(c.key).是否工作 = c.working;
        设施(c.key).是否资源不足 = c.shortage;
        设施(c.key).等级 = c.level;
        // The cap equals the level, so each card is laid out in its fully upgraded state.
        设施(c.key).最大等级 = c.level;
        // Run on the live entry this time, so the cards show the rates of the new level and their
        // texts get their real length.
        资源().Fun_获取该设施数据(设施(c.key), 0);
    }
    // The home page fills the canvas, as in the game scene.
    auto* rt = engine::ui::RectOf(home);
    ASSERT_NE(rt, nullptr);
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    // With the anchors in opposite corners, a zero size delta gives the parent's full size.
    rt->sizeDelta = {0, 0};
    for (const char* type : {"获取能源", "获取仿生人", "合成矿石"}) {
        资源页面* page = Page(type);
        ASSERT_NE(page, nullptr);
        Frames(1);
        for (const auto& c : cases) {
            资源模板* card = Card(page, c.key);
            // Each facility has a card only on the page of its own type, so the other keys are
            // passed over.
            if (!card) continue;
            EXPECT_EQ(TextOf(&card->gameObject(), "Text_等级"), "Lv" + std::to_string(c.level));
            // Each clash is reported as a failure that does not stop the test, so one run lists
            // them all.
            for (const auto& clash : TextClashes(card->gameObject())) ADD_FAILURE() << c.key << ": " << clash;
        }
    }
}

}  // namespace

// The upgrade window's sums: a request for n levels costs the sum of the next n single prices
// (fewer at the cap), and "max" buys what repeated single upgrades would, stopping at the first
// level the stock left cannot pay.
TEST(UpgradeQuote, SumsAndMaxFollowRepeatedSingleUpgrades) {
    // Level prices 1000, 2000, 3000, ...; the cap leaves `left` more levels.
    auto table = [](int left) {
        // The price function receives the number of levels above the current one, starting at 1,
        // and returns no value past the cap. It captures left by value because it outlives this
        // call.
        return Fun_升级价格表([left](int k) -> std::optional<LNumber> {
            if (k > left) return std::nullopt;
            return LNumber(1000.0 * k);
        });
    };
    struct Case {
        int capLeft, n;
        int levels;
        double total;
    } quotes[] = {
        {200, 1, 1, 1000}, {200, 5, 5, 15000}, {200, 10, 10, 55000}, {3, 10, 3, 6000}, {0, 5, 0, 0}};
    // With 3 levels left, a request for 10 is cut to 3 and costs 1000 + 2000 + 3000 = 6000; at the
    // cap the quote is 0 levels for 0.
    for (const Case& c : quotes) {
        const Zdy_升级报价 q = Fun_升级报价(table(c.capLeft), c.n);
        EXPECT_EQ(q.级数, c.levels) << c.capLeft << "/" << c.n;
        EXPECT_DOUBLE_EQ(static_cast<double>(q.总价), c.total) << c.capLeft << "/" << c.n;
    }
    // The stocks sit on either side of a price step: 2999 pays 1000 for the first level and is
    // left with 1999, short of the 2000 for the second, while 3000 pays for both.
    struct Max {
        int capLeft;
        LNumber stock;
        int levels;
    } maxes[] = {
        {200, LNumber(999), 0},     {200, LNumber(1000), 1},   {200, LNumber(2999), 1},
        {200, LNumber(3000), 2},    {200, LNumber(55000), 10}, {4, LNumber(1e9), 4},
        {200, LNumber(1, 10), 200},  // 10^40: the cap, not the stock, stops it
    };
    for (const Max& m : maxes) {
        const int n = Fun_最多可升级(table(m.capLeft), m.stock);
        EXPECT_EQ(n, m.levels) << m.stock.ToValuesString();
        // The same as buying one level after another while the stock pays for the next.
        LNumber left = m.stock;
        // A plain simulation serves as the second opinion: it pays for one level at a time and
        // ends at the cap or at the first price above what is left.
        int singles = 0;
        for (int k = 1; k <= m.capLeft && left >= LNumber(1000.0 * k); ++k, ++singles)
            left -= LNumber(1000.0 * k);
        EXPECT_EQ(n, singles) << m.stock.ToValuesString();
        // Ties the two functions together: the quote for the number of levels found must not
        // exceed the stock.
        EXPECT_TRUE(m.stock - Fun_升级报价(table(m.capLeft), n).总价 >= 0);
    }
    // Without a price function there is nothing to buy, whatever the stock.
    EXPECT_EQ(Fun_最多可升级(nullptr, LNumber(1e9)), 0);
}
