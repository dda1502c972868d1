// The territory-war panel: the 30 × 30 battlefield laid out from asynchronous loads, and buttons
// that only click.
#include <string>
#include <vector>

#include "engine/core/rect_transform.hpp"
#include "engine/ui/widgets.hpp"
#include "game/features/territory_war.hpp"
#include "game/ui/sound.hpp"
#include "ui_fixture.hpp"

using engine::GameObject;

namespace {

// Checks a panel that asks for its tiles on its first frame and receives them on later ones.
// Set-up instantiates and activates the panel but runs no frame, so each test decides how far
// loading gets: after one frame the area is still empty, after three it holds all 900 tiles. The
// tests then check the layout, press the buttons, or destroy the panel while loads are pending.
class TerritoryWar : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        RegisterTerritoryComponents();
        panel = engine::Instantiate("UI/窗口大全/领土战争", windows);
        ASSERT_NE(panel, nullptr);
        panel->SetActive(true);
    }
    GameObject* Area() const { return panel->Find("战斗场景/范围"); }
    // Children already marked for destruction can still be attached, so they are skipped and only
    // live tiles count.
    std::vector<GameObject*> Tiles() const {
        std::vector<GameObject*> out;
        for (GameObject* c : Area()->children())
            if (!c->IsDestroying()) out.push_back(c);
        return out;
    }

    GameObject* panel = nullptr;
};

TEST_F(TerritoryWar, NineHundredTilesArePlacedColumnByColumnOnceTheirLoadsArrive) {
    Frames(1);  // the first frame starts the panel: every load is asked for, none has arrived
    EXPECT_TRUE(Tiles().empty());
    Frames(2);
    ASSERT_EQ(Tiles().size(), 900u);
    for (GameObject* tile : Tiles()) {
        auto* rt = engine::ui::RectOf(tile);
        EXPECT_EQ(rt->size(), (engine::ui::Vec2{35, 35})) << tile->name();
        EXPECT_EQ(rt->localScale, (engine::ui::Vec2{1, 1})) << tile->name();
    }
    struct Case {
        int column, row;
        engine::ui::Vec2 at;
    };
    // Tiles are 35 wide and high and y grows upward, so column 12, row 7 sits at 12 * 35 = 420 and
    // -7 * 35 = -245.
    const Case cases[] = {
        {0, 0, {0, 0}}, {1, 0, {35, 0}}, {0, 1, {0, -35}}, {12, 7, {420, -245}}, {29, 29, {1015, -1015}}};
    for (const Case& c : cases) {
        GameObject* tile = Area()->Find("领土_" + std::to_string(c.column) + "_" + std::to_string(c.row));
        ASSERT_NE(tile, nullptr) << c.column << "," << c.row;
        EXPECT_EQ(engine::ui::RectOf(tile)->anchoredPosition, c.at) << tile->name();
        // Laid out from the area's top-left corner: the tile's corner is its anchored position.
        auto area = engine::ui::RectOf(Area())->rect();
        auto r = engine::ui::RectOf(tile)->LocalRect(area);
        EXPECT_FLOAT_EQ(r.x - area.x, c.at.x);
        EXPECT_FLOAT_EQ(r.yMax() - area.yMax(), c.at.y);
    }
    // Requested column by column: the loads arrive, and are placed, in that order.
    EXPECT_EQ(Tiles()[30]->name(), "领土_1_0");
    EXPECT_TRUE(panel->GetComponent<领土战争>()->Dict_所有领土.empty());
}

TEST_F(TerritoryWar, EveryButtonOnlyPlaysTheClickSound) {
    Frames(3);
    std::vector<engine::ui::Button*> buttons;
    // Walks the whole tree with an explicit stack and no active check, so buttons under hidden
    // objects are pressed too.
    std::vector<GameObject*> stack{panel};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (auto* b = o->GetComponent<engine::ui::Button>()) buttons.push_back(b);
        for (GameObject* c : o->children()) stack.push_back(c);
    }
    ASSERT_FALSE(buttons.empty());
    auto& sound = Mod_声音::GetInstance();
    for (engine::ui::Button* b : buttons) {
        SCOPED_TRACE(b->gameObject().name());
        // Sounds and log are emptied before each press, so the counts below belong to this button
        // alone.
        sound.soundList.clear();
        engine::ClearLogHistory();
        b->onClick.Invoke();
        Frames(1);
        EXPECT_EQ(sound.soundList.size(), 1u);
        EXPECT_TRUE(panel->activeSelf());
        EXPECT_EQ(Tiles().size(), 900u);
        EXPECT_TRUE(System()->children().empty());
        EXPECT_TRUE(engine::LogHistory().empty()) << ::testing::PrintToString(engine::LogHistory());
    }
}

TEST_F(TerritoryWar, TilesArrivingAfterThePanelWasDestroyedAreDropped) {
    // This one frame issues the loads; destroying the panel now leaves them pending, and the three
    // frames after it outlast the two they need to arrive.
    Frames(1);
    engine::Destroy(panel);
    Frames(3);
    EXPECT_EQ(GameObject::FindIncludingInactive("领土"), nullptr);
    EXPECT_FALSE(Logged("出错"));
}

}  // namespace
