// Time away from the screen made up on return: under five minutes the seconds run through the
// economy as the ticker would have run them, the fractions carried; from five minutes on the
// offline window opens with the time away, and nothing is produced directly.
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/widgets.hpp"
#include "facility_fixture.hpp"
#include "game/app/time_away.hpp"
#include "game/features/offline_panel.hpp"
#include "game/state/offline.hpp"

namespace {

class TimeAway : public FacilityTest {
  protected:
    void SetUp() override {
        FacilityTest::SetUp();
        AllIdle();
        Date_离线管理::GetInstance() = Date_离线管理();
        Fun_离开时间余数清零();
        Run("太阳能帆板");
        rate = At("太阳能帆板").每秒生产物资数量;
    }
    LNumber rate;
};

TEST_F(TimeAway, UnderFiveMinutesTheSecondsRunAsTheTickerRunsThem) {
    // A game in front for 60 s: the ticker's timer over 60 s of frames.
    auto* ticker = engine::GameObject::Create("每秒重复执行")->AddComponent<每秒重复执行>();
    Seconds(60);
    const LNumber inFront = 库存("能源");
    engine::Destroy(&ticker->gameObject());
    Frames(1);
    仓库().Dict_仓库数据["能源"].当前库存 = LNumber(0);

    Fun_补回离开时间(60);
    EXPECT_EQ(库存("能源"), rate * 60);
    // Within one second's production of the game in front.
    EXPECT_LE(static_cast<double>(库存("能源") - inFront), static_cast<double>(rate));
    EXPECT_LE(static_cast<double>(inFront - 库存("能源")), static_cast<double>(rate));

    // Fractions of a second add up over returns; nothing runs for no time or for nonsense.
    for (double s : {0.6, 0.6, 0.0, -5.0, 299.5}) Fun_补回离开时间(s);
    EXPECT_NEAR(static_cast<double>(库存("能源")), static_cast<double>(rate * (60 + 300)), 1e-6);
}

TEST_F(TimeAway, FiveMinutesOrMoreOpensTheOfflineWindowWithTheTimeAway) {
    RegisterOfflineComponents();
    engine::GameObject* window = engine::Instantiate("UI/窗口大全/离线资源", windows);
    ASSERT_NE(window, nullptr);
    window->SetName("离线资源");
    // The second time the window has been shown before, and the first reward was not claimed: the
    // new absence is added to it (the offline record keeps what is owed until it is claimed).
    int owed = 0;
    for (int away : {400, 1000}) {
        window->SetActive(false);
        Fun_补回离开时间(away);
        Frames(2);
        owed += away;
        EXPECT_TRUE(window->activeSelf());
        EXPECT_EQ(Date_离线管理::GetInstance().离线数据.离线时间, away);
        auto* text = engine::GameObject::FindInWorld(std::string(scene_path::离线资源) + "/**/Text_离线时间");
        ASSERT_NE(text, nullptr);
        EXPECT_NE(text->GetComponent<engine::ui::Text>()->text().find("离线时间：" + std::to_string(owed)),
                  std::string::npos);
        EXPECT_EQ(库存("能源"), LNumber(0));  // paid by the window, not run
    }
}

}  // namespace
