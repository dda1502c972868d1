// The advert flow: the button front's confirmation, lock, outcomes and cooldown, and the driver's
// preloading and retries, on the desktop (no SDK: granted at once) and with the simulated SDK.
#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/platform/app_info.hpp"
#include "engine/save/save.hpp"
#include "engine/time/wall_clock.hpp"
#include "game/ads/ad_cooldown.hpp"
#include "game/ads/ads_setup.hpp"
#include "game/ads/rewarded_ad.hpp"
#include "game/state/global_data.hpp"
#include "game/ui/popups.hpp"
#include "ui_fixture.hpp"

using engine::GameObject;
using engine::ui::Button;
using engine::ui::Text;

namespace {
constexpr double kNow = 1'800'000'000;

std::vector<GameObject*> OpenBoxes() {
    std::vector<GameObject*> out;
    for (GameObject* c : Mod_ui管理器::GetInstance().system->children())
        if (!c->IsDestroying()) out.push_back(c);
    return out;
}
std::string BoxText(GameObject* box) {
    GameObject* t = box->Find("**/Text_具体内容");
    return t ? t->GetComponent<Text>()->text() : "";
}
void Press(GameObject* box, const char* name) {
    box->Find(std::string("**/") + name)->GetComponent<Button>()->onClick.Invoke();
}
}  // namespace

class Ads : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        engine::WallClock::Freeze(kNow);
        folder = std::filesystem::temp_directory_path() / ("gi_ads_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        engine::save::SetFolder(folder);
        RegisterAdComponents();
        Mod_激励广告::rewardVideoAdLoadSuccess = false;
        Mod_激励广告::失败次数 = 0;
        rewards = 0;
        button = MakeButton();
        info = Zdy_广告信息{};
    }
    // The advert button as the features build it: a label "Text" and a radial fill "Image_冷却".
    static Button* MakeButton() {
        GameObject* b = engine::InstantiateJson(nlohmann::ordered_json::parse(R"({"name": "Button_广告",
            "components": [{"type": "Image"}, {"type": "Button"}],
            "children": [{"name": "Text", "components": [{"type": "Text", "text": "看广告翻倍"}]},
                         {"name": "Image_冷却", "components": [{"type": "Image", "fillMethod": "Radial360"}]}]})"),
                                                Mod_ui管理器::GetInstance().mid.get(), "test");
        return b->GetComponent<Button>();
    }
    // The reward a press of the tests asks for: counted.
    std::function<void()> Reward() {
        return [this] { ++rewards; };
    }
    void TearDown() override {
        engine::WallClock::Reset();
        SetRewardSdk(nullptr);
        engine::SetPlatformName("desktop");
        UiTest::TearDown();
        std::filesystem::remove_all(folder);
    }
    // The driver object "广告", made after the platform and SDK are chosen (it preloads on waking).
    void MakeDriver() { GameObject::Create("广告")->AddComponent<Mod_激励广告>(); }
    void Advance(double s) {
        engine::WallClock::Shift(s);
        Seconds(s);
    }
    std::string Label() const { return button->gameObject().Find("Text")->GetComponent<Text>()->text(); }

    std::filesystem::path folder;
    Button* button = nullptr;
    Zdy_广告信息 info;
    int rewards = 0;
};

// Where no advert plays the press is the reward: no warning about a crashing advert, no box
// about a locked window.
TEST_F(Ads, DesktopGrantsAtOnceWithoutTheAdvertWarningsThenCoolsDownFiveMinutes) {
    MakeDriver();
    Mod_广告冷却 ad(button, info);
    ASSERT_TRUE(ad.Fun_播放广告(Reward()));
    Frames(2);
    EXPECT_TRUE(OpenBoxes().empty());
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(info.当前观看次数, 1);
    EXPECT_EQ(info.时间戳, static_cast<std::int64_t>(kNow));
    EXPECT_EQ(ad.冷却时间, 300);
    EXPECT_EQ(Label(), "看广告翻倍");  // restored
    EXPECT_TRUE(button->interactable);
    EXPECT_GT(ad.Image_冷却->fillAmount, 0.9f);

    Advance(0.5);
    EXPECT_FALSE(ad.Fun_播放广告(Reward()));  // cooling down
    Frames(2);
    EXPECT_EQ(BoxText(OpenBoxes().back()), "\u3000\u3000当前广告冷却中，请骚等片刻！");
    Advance(300);
    EXPECT_EQ(info.时间戳, 0);  // the fill ran out
    EXPECT_TRUE(Logged("冷却完成"));
}

TEST_F(Ads, CancelOnThePhoneChangesNothing) {
    engine::SetPlatformName("android");
    InstallRewardSdk(SimulatedAds::Available);
    MakeDriver();
    Frames(2);
    Mod_广告冷却 ad(button, info);
    ASSERT_TRUE(ad.Fun_播放广告(Reward()));
    Press(OpenBoxes()[0], "Button_取消");
    Advance(1);
    EXPECT_EQ(rewards, 0);
    EXPECT_EQ(info.时间戳, 0);
    EXPECT_TRUE(button->interactable);
}

TEST_F(Ads, CooldownAfterARestartCountsFromTheStoredTimeWithSixtySeconds) {
    struct Case {
        int secondsAgo;
        bool ready;
        float fill;
    } cases[] = {{100, true, 0}, {40, false, 20.f / 60}, {60, true, 0}};
    for (const auto& c : cases) {
        Zdy_广告信息 stored;
        stored.时间戳 = static_cast<std::int64_t>(kNow) - c.secondsAgo;
        Mod_广告冷却 ad(button, stored);
        EXPECT_EQ(ad.是否在动画, !c.ready) << c.secondsAgo;
        if (!c.ready) {
            EXPECT_NEAR(ad.Image_冷却->fillAmount, c.fill, 1e-4) << c.secondsAgo;
            ad.Fun_关闭Twe();
            EXPECT_EQ(ad.Image_冷却->fillAmount, 0.f);
        }
    }
}

// A panel that makes a new front each time it is shown (the grinder does): the front it drops
// must stop drawing its cooldown on the shared button, or a ready button keeps showing the old
// five minutes, and a shorter cooldown of the new front ends under a fill that goes on.
TEST_F(Ads, ANewFrontForTheSameButtonAloneDrawsItsFill) {
    struct Case {
        double reopenedAfter;
        float fillAtReopen;  // the new front restarts at 60 s: what is left of that
    } cases[] = {{70, 0.f}, {20, 40.f / 60}};
    MakeDriver();
    for (const auto& c : cases) {
        info = Zdy_广告信息{};
        auto front = std::make_unique<Mod_广告冷却>(button, info);
        ASSERT_TRUE(front->Fun_播放广告(Reward()));  // rewarded at once: five minutes for this front
        Advance(c.reopenedAfter);
        front = std::make_unique<Mod_广告冷却>(button, info);
        engine::ui::Image* fill = front->Image_冷却.get();
        EXPECT_NEAR(fill->fillAmount, c.fillAtReopen, 1e-4) << c.reopenedAfter;
        Advance(1);
        EXPECT_LE(fill->fillAmount, c.fillAtReopen) << c.reopenedAfter;
        Advance(60);
        EXPECT_EQ(fill->fillAmount, 0.f) << c.reopenedAfter;
        EXPECT_TRUE(front->Fun_播放广告(Reward())) << c.reopenedAfter;  // ready, as the fill says
        for (GameObject* box : OpenBoxes()) engine::Destroy(box);
        Frames(1);
    }
}

TEST_F(Ads, AndroidWithoutVideoRetriesFiveTimesThenFails) {
    engine::SetPlatformName("android");
    InstallRewardSdk(SimulatedAds::NeverAvailable);
    MakeDriver();
    Frames(2);
    Mod_广告冷却 ad(button, info);
    ASSERT_TRUE(ad.Fun_播放广告(Reward()));
    Press(OpenBoxes()[0], "Button_确定");
    EXPECT_EQ(Label(), "失败，重试1……");
    EXPECT_FALSE(button->interactable);
    for (int n = 2; n <= 5; ++n) {
        Advance(3);
        EXPECT_EQ(Label(), "失败，重试" + std::to_string(n) + "……");
    }
    EXPECT_EQ(info.时间戳, 0);
    Advance(3);  // 15 s after confirming: the failure outcome
    EXPECT_EQ(Label(), "看广告翻倍");
    EXPECT_TRUE(button->interactable);
    EXPECT_EQ(rewards, 0);
    EXPECT_EQ(info.当前观看次数, 0);
    EXPECT_EQ(ad.冷却时间, 30);
    EXPECT_NE(info.时间戳, 0);
    Frames(2);
    EXPECT_NE(BoxText(OpenBoxes().back()).find("抱歉，广告加载失败"), std::string::npos);
    EXPECT_EQ(Mod_激励广告::失败次数, 0);
}

TEST_F(Ads, AndroidVideoPaysOnlyAVerifiedReward) {
    struct Case {
        SimulatedAds mode;
        int rewards;
        int cooldown;
    } cases[] = {{SimulatedAds::Available, 1, 300},
                 {SimulatedAds::RewardRefused, 0, 30},
                 {SimulatedAds::Skipped, 0, 60}};
    bool first = true;
    for (const auto& c : cases) {
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        engine::SetPlatformName("android");
        InstallRewardSdk(c.mode);
        MakeDriver();
        Frames(2);  // the preload has cached a video
        EXPECT_TRUE(Mod_激励广告::rewardVideoAdLoadSuccess);
        Mod_广告冷却 ad(button, info);
        ASSERT_TRUE(ad.Fun_播放广告(Reward()));
        Press(OpenBoxes()[0], "Button_确定");
        EXPECT_EQ(Label(), "看广告翻倍");  // restored just before the video shows
        Frames(3);
        EXPECT_EQ(rewards, c.rewards) << static_cast<int>(c.mode);
        EXPECT_EQ(info.当前观看次数, c.rewards);
        EXPECT_EQ(ad.冷却时间, c.cooldown);
    }
}

// Two windows asked before either was confirmed: each request carries its own reward and failure,
// so the one confirmed pays (or fails) its own window, not the one pressed last.
TEST_F(Ads, AnOutcomeReachesTheRequestThatAskedNotTheLastPressed) {
    struct Case {
        SimulatedAds mode;
        int firstRewards, firstFailures;
    } cases[] = {{SimulatedAds::Available, 1, 0}, {SimulatedAds::RewardRefused, 0, 1}};
    bool first = true;
    for (const auto& c : cases) {
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        engine::SetPlatformName("android");
        InstallRewardSdk(c.mode);
        MakeDriver();
        Frames(2);
        int failures[2] = {0, 0}, paid[2] = {0, 0};
        Zdy_广告信息 otherInfo;
        Mod_广告冷却 ad(button, info);
        Mod_广告冷却 other(MakeButton(), otherInfo);
        ASSERT_TRUE(ad.Fun_播放广告([&] { ++paid[0]; }, [&] { ++failures[0]; }));
        ASSERT_TRUE(other.Fun_播放广告([&] { ++paid[1]; }, [&] { ++failures[1]; }));
        ASSERT_EQ(OpenBoxes().size(), 2u);
        Press(OpenBoxes()[0], "Button_确定");  // the first window's confirmation
        Frames(3);
        EXPECT_EQ(paid[0], c.firstRewards) << static_cast<int>(c.mode);
        EXPECT_EQ(failures[0], c.firstFailures) << static_cast<int>(c.mode);
        EXPECT_EQ(paid[1], 0) << static_cast<int>(c.mode);
        EXPECT_EQ(failures[1], 0) << static_cast<int>(c.mode);
        EXPECT_EQ(info.当前观看次数, c.firstRewards);
        EXPECT_EQ(otherInfo.当前观看次数, 0);
        EXPECT_EQ(otherInfo.时间戳, 0);  // the second window's request was never played
    }
}
