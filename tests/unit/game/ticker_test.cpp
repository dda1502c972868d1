// The per-second ticker in the scene: its timer, the rates the warehouse rows get while the pages'
// container is shown, and the facility cards that follow the second. The economy's rules are
// tested without a scene in tests/unit/state/economy_second_test.cpp.
#include <gtest/gtest.h>

#include <functional>

#include "facility_fixture.hpp"

namespace {

class TickerTest : public FacilityTest {
  protected:
    void SetUp() override {
        FacilityTest::SetUp();
        AllIdle();
        auto* go = engine::GameObject::Create("每秒重复执行");
        ticker = go->AddComponent<每秒重复执行>();
    }
    每秒重复执行* ticker = nullptr;
};

TEST_F(TickerTest, TimerTicksOncePerSecondOfFrameTime) {
    Run("太阳能帆板");
    const LNumber rate = At("太阳能帆板").每秒生产物资数量;
    Seconds(3.2);  // one second plus up to a frame between ticks
    EXPECT_EQ(库存("能源"), rate * 3);
    home->SetActive(false);  // the clock keeps going whatever page is shown
    Seconds(1.1);
    EXPECT_EQ(库存("能源"), rate * 4);
}

TEST_F(TickerTest, RatesGoOutWhileTheContainerOfThePagesIsShownWhicheverPageIsOpen) {
    // 游戏首页 holds every page; 窗口页面 is the home tab, hidden while another tab is open. The
    // warehouse rates follow the container only: another tab open still gets them.
    struct Case {
        const char* hidden;  // the object hidden during the second
        bool rates;
    };
    const Case cases[] = {{"游戏首页", false}, {"游戏首页/窗口页面", true}, {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hidden);
        TearDown();
        SetUp();
        engine::GameObject::Create("窗口页面", home);
        Run("太阳能帆板");
        if (*c.hidden) engine::Find(std::string("Canvas/Bot/") + c.hidden)->SetActive(false);
        ticker->Fun_执行一次();
        EXPECT_EQ(库存("能源"), At("太阳能帆板").每秒生产物资数量) << "production never stops";
        EXPECT_EQ(!rates.empty(), c.rates);
    }
}

TEST_F(TickerTest, AShownCardFollowsItsFacilitysShortageSecondBySecond) {
    Run("轨道温室");  // energy -> food, and no energy yet
    资源页面* page = Page("获取粮食");
    ASSERT_NE(page, nullptr);
    资源模板* card = Card(page, "轨道温室");
    ASSERT_NE(card, nullptr);
    engine::GameObject* greenhouse = &card->gameObject();
    EXPECT_FALSE(Shown(greenhouse, "停工标识"));
    ticker->Fun_执行一次();
    EXPECT_TRUE(Shown(greenhouse, "停工标识"));
    设库存("能源", 1e9);
    ticker->Fun_执行一次();
    EXPECT_FALSE(Shown(greenhouse, "停工标识"));
    EXPECT_EQ(TextOf(greenhouse, "Text_生产速度"), "+" + At("轨道温室").每秒生产物资数量.ToString() + "/s");
}

}  // namespace
