// The colonisation clicker: manual clicks with their lock, critical rolls, planet and galaxy
// completion, the automatic batch charged at its end, the upgrade prices and stops, and the
// android gate of the automatic switch.
#include <cmath>
#include <filesystem>
#include <string>

#include "engine/core/rect_transform.hpp"
#include "engine/save/save.hpp"
#include "engine/ui/event_system.hpp"
#include "game/features/colonization.hpp"
#include "game/features/colony_look.hpp"
#include "game/features/facility_setup.hpp"
#include "game/home/blink.hpp"
#include "game/services/mod_method.hpp"
#include "game/state/economy.hpp"
#include "game/state/resources.hpp"
#include "game/state/warehouse.hpp"
#include "game/ui/popups.hpp"
#include "ui_fixture.hpp"

namespace {
// Returns the live record by reference: tests set a situation up by writing to it, then call the
// page, the economy step or the upgrade functions, which work on the same record. Assigning a
// fresh Zdy_殖民数据 to it is therefore a full reset.
Zdy_殖民数据& C() {
    return Date_殖民数据::GetInstance().殖民数据;
}
const std::string kIndent = "\u3000\u3000";
}  // namespace

class Colony : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        RegisterColonizationComponents();
        RegisterFacilityComponents();
        engine::RegisterComponentType<Mod_一直闪烁>("Mod_一直闪烁");
        // The record belongs to a singleton and would keep the last case's planets and levels, so
        // it goes back to its defaults before the galaxy configuration is set up again.
        C() = Zdy_殖民数据{};
        Date_殖民数据::GetInstance().Fun_星系配置初始化(false);
        // A click can roll a critical even at the starting rate of 1 %. The fixed seed makes the
        // rolls repeat from run to run, so tests can expect exactly 15 people per click.
        Mod_方法::SetRandomSeed(7);
        page = engine::Instantiate("UI/页面/殖民页面", windows->parent());
        menu = engine::Instantiate("UI/窗口大全/殖民功能", windows);
        Frames(1);
    }
    // Calls the button's click handler directly, without hit testing or the event queue. The
    // button's lock still applies, so a press during the lock changes nothing.
    void Press() { page->Find("点击殖民")->GetComponent<Button>()->OnPointerClick({}); }
    GameObject* page = nullptr;
    GameObject* menu = nullptr;
};

TEST_F(Colony, ManualClickPaysTenForFifteenAndLocksTheButtonBriefly) {
    // The stock goes 100, 90, 90, 80 over the three presses: the middle one falls inside the lock
    // and costs nothing. The population follows with 15, 15, 30.
    SetStock("仿生人", 100);
    Press();
    EXPECT_EQ(Held("仿生人"), 90);
    EXPECT_EQ(static_cast<double>(C().已殖民人口), 15);
    EXPECT_EQ(TextOf(page, "Text_殖民进度"), "猛点我殖民【A星系\u300015/6666】");
    // Counts the planets still to be colonised in this galaxy: ten at the start, and X9 once one
    // is complete.
    EXPECT_EQ(TextOf(page, "Text_次数"), "X10");
    auto* slider = page->Find("点击殖民/Slider_殖民进度条")->GetComponent<engine::ui::Slider>();
    EXPECT_EQ(slider->maxValue, 6666);
    EXPECT_EQ(slider->value(), 15);
    // Within 0.15 s the button ignores presses; after it, it takes them again.
    Frames(1);
    Press();
    EXPECT_EQ(Held("仿生人"), 90);
    Seconds(0.2);
    Press();
    EXPECT_EQ(Held("仿生人"), 80);
    EXPECT_EQ(static_cast<double>(C().已殖民人口), 30);
}

TEST_F(Colony, RefusedClickPromptsAndDoesNotLock) {
    // One short of the 10 androids a click costs, the closest stock that must still be refused.
    SetStock("仿生人", 9);
    Press();
    Frames(2);
    EXPECT_EQ(Held("仿生人"), 9);
    EXPECT_EQ(static_cast<double>(C().已殖民人口), 0);
    EXPECT_NE(LastBox().find("抱歉，你的【仿生人】不足"), std::string::npos) << LastBox();
    EXPECT_TRUE(page->Find("点击殖民")->GetComponent<Button>()->interactable);
}

TEST_F(Colony, CriticalRollFollowsTheRate) {
    // Seeded rolls: at 1 % almost no click doubles; at 100 % every one does.
    struct Case {
        int rate;
        // Bounds for 1000 rolls, wide enough for chance: about 10 criticals are expected at 1 %
        // and about 500 at 50 %, while 100 % leaves no room and must give exactly 1000.
        int minCritical, maxCritical;
    } cases[] = {{1, 0, 30}, {50, 400, 600}, {100, 1000, 1000}};
    for (const auto& c : cases) {
        C().暴击几率 = c.rate;
        int critical = 0;
        for (int i = 0; i < 1000; ++i) {
            double gain = static_cast<double>(Fun_殖民单次收益(C()));
            ASSERT_TRUE(gain == 15 || gain == 25) << gain;
            // The comparison adds 1 for a critical gain of 25 and 0 for the plain 15.
            critical += gain == 25;
        }
        EXPECT_GE(critical, c.minCritical) << c.rate;
        EXPECT_LE(critical, c.maxCritical) << c.rate;
    }
}

TEST_F(Colony, CompletionDropsTheSurplusAndCountsOnePlanet) {
    struct Case {
        double before, gain;
        int planets;
    } cases[] = {{6660, 15, 1}, {0, 6665, 0}, {0, 20000, 1}};
    for (const auto& c : cases) {
        C().已殖民次数 = 0;
        C().已殖民人口 = LNumber(c.before + c.gain);
        Fun_殖民完成检查(C());
        EXPECT_EQ(C().已殖民次数, c.planets) << c.before << "+" << c.gain;
        EXPECT_EQ(static_cast<double>(C().已殖民人口), c.planets ? 0 : c.before + c.gain);
    }
}

TEST_F(Colony, TenthPlanetCompletesTheGalaxy) {
    SetStock("仿生人", 10);
    SetStock("能源", 0);
    // Stays -1 when there are no facilities, which skips the check of the raised level cap at the
    // end.
    int capBefore = -1;
    auto& facilities = Date_资源数据::GetInstance().Dict_资源数据;
    if (!facilities.empty()) capBefore = facilities.begin().value().最大等级;
    // Nine planets done and 6660 people: the press adds 15, passes 6666 and makes the tenth
    // planet. The energy stock was set to zero, so the 10000 held afterwards is the galaxy's
    // reward alone.
    C().已殖民次数 = 9;
    C().已殖民人口 = LNumber(6660);
    Press();
    Frames(2);
    // A self-closing notice: its spaces stay as they are.
    EXPECT_EQ(LastBox(), kIndent + "恭喜你完成A星系的殖民，各项设施的最大等级已提升，另外获取额外的" +
                             LNumber(10000).ToString() + "能源，虽然不是很多……");
    EXPECT_EQ(Held("能源"), 10000);
    EXPECT_EQ(C().殖民星系, "B星系");
    EXPECT_EQ(C().已殖民次数, 0);
    EXPECT_EQ(static_cast<double>(C().已殖民人口), 0);
    if (capBefore >= 0) {
        // The dictionary was taken by reference, so this reads the facility's cap as it stands
        // after the press, five levels above the one noted before it.
        EXPECT_EQ(facilities.begin().value().最大等级, capBefore + 5);
    }
}

TEST_F(Colony, AutomaticBatchChecksEachClickAndChargesAtTheEnd) {
    struct Case {
        double held;
        int clicks;
        // Population is 15 per click that ran, 5 × 15 = 75 and 3 × 15 = 45, with no critical among
        // these seeded rolls. The charge is 10 per click: 100 - 30 leaves 70, while 10 - 50 is
        // held at 0.
        double left, population;
        bool label;
    } cases[] = {
        {10, 5, 0, 75, false},    // first click affordable: the whole batch runs, stock stops at zero
        {100, 3, 70, 45, false},  // plain charge of cost × n
        {9, 5, 9, 0, true},       // short from the start: nothing runs, nothing is charged
    };
    for (const auto& c : cases) {
        SetStock("仿生人", c.held);
        C().已殖民人口 = LNumber(0);
        C().是否开启自动殖民 = true;
        C().每秒自动点击次数 = c.clicks;
        Fun_经济_自动殖民();
        EXPECT_EQ(Held("仿生人"), c.left) << c.held;
        EXPECT_EQ(static_cast<double>(C().已殖民人口), c.population) << c.held;
        EXPECT_EQ(page->Find("Text_缺少资源标签")->activeSelf(), c.label) << c.held;
        EXPECT_EQ(c.label, Logged("缺少资源")) << c.held;
        // Logged searches the whole history since the last clear, so a shortage line from one case
        // would otherwise count for the next.
        engine::ClearLogHistory();
    }
    // Off: the economy's second does nothing.
    C().是否开启自动殖民 = false;
    SetStock("仿生人", 100);
    C().每秒自动点击次数 = 5;
    Fun_经济_自动殖民();
    EXPECT_EQ(Held("仿生人"), 100);
}

TEST_F(Colony, UpgradePricesAndStops) {
    struct Price {
        int level, K;
        // The price grows in proportion to K: level 1 costs 4 × K and level 3 costs 12 × K in each
        // row that has them.
        double price;
    } prices[] = {{1, 1000, 4000},     {2, 1000, 6000},     {3, 1000, 12000}, {4, 1000, 15000},
                  {5, 1000, 24000},    {1, 5000, 20000},    {3, 5000, 60000}, {1, 2000, 8000},
                  {1, 100000, 400000}, {3, 100000, 1200000}};
    for (const auto& p : prices)
        EXPECT_EQ(static_cast<double>(Fun_殖民升级价格(p.level, p.K)), p.price) << p.level << "/" << p.K;

    // Energy for three levels of ten: three bought and paid, then the shortage prompt.
    SetStock("能源", 22000 + 100);
    // Returns the energy spent, not the levels gained. Levels 1 to 3 cost 4000 + 6000 + 12000 =
    // 22000; the 100 left cannot pay the 15000 of level 4, so the request for ten stops there.
    EXPECT_EQ(static_cast<double>(Fun_殖民升级(殖民升级::点击效率, 10)), 22000);
    EXPECT_EQ(C().点击等级, 4);
    // Ten per click level: 40 at level 4, as the window test below sees 30 at level 3.
    EXPECT_EQ(static_cast<double>(C().点击效率), 40);
    EXPECT_EQ(Held("能源"), 100);
    Frames(2);
    EXPECT_NE(LastBox().find("抱歉，你的【能源】不足"), std::string::npos) << LastBox();

    // At the cap: the cap box, nothing spent.
    C().暴击等级 = C().暴击最大等级;
    // Far more energy than an upgrade from the cap could need, so the refusal can come from the
    // cap and not from a shortage.
    SetStock("能源", 1e9);
    EXPECT_EQ(static_cast<double>(Fun_殖民升级(殖民升级::暴击几率, 1)), 0);
    Frames(2);
    EXPECT_EQ(LastBox(), kIndent + "已经最大等级，暂时没有其他途径提高等级上限");
}

TEST_F(Colony, AutomaticSwitchNeedsOneHundredThousandAndroidsToStart) {
    menu->SetActive(true);
    Frames(1);
    auto* panel = menu->GetComponent<殖民功能>();
    // One android below the threshold. The 100000 are a condition and not a price: the stock is
    // unchanged after the switch goes on.
    SetStock("仿生人", 99999);
    panel->Fun_开始自动殖民();
    Frames(2);
    EXPECT_FALSE(C().是否开启自动殖民);
    EXPECT_EQ(LastBox(), kIndent + "抱歉，最低需要10w仿生人才可以开启自动殖民，现在只可以用手指点哦。");
    SetStock("仿生人", 100000);
    panel->Fun_开始自动殖民();
    Frames(2);
    EXPECT_TRUE(C().是否开启自动殖民);
    EXPECT_EQ(Held("仿生人"), 100000);
    EXPECT_EQ(TextOf(menu, "悬浮窗口模板/内容/Button_开始自动殖民/Text_开始自动殖民"), "停止自动殖民");
    EXPECT_TRUE(menu->Find("悬浮窗口模板/内容/Button_开始自动殖民/Image_红点")->activeSelf());
    EXPECT_TRUE(page->Find("Button_殖民菜单/Image_红点")->activeSelf());
    // Switching off needs no androids.
    SetStock("仿生人", 0);
    // The same method starts and stops, depending on the current state. The threshold applies to
    // starting, so a stock of zero does not keep the automatic clicks running.
    panel->Fun_开始自动殖民();
    EXPECT_FALSE(C().是否开启自动殖民);
    EXPECT_FALSE(page->Find("Button_殖民菜单/Image_红点")->activeSelf());
    EXPECT_EQ(TextOf(menu, "悬浮窗口模板/内容/行_点击效率/Text_点击效率等级"), "Lv1");
    EXPECT_EQ(TextOf(menu, "悬浮窗口模板/内容/行_暴击率/Text_暴击率"), "暴击率：1%");
}

TEST_F(Colony, UpgradeButtonsDriveTheSharedWindow) {
    GameObject* window = engine::Instantiate("UI/窗口大全/一键升级窗口", windows);
    ASSERT_NE(window, nullptr);
    // Hidden first, so that finding it active later proves the upgrade button opened it.
    window->SetActive(false);
    menu->SetActive(true);
    Frames(1);
    // Exactly the prices of levels 1 and 2. The button for five levels therefore buys two, which
    // ends at level 3 with no energy left.
    SetStock("能源", 4000 + 6000);
    menu->Find("悬浮窗口模板/内容/行_点击效率/Button_点击效率")->GetComponent<Button>()->OnPointerClick({});
    Frames(1);
    ASSERT_TRUE(window->activeSelf());
    GameObject* five = window->Find("**/Button_升五级");
    ASSERT_NE(five, nullptr);
    five->GetComponent<Button>()->OnPointerClick({});
    Frames(2);
    EXPECT_EQ(C().点击等级, 3);
    EXPECT_EQ(Held("能源"), 0);
    EXPECT_EQ(TextOf(menu, "悬浮窗口模板/内容/行_点击效率/Text_点击效率"), "点击效率：30");
    EXPECT_EQ(TextOf(menu, "悬浮窗口模板/内容/行_点击效率/Text_点击效率等级"), "Lv3");
    // The automatic kind asks first; the window opens only on OK.
    window->SetActive(false);
    menu->Find("悬浮窗口模板/内容/行_每秒自动点击次数/Button_自动殖民")
        ->GetComponent<Button>()
        ->OnPointerClick({});
    Frames(2);
    EXPECT_FALSE(window->activeSelf());
    EXPECT_NE(LastBox().find("每升一级每秒自动点击数量+5"), std::string::npos) << LastBox();
}

// ---- the page's look: ring, percentage, pulse, celebrations ----------------------------------

TEST_F(Colony, RingAndPercentageFollowTheCurrentPlanet) {
    auto* ring = page->Find("点击殖民/Slider_殖民进度条/Fill")->GetComponent<Mod_进度环>();
    ASSERT_NE(ring, nullptr);
    struct Case {
        double population;
        // The percentage is cut off, not rounded: 6665 / 6666 is 99.98 % and shows as 99.9%, so an
        // unfinished planet does not read 100.0%. In the same way 15 / 6666 = 0.225 % gives 0.2%.
        const char* percent;
    } cases[] = {{0, "0.0%"}, {15, "0.2%"}, {3333, "50.0%"}, {6665, "99.9%"}};
    for (const auto& c : cases) {
        C().已殖民人口 = LNumber(c.population);
        // The population was written straight into the record, which does not redraw the page, so
        // the refresh is called by hand.
        page->GetComponent<殖民页面>()->Fun_UI更新();
        EXPECT_NEAR(ring->fillAmount, c.population / 6666, 1e-4) << c.population;
        EXPECT_EQ(TextOf(page, "点击殖民/Text_进度百分比"), c.percent) << c.population;
    }
    // The press that completes the planet starts the ring again.
    SetStock("仿生人", 10);
    C().已殖民人口 = LNumber(6660);
    Press();
    EXPECT_EQ(ring->fillAmount, 0);
    EXPECT_EQ(TextOf(page, "点击殖民/Text_进度百分比"), "0.0%");
    EXPECT_EQ(TextOf(page, "Text_剩余标签"), "剩余星球");
    EXPECT_EQ(TextOf(page, "Text_次数"), "X9");
}

TEST_F(Colony, RingPictureFillsClockwiseFromTwelve) {
    const engine::ui::Colour track = engine::ui::Hex(0x203040), fill = engine::ui::Hex(0x40C0FF);
    const int n = 120;
    // Pixels on the ring's centre line at a given clock angle (0 = twelve o'clock, clockwise).
    auto at = [&](const 像素& px, float degrees) {
        // For this picture the radius is 60 - 5 - 5.4 = 49.6 pixels: half the picture, less half
        // the ring's width, less the margin.
        const float mid = n / 2.f - 5 - 10 * 0.9f * 0.6f;  // width 10: the head's glow margin
        const float a = degrees * 3.14159265f / 180;
        // Sine for x and minus cosine for y turn a clock angle into picture coordinates, where y
        // grows downwards: 0 degrees lands at (60, 10) near the top and 90 degrees at (109, 60) on
        // the right.
        int x = static_cast<int>(n / 2.f + mid * std::sin(a)),
            y = static_cast<int>(n / 2.f - mid * std::cos(a));
        const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * n + x) * 4];
        return engine::ui::Colour{p[0], p[1], p[2], p[3]};
    };
    auto isTrack = [&](engine::ui::Colour c) { return c == track; };
    struct Case {
        float amount;
        // Sample angles in degrees. 0.25 ends at 90 and 0.75 at 270, and the samples keep 20
        // degrees or more away from those ends, where the rounded, glowing head would blur the
        // answer.
        std::vector<float> filled, empty;
    } cases[] = {{0, {}, {10, 90, 180, 300}},
                 {0.25f, {15, 60}, {120, 200, 300}},
                 {0.75f, {30, 180, 250}, {300, 340}},
                 {1, {10, 90, 180, 300, 350}, {}}};
    for (const auto& c : cases) {
        像素 px = Fun_进度环像素(n, 10, c.amount, track, fill);
        ASSERT_EQ(px.size(), static_cast<std::size_t>(n * n * 4));
        for (float d : c.filled) {
            auto got = at(px, d);
            EXPECT_FALSE(isTrack(got)) << c.amount << " at " << d;
            // The margin of 80 tells the two colours apart: in the fill, blue exceeds red by 255 -
            // 64 = 191, in the track by just 64 - 32 = 32.
            EXPECT_GT(got.b, got.r + 80) << c.amount << " at " << d;  // the fill's blue, tail to head
        }
        for (float d : c.empty) EXPECT_TRUE(isTrack(at(px, d))) << c.amount << " at " << d;
        EXPECT_EQ(px[(static_cast<std::size_t>(n / 2) * n + n / 2) * 4 + 3], 0) << "the middle stays clear";
    }
}

TEST_F(Colony, PlanetPictureIsARoundLitDisc) {
    const int n = 100;
    像素 px = Fun_星球像素(n, 0);
    auto alpha = [&](int x, int y) { return px[(static_cast<std::size_t>(y) * n + x) * 4 + 3]; };
    auto bright = [&](int x, int y) {
        const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * n + x) * 4];
        return p[0] + p[1] + p[2];
    };
    EXPECT_EQ(alpha(50, 50), 255);
    EXPECT_EQ(alpha(0, 0), 0) << "the corners are clear";
    EXPECT_LT(alpha(97, 50), 100) << "only a faint glow past the disc";
    // The two points mirror each other through the centre at the same distance, so a difference in
    // brightness comes from the lighting and not from the edge of the disc.
    EXPECT_GT(bright(30, 30), bright(70, 70)) << "lit from the upper left";
    EXPECT_NE(Fun_星球像素(n, 1), px) << "another palette, another planet";
}

TEST_F(Colony, PressPulsesTheButtonAndItSpringsBack) {
    SetStock("仿生人", 100);
    auto* rt = engine::ui::RectOf(page->Find("点击殖民"));
    Press();
    Frames(1);
    // One frame into the pulse the exact scale depends on the frame's length, so the test asks for
    // a visible shrink that stays above the lowest scale, with 0.01 of tolerance.
    EXPECT_LT(rt->localScale.x, 0.99f);
    EXPECT_GE(rt->localScale.x, kPulseLow - 0.01f);
    Seconds(kPulseSeconds + 0.1);
    EXPECT_FLOAT_EQ(rt->localScale.x, 1);
    EXPECT_FLOAT_EQ(rt->localScale.y, 1);
    // A refused press does not pulse.
    SetStock("仿生人", 0);
    Press();
    Frames(1);
    EXPECT_FLOAT_EQ(rt->localScale.x, 1);
}

TEST_F(Colony, CompletedPlanetsAndGalaxiesCelebrateBrieflyWithoutTakingClicks) {
    // Looked up by name on each call, because the object need not exist before the first
    // celebration; the caller has to expect null, as shown does.
    auto celebration = [&]() -> GameObject* {
        for (GameObject* c : Mod_ui管理器::GetInstance().GetLayerFather(枚举_UI层级::Top)->children())
            if (c->name() == "殖民庆祝") return c;
        return nullptr;
    };
    auto shown = [&] { return celebration() && celebration()->activeSelf(); };
    // Enough for the whole test: one ordinary press and two charged clicks in each of the two
    // cases take 50.
    SetStock("仿生人", 1000);
    Press();
    Seconds(0.2);
    EXPECT_FALSE(shown()) << "an ordinary press";

    // The press completes one more planet than planetsDone: 3 becomes 4 and leaves 6 of ten, while
    // 9 becomes 10 and finishes the galaxy.
    struct Case {
        int planetsDone;
        const char* title;
        const char* line;
        double lasts;
        bool box;  // a galaxy also shows its congratulation, a notice that closes itself
    } cases[] = {{3, kPlanetDone, "A星系还剩6颗星球", kPlanetCelebration, false},
                 {9, kGalaxyDone, "A星系已全部殖民，前往B星系", kGalaxyCelebration, true}};
    for (const auto& c : cases) {
        C() = Zdy_殖民数据{};
        Date_殖民数据::GetInstance().Fun_星系配置初始化(false);
        C().已殖民次数 = c.planetsDone;
        C().已殖民人口 = LNumber(6660);
        const double before = Held("仿生人");
        Press();
        ASSERT_TRUE(shown()) << c.title;
        EXPECT_EQ(TextOf(celebration(), "Image_横幅/Text_庆祝"), c.title);
        EXPECT_EQ(TextOf(celebration(), "Image_横幅/Text_庆祝说明"), c.line);
        // The page under it still takes a real click once the lock is over.
        Frames(2);
        // The notice neither waits to be closed nor stops the click below.
        EXPECT_EQ(LastBox().find("恭喜你完成") != std::string::npos, c.box) << c.title;
        // False means that there was nothing for it to close: neither the celebration nor the
        // galaxy's notice counts as a popup the player has to dismiss.
        EXPECT_FALSE(CloseTopmostPopup());
        Seconds(0.35);
        auto& events = engine::ui::EventSystem::Get();
        // The click goes through the event system at the button's centre, unlike Press, so a
        // celebration lying on top and catching pointers would take it. A drop of 20 since before
        // shows that both clicks were paid.
        const engine::ui::Vec2 at = engine::ui::WorldRectOf(page->Find("点击殖民")).center();
        events.PointerDown(at);
        events.PointerUp(at);
        events.Dispatch();
        EXPECT_EQ(Held("仿生人"), before - 20) << c.title;
        // With the 0.35 s above, this stops about a quarter of a second before the celebration is
        // due to end; the next 0.4 s carry the clock past that moment.
        Seconds(c.lasts - 0.6);
        EXPECT_TRUE(shown()) << c.title << " lasts its time";
        Seconds(0.4);
        EXPECT_FALSE(shown()) << c.title << " is gone";
    }

    // Nobody sees a hidden page: its automatic batch completes a planet without a celebration.
    C().已殖民人口 = C().单次需要殖民的总人口 - LNumber(6);
    // The automatic click adds 15 where 6 are missing, so the planet does complete and the
    // population returns to 0. The target was read from the record because the last case moved on
    // to another galaxy.
    page->SetActive(false);
    C().是否开启自动殖民 = true;
    C().每秒自动点击次数 = 1;
    Fun_经济_自动殖民();
    EXPECT_EQ(static_cast<double>(C().已殖民人口), 0);
    EXPECT_FALSE(shown());
}
