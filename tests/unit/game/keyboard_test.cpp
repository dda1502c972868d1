// Enter through the toolkit's key path, as the game installs it: with no field focused it presses
// the default button of the topmost box, 确定 of a confirmation (its action runs) and 关闭 of an
// information box (a confirmation below it stays, untouched).
#include <string>

#include "engine/ui/event_system.hpp"
#include "game/app/keyboard.hpp"
#include "game/ui/popups.hpp"
#include "ui_fixture.hpp"

namespace {
using Key = engine::ui::EventSystem::Key;

std::size_t OpenBoxes() {
    std::size_t n = 0;
    for (GameObject* c : Mod_ui管理器::GetInstance().system->children())
        if (!c->IsDestroying()) ++n;
    return n;
}
}  // namespace

class Keyboard : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        engine::ui::EventSystem::Get().keyHandler = Fun_快捷键;
    }
    void TearDown() override {
        engine::ui::EventSystem::Get().keyHandler = nullptr;
        UiTest::TearDown();
    }
    static void Press(Key k) {
        engine::ui::EventSystem::Get().KeyDown(k);
        engine::ui::EventSystem::Get().Dispatch();
    }
};

TEST_F(Keyboard, EnterPressesOkOfAConfirmationAndCloseOfAnInformationBox) {
    int confirmed = 0;
    Mod_确定框::GetInstance().Fun_确定框_普通(
        "清空吗？", [&] { ++confirmed; }, true);
    Frames(1);
    Mod_信息框::GetInstance().Fun_信息框_普通("在上面", true, false);
    Frames(1);
    ASSERT_EQ(OpenBoxes(), 2u);

    Press(Key::Enter);  // the information box on top: its 关闭
    Seconds(0.4);
    EXPECT_EQ(OpenBoxes(), 1u);
    EXPECT_EQ(confirmed, 0);

    Press(Key::Enter);  // now the confirmation: 确定, whose action runs (取消 would only close it)
    EXPECT_EQ(confirmed, 1);
    Seconds(0.4);
    EXPECT_EQ(OpenBoxes(), 0u);

    Press(Key::Enter);  // nothing open: nothing happens
    EXPECT_EQ(confirmed, 1);
}
