// The settings window in a UI world: a slider stores the whole number and shows it, and the codes
// handled locally never reach the network.
#include <string>

#include "engine/platform/app_info.hpp"
#include "game/app/settings_window.hpp"
#include "game/state/settings.hpp"
#include "game/ui/sound.hpp"
#include "ui_fixture.hpp"

using engine::GameObject;

namespace {
std::string LastBox() {
    auto kids = Mod_ui管理器::GetInstance().system->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        if ((*it)->IsDestroying()) continue;
        if (GameObject* t = (*it)->Find("**/Text_具体内容"))
            return t->GetComponent<engine::ui::Text>()->text();
    }
    return "";
}
}  // namespace

class SettingsWindow : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        RegisterSettingsComponents();
        Date_设置数据::GetInstance().设置数据 = Zdy_设置数据{};
        window = engine::Instantiate("UI/窗口大全/设置窗口", Mod_ui管理器::GetInstance().bot.get());
        ASSERT_NE(window, nullptr);
        window->SetActive(true);
        Frames(1);
        panel = window->GetComponent<设置窗口>();
        ASSERT_NE(panel, nullptr);
    }
    void Redeem(const std::string& code) {
        panel->Fun_Get控件<engine::ui::InputField>("InputField_兑换码")->SetText(code);
        panel->Fun_Get控件<engine::ui::Button>("Button_一键兑换")->onClick.Invoke();
        Frames(2);
    }
    GameObject* window = nullptr;
    设置窗口* panel = nullptr;
};

TEST_F(SettingsWindow, SlidersStoreWholeNumbersAndShowThem) {
    EXPECT_EQ(panel->Fun_Get控件<engine::ui::Text>("Text_音效大小")->text(), "音效：30");
    panel->Fun_Get控件<engine::ui::Slider>("Slider_音效")->SetValue(42.0f);
    panel->Fun_Get控件<engine::ui::Slider>("Slider_背景")->SetValue(7.0f);
    EXPECT_EQ(Date_设置数据::GetInstance().设置数据.音效大小, 42);
    EXPECT_EQ(Date_设置数据::GetInstance().设置数据.背景音乐大小, 7);
    EXPECT_EQ(panel->Fun_Get控件<engine::ui::Text>("Text_音效大小")->text(), "音效：42");
    EXPECT_EQ(panel->Fun_Get控件<engine::ui::Text>("Text_背景音乐")->text(), "背景音乐：7");
}

TEST_F(SettingsWindow, UsedAndBalanceCodesStayLocal) {
    engine::SetServerBaseUrl("http://127.0.0.1:9");
    Date_设置数据::GetInstance().设置数据.List_已用注册码 = {"用过的码"};
    struct Case {
        const char* code;
        const char* box;
    } cases[] = {{"用过的码", "抱歉，这个兑换码已经使用过了！"}, {"潮汐校准", "所有设施最大等级"}};
    for (const auto& c : cases) {
        engine::ClearLogHistory();
        Redeem(c.code);
        EXPECT_NE(LastBox().find(c.box), std::string::npos) << c.code;
        EXPECT_FALSE(Logged("duihuanma")) << c.code;
        EXPECT_TRUE(panel->Fun_Get控件<engine::ui::Button>("Button_一键兑换")->interactable);
    }
    EXPECT_EQ(Date_设置数据::GetInstance().设置数据.List_已用注册码.size(), 1u);
    engine::SetServerBaseUrl("");
}
