// Offline earnings: the paid time (capped, nothing under five minutes), the pending amounts, normal
// and doubled claims, upgrade costs beyond 32 bits, a ten-level upgrade cut short by the energy,
// and closing with amounts pending.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "engine/save/save.hpp"
#include "engine/time/wall_clock.hpp"
#include "game/ads/ads_setup.hpp"
#include "game/ads/rewarded_ad.hpp"
#include "game/features/facility_setup.hpp"
#include "game/features/offline_panel.hpp"
#include "game/state/global_data.hpp"
#include "game/state/offline.hpp"
#include "game/state/warehouse.hpp"
#include "ui_fixture.hpp"

namespace {
// Returns the live warehouse manager by reference, so tests read the same save path and key that a
// claim writes to.
Date_仓库数据& W() {
    return Date_仓库数据::GetInstance();
}
// Also a reference: assigning through it changes the state the window reads, which is how the
// tests set the closed time and the levels.
Zdy_离线管理& D() {
    return Date_离线管理::GetInstance().离线数据;
}
// Large numbers keep about 15 significant digits once they pass ten thousand.
::testing::AssertionResult Near(double got, double want) {
    // The tolerance is relative, one part in 1e9, but never tighter than 1e-9 absolute, so a
    // wanted value of 0 still leaves a little room.
    if (std::abs(got - want) <= 1e-9 * std::max(1.0, std::abs(want))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " is not " << want;
}
// Invokes the handler directly, with no pointer event. A missing button fails the test, but the
// ASSERT returns only from this helper, so the caller carries on.
void Click(GameObject* root, const std::string& name) {
    GameObject* b = root->Find("**/" + name);
    ASSERT_NE(b, nullptr) << name;
    b->GetComponent<Button>()->onClick.Invoke();
}
}  // namespace

class Offline : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        RegisterOfflineComponents();
        RegisterFacilityComponents();
        RegisterAdComponents();
        D() = Zdy_离线管理{};
        auto& m = Date_离线管理::GetInstance();
        m.Fun_获取能源效率();
        m.Fun_获取粮食效率();
        m.Fun_获取人口效率();
        engine::Instantiate("UI/窗口大全/一键升级窗口", windows);
    }
    离线资源* Open(std::int64_t closedSeconds) {
        D().离线时间 = closedSeconds;  // as the load measured it, and the reward it counts
        D().待领取时间 = 0;
        Date_离线管理::GetInstance().Fun_计算待领取();
        GameObject* win = engine::Instantiate("UI/窗口大全/离线资源", windows);
        win->SetActive(true);
        Frames(1);
        return win->GetComponent<离线资源>();
    }
    // The window over what the offline manager itself counted at its load.
    离线资源* OpenAsLoaded() {
        GameObject* win = engine::Instantiate("UI/窗口大全/离线资源", windows);
        win->SetActive(true);
        Frames(1);
        return win->GetComponent<离线资源>();
    }
    std::string TextOf(离线资源* p, const char* name) { return p->Fun_Get控件<Text>(name)->text(); }
};

TEST_F(Offline, PaidTimeIsCappedAndNeedsFiveMinutes) {
    struct Case {
        std::int64_t closed, paid;
        // At the default levels a second pays 6 energy, 2 food and 0.5 androids, so 300 s give
        // 1800, 600 and 150. Twenty hours are 72000 s, cut to the cap of 43200 s (12 h): 43200 * 6
        // = 259200. A negative time pays nothing.
        double energy, food, androids;
    } cases[] = {{299, 0, 0, 0, 0},
                 {300, 300, 1800, 600, 150},
                 {20 * 3600, 43200, 259200, 86400, 21600},
                 {-50, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        离线资源* p = Open(c.closed);
        EXPECT_EQ(p->只计算的离线时间, c.paid) << c.closed;
        EXPECT_TRUE(Near(static_cast<double>(p->Dict_离线资源["能源"]), c.energy)) << c.closed;
        EXPECT_TRUE(Near(static_cast<double>(p->Dict_离线资源["粮食"]), c.food)) << c.closed;
        EXPECT_TRUE(Near(static_cast<double>(p->Dict_离线资源["仿生人"]), c.androids)) << c.closed;
        EXPECT_EQ(TextOf(p, "Text_离线时间"),
                  "离线时间：" + std::to_string(c.paid) + Fun_离线时长文本(c.paid));
        // Every case opens its own window, so the old one is removed, with a frame to finish,
        // before the next opens.
        engine::Destroy(&p->gameObject());
        Frames(1);
    }
}

TEST_F(Offline, NormalAndDoubledClaimsCreditOnceAndClearTheRedDot) {
    InstallRewardSdk();
    GameObject::Create("广告")->AddComponent<Mod_激励广告>();
    离线资源* p = Open(300);
    Click(&p->gameObject(), "Button_翻倍领取");  // no advert on the desktop: granted at once
    EXPECT_EQ(Held("能源"), 3600);
    EXPECT_EQ(Held("粮食"), 1200);
    EXPECT_EQ(Held("仿生人"), 300);
    EXPECT_EQ(p->只计算的离线时间, 0);
    Click(&p->gameObject(), "Button_正常领取");  // nothing left: the short-time message
    Frames(2);
    EXPECT_EQ(Held("能源"), 3600);
}

TEST_F(Offline, UpgradeCostsAreExactAndTenLevelsStopAtTheShortage) {
    struct Case {
        int b, k;
        double cost;
    } cases[] = {{2, 3000, 12000}, {3, 3000, 18000}, {4, 3000, 36000}, {1000, 6666, 3339666000.0}};
    for (const auto& c : cases)
        EXPECT_TRUE(Near(static_cast<double>(离线资源::Fun_升级价格(c.b, c.k)), c.cost)) << c.b;

    D().能源等级 = 99;
    // With the cap this far off, only the stock can end the ten steps.
    D().能源最大等级 = 1000;
    Date_离线管理::GetInstance().Fun_获取能源效率();
    离线资源* p = Open(0);
    // Each step is priced by the level it reaches: from 99 these are 100, 101 and 102, together
    // 46665000. The 10 left over cannot pay for level 103, so the request stops at 102 and the 10
    // stay in stock.
    const double three = 100.0 * 51 * 3000 + 101.0 * 51 * 3000 + 102.0 * 52 * 3000;
    SetStock("能源", three + 10);
    Click(&p->gameObject(), "Button_能源离线效率升级");
    GameObject* window = windows->Find("一键升级窗口");
    ASSERT_TRUE(window->activeSelf());
    Click(window, "Button_升十级");
    EXPECT_EQ(D().能源等级, 102);
    EXPECT_EQ(Held("能源"), 10);
    EXPECT_EQ(TextOf(p, "Text_能源等级"), "Lv102");
    Frames(2);
    EXPECT_NE(TextOf(p, "Text_能源离线效率").find("能源离线效率："), std::string::npos);
}

TEST_F(Offline, ClosingWithAmountsPendingAsksAndKeepsThem) {
    离线资源* p = Open(600);
    Click(&p->gameObject(), "Button_关闭1");
    GameObject* box = Mod_ui管理器::GetInstance().system->children().back();
    Click(box, "Button_确定");
    Frames(1);
    // Confirming hides the window without destroying it, so showing the same object again finds
    // its amounts still there.
    EXPECT_FALSE(p->gameObject().activeSelf());
    p->gameObject().SetActive(true);
    Frames(1);
    EXPECT_EQ(p->只计算的离线时间, 600);  // the same amounts, not recomputed
    EXPECT_EQ(static_cast<double>(p->Dict_离线资源["能源"]), 3600);
    engine::NotifyApplicationPause(true);  // going to the background claims them
    EXPECT_EQ(Held("能源"), 3600);
    EXPECT_EQ(p->只计算的离线时间, 0);
}

// The save-all of the same notification may run before the claim (Main comes first in the
// scene): the claim itself must reach the warehouse file, unless saving has been switched off.
// A window closed with amounts pending is no longer notified: a stand-in claims them, as the close
// box promises.
TEST_F(Offline, AClaimOnPauseOrQuitIsSaved) {
    struct Case {
        const char* what;
        bool closed, quit, saving;
        double saved;  // energy in the warehouse file afterwards; < 0: no file
    } cases[] = {{"pause", false, false, true, 1800},
                 {"quit", false, true, true, 1800},
                 {"pause after closing", true, false, true, 1800},
                 {"quit after closing", true, true, true, 1800},
                 {"quit, saving off", false, true, false, -1}};
    auto& w = W();
    for (const auto& c : cases) {
        // Without the old file, a key found later can only come from this case's claim.
        engine::save::DeleteFile(w.Path);
        SetStock("能源", 0);
        Date_全局数据::GetInstance().G_保存存档 = c.saving;
        离线资源* p = Open(300);
        if (c.closed) {
            Click(&p->gameObject(), "Button_关闭1");
            Click(Mod_ui管理器::GetInstance().system->children().back(), "Button_确定");
            Frames(2);
            ASSERT_FALSE(p->gameObject().activeSelf()) << c.what;
        }
        if (c.quit)
            engine::NotifyApplicationQuit();
        else
            engine::NotifyApplicationPause(true);
        // Switched back on before the checks, so a failure there cannot leave saving off for later
        // tests.
        Date_全局数据::GetInstance().G_保存存档 = true;
        // Holds in the case with saving off too: the claim still credits the stock in memory and
        // only the file is missing.
        EXPECT_EQ(Held("能源"), 1800) << c.what;
        const bool written = engine::save::KeyExists(w.key, w.Path);
        EXPECT_EQ(written, c.saved >= 0) << c.what;
        if (written && c.saved >= 0) {
            auto stored = engine::save::Load<tsl::ordered_map<std::string, Zdy_仓库数据_存储>>(w.key, w.Path);
            EXPECT_EQ(static_cast<double>(stored["能源"].当前库存), c.saved) << c.what;
        }
        engine::Destroy(&p->gameObject());
        Frames(1);
    }
}

// Reopened, the window claims for itself: the stand-in is gone, so a pause pays once.
TEST_F(Offline, ReopenedAfterClosingAPauseClaimsOnce) {
    离线资源* p = Open(300);
    Click(&p->gameObject(), "Button_关闭1");
    Click(Mod_ui管理器::GetInstance().system->children().back(), "Button_确定");
    Frames(2);
    EXPECT_NE(engine::Find("离线资源_待领取"), nullptr);
    p->gameObject().SetActive(true);
    Frames(2);
    EXPECT_EQ(engine::Find("离线资源_待领取"), nullptr);
    engine::NotifyApplicationPause(true);
    EXPECT_EQ(Held("能源"), 1800);
    EXPECT_EQ(Held("粮食"), 600);
}

// The reward counted at a start stays in the offline record until it is claimed. A run that ends
// without the claim (a crash or a kill after the autosave has stamped the time) shows the same time
// and amounts at the next start; time away since counts on top, twelve hours at most in all.
TEST_F(Offline, AnUnclaimedRewardSurvivesACrashUntilItIsClaimed) {
    const double t0 = 1'800'000'000;
    struct ClockBack {
        ~ClockBack() { engine::WallClock::Reset(); }
    } clockBack;
    auto& m = Date_离线管理::GetInstance();
    const nlohmann::ordered_json record = {{"能源等级", 1},
                                           {"粮食等级", 1},
                                           {"人口等级", 1},
                                           {"能源最大等级", 1000},
                                           {"粮食最大等级", 1000},
                                           {"人口最大等级", 1000},
                                           {"下线时间戳", static_cast<std::int64_t>(t0) - 20 * 3600}};
    struct Case {
        const char* what;
        double restartAfter;  // seconds from the crash to the next start
        std::int64_t paid;
        double energy, food, androids;
    } cases[] = {{"back at once", 60, 43200, 259200, 86400, 21600},
                 {"back an hour later (twelve hours are already owed)", 3600, 43200, 259200, 86400, 21600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine::save::SaveRaw("离线数据", record, m.Path);
        engine::WallClock::Freeze(t0);
        m = Date_离线管理();
        m.Fun_本地读取();
        离线资源* p = OpenAsLoaded();
        ASSERT_EQ(p->只计算的离线时间, 43200);
        m.Fun_本地保存();  // the autosave of the running game
        engine::Destroy(&p->gameObject());
        Frames(1);
        // Crash: nothing claimed, nothing else saved. The next start:
        engine::WallClock::Freeze(t0 + c.restartAfter);
        m = Date_离线管理();
        m.Fun_本地读取();
        p = OpenAsLoaded();
        EXPECT_EQ(p->只计算的离线时间, c.paid);
        EXPECT_TRUE(Near(static_cast<double>(p->Dict_离线资源["能源"]), c.energy));
        EXPECT_TRUE(Near(static_cast<double>(p->Dict_离线资源["粮食"]), c.food));
        EXPECT_TRUE(Near(static_cast<double>(p->Dict_离线资源["仿生人"]), c.androids));
        // Claimed and saved, it is gone for good.
        SetStock("能源", 0);
        p->Fun_领取资源(false);
        EXPECT_TRUE(Near(Held("能源"), c.energy));
        m.Fun_本地保存();
        engine::Destroy(&p->gameObject());
        Frames(1);
        engine::WallClock::Freeze(t0 + c.restartAfter + 60);
        m = Date_离线管理();
        m.Fun_本地读取();
        p = OpenAsLoaded();
        EXPECT_EQ(p->只计算的离线时间, 0);
        engine::Destroy(&p->gameObject());
        Frames(1);
    }
}

// A reward still owed and a new absence add up to twelve hours at most; the new one counts only
// from five minutes, as every absence does.
TEST_F(Offline, AnOwedRewardAndANewAbsenceAddUpToTwelveHours) {
    struct Case {
        std::int64_t owed, away, paid;
    } cases[] = {
        {1000, 299, 1000}, {1000, 300, 1300}, {43000, 1000, 43200}, {0, 50000, 43200}, {600, -500, 600}};
    auto& m = Date_离线管理::GetInstance();
    for (const auto& c : cases) {
        D() = Zdy_离线管理{};
        m.Fun_获取能源效率();
        m.Fun_获取粮食效率();
        m.Fun_获取人口效率();
        D().待领取时间 = c.owed;
        D().待领取能源 = LNumber(6.0 * c.owed);
        D().离线时间 = c.away;
        m.Fun_计算待领取();
        EXPECT_EQ(D().待领取时间, c.paid) << c.owed << " + " << c.away;
        EXPECT_TRUE(Near(static_cast<double>(D().待领取能源), 6.0 * c.paid)) << c.owed << " + " << c.away;
    }
}

// Needs no fixture, as the text depends on the seconds alone. 3725 = 1 * 3600 + 2 * 60 + 5, and
// zero gives an empty text, not a row of noughts.
TEST(OfflineTimeText, HoursMinutesSecondsOfTheCountedTime) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    } cases[] = {{0, ""}, {300, "（0小时5分0秒）"}, {3725, "（1小时2分5秒）"}, {43200, "（12小时0分0秒）"}};
    for (const Case& c : cases) EXPECT_EQ(Fun_离线时长文本(c.seconds), c.text) << c.seconds;
}
