// The settings window in a game world: a slider stores the whole number, shows it and sets the
// gain; the knobs open at the stored volumes; the codes handled locally never reach the network;
// the author tools need the developer option on the desktop; the group link opens what the server
// gives only when it is a web address, and a browser that cannot start is reported.
#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/app_info.hpp"
#include "engine/platform/http.hpp"
#include "engine/platform/main_queue.hpp"
#include "engine/save/save.hpp"
#include "engine/save/text_transfer.hpp"
#include "game/app/client_config.hpp"
#include "game/app/settings_window.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/mod_coroutine.hpp"
#include "game/state/settings.hpp"
#include "game/ui/sound.hpp"
#include "ui_fixture.hpp"

using engine::GameObject;

class SettingsWindow : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        RegisterSettingsComponents();
        Date_设置数据::GetInstance().设置数据 = Zdy_设置数据{};
        Open();
    }
    void TearDown() override {
        engine::SetDeveloperMode(false);
        engine::SetPlatformName("desktop");
        engine::SetUrlLauncher({});
        engine::SetServerBaseUrl("");
        GameTest::TearDown();
    }
    void Open() {
        if (window) engine::Destroy(window);
        Frames(1);
        window = engine::Instantiate("UI/窗口大全/设置窗口", windows);
        ASSERT_NE(window, nullptr);
        window->SetActive(true);
        Frames(1);
        panel = window->GetComponent<设置窗口>();
        ASSERT_NE(panel, nullptr);
    }
    static void CloseBoxes() {
        for (engine::GameObject* box : System()->children()) engine::Destroy(box);
    }
    engine::ui::Slider* Slider(const char* name) { return panel->Fun_Get控件<engine::ui::Slider>(name); }
    // Frames until done() holds, in real time too, for answers that come from a worker thread.
    bool FramesUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            Frames(1);
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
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

// One mapping from the stored 0..100 to the 0..1 gain, through the whole range: a slider that only
// knew "silent" and "full" would pass the ends and fail the middle.
TEST_F(SettingsWindow, SlidersSetTheGainAcrossTheirRange) {
    auto& sound = Mod_声音::GetInstance();
    for (int v : {0, 1, 20, 50, 94, 100}) {
        Slider("Slider_音效")->SetValue(static_cast<float>(v));
        Slider("Slider_背景")->SetValue(static_cast<float>(100 - v));
        EXPECT_FLOAT_EQ(sound.soundValue, v / 100.0f) << v;
        EXPECT_FLOAT_EQ(sound.bkValue, (100 - v) / 100.0f) << v;
    }
}

// The knobs stand where the labels say, at the first showing and at every later one.
TEST_F(SettingsWindow, KnobsOpenAtTheStoredVolumes) {
    auto& stored = Date_设置数据::GetInstance().设置数据;
    stored.音效大小 = 94;
    stored.背景音乐大小 = 20;
    Open();
    EXPECT_EQ(Slider("Slider_音效")->value(), 94);
    EXPECT_EQ(Slider("Slider_背景")->value(), 20);
    EXPECT_EQ(panel->Fun_Get控件<engine::ui::Text>("Text_音效大小")->text(), "音效：94");
    window->SetActive(false);
    stored.音效大小 = 5;
    window->SetActive(true);
    Frames(1);
    EXPECT_EQ(Slider("Slider_音效")->value(), 5);
    EXPECT_EQ(stored.背景音乐大小, 20) << "placing the knobs stores nothing new";
}

// An empty code is the author's grant only with the developer option on the desktop; every other
// build answers as a player's phone does. The test code still grants, as built in.
TEST_F(SettingsWindow, EmptyCodeGrantsOnlyWithTheDeveloperOptionOnTheDesktop) {
    struct Case {
        const char* platform;
        bool dev;
        bool grants;
    } cases[] = {{"desktop", false, false},
                 {"android", false, false},
                 {"android", true, false},
                 {"desktop", true, true}};
    for (const auto& c : cases) {
        engine::SetPlatformName(c.platform);
        engine::SetDeveloperMode(c.dev);
        SetStock("能源", 0);
        Redeem("");
        EXPECT_EQ(Held("能源"), c.grants ? 100000 : 0) << c.platform << " dev=" << c.dev;
        EXPECT_EQ(LastBox().find("兑换码不可以为空哦!") != std::string::npos, !c.grants)
            << c.platform << " dev=" << c.dev;
        CloseBoxes();
        Frames(2);
        其他功能 other;
        other.Fun_作者自用();
        EXPECT_EQ(Held("能源"), c.grants ? 200000 : 0) << c.platform << " dev=" << c.dev;
        Frames(2);
    }
    engine::SetDeveloperMode(false);
    engine::SetPlatformName("desktop");
    SetStock("能源", 0);
    Redeem(ClientConfig().测试码);
    EXPECT_EQ(Held("能源"), 100000);
}

// The group link and the redeem answer against a real server on loopback.
class SettingsWindowServer : public SettingsWindow {
  protected:
    void SetUp() override {
        SettingsWindow::SetUp();
        server_.Get("/qita/yinhekenhuang/Qqun", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(groupAnswer, "text/plain");
        });
        server_.Get(R"(/duihuanma/yinhekenhuang/(.+))",
                    [this](const httplib::Request&, httplib::Response& res) {
                        res.set_content(redeemAnswer, "text/plain");
                    });
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
        engine::SetServerBaseUrl("http://127.0.0.1:" + std::to_string(port_));
    }
    void TearDown() override {
        engine::ShutdownHttp();
        server_.stop();
        thread_.join();
        SettingsWindow::TearDown();
    }
    bool Unlocked() { return panel->Fun_Get控件<engine::ui::Button>("Button_一键兑换")->interactable; }
    std::string groupAnswer, redeemAnswer;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

TEST_F(SettingsWindowServer, GroupLinkOpensOnlyWebAddressesAndReportsAFailedBrowser) {
    const std::string fallback = ClientConfig().默认群链接;
    struct Case {
        std::string answer;
        bool browserStarts;
        std::string opened;
        bool box;
    } cases[] = {
        {"https://qm.qq.com/q/abc", true, "https://qm.qq.com/q/abc", false},
        {"加群请搜索 123456", true, fallback, false},
        {"javascript:alert(1)", true, fallback, false},
        {"", true, fallback, false},
        {"https://qm.qq.com/q/abc", false, "https://qm.qq.com/q/abc", true},
    };
    for (const auto& c : cases) {
        groupAnswer = c.answer;
        std::vector<std::string> opened;
        engine::SetUrlLauncher([&](const std::string& url) {
            opened.push_back(url);
            return c.browserStarts;
        });
        Mod_协程::GetInstance().StartCoroutine(设置窗口::Fun_一键加群(engine::Handle<设置窗口>(panel)));
        ASSERT_TRUE(FramesUntil([&] { return !opened.empty() && Unlocked(); })) << c.answer;
        EXPECT_EQ(opened, std::vector<std::string>{c.opened}) << c.answer;
        Frames(2);
        const std::string box = LastBox();
        EXPECT_EQ(box.find(TextFormat(kLinkFailedText, c.opened)) != std::string::npos, c.box) << c.answer;
        EXPECT_EQ(box.empty(), !c.box) << c.answer;
        CloseBoxes();
        Frames(2);
    }
}

// An answer that holds a valid list and then more after a NUL byte is not a list of records:
// the code is recorded, "兑换码有问题" is shown and nothing is credited.
TEST_F(SettingsWindowServer, RedeemAnswerWithTrailingBytesCreditsNothing) {
    redeemAnswer = std::string(R"([{"资源":"能源","数量":100000}])") + std::string("\0\xff", 2);
    SetStock("能源", 0);
    Redeem("新春快乐");
    ASSERT_TRUE(FramesUntil([&] { return Unlocked(); }));
    Frames(2);
    EXPECT_NE(LastBox().find("兑换码有问题"), std::string::npos);
    EXPECT_EQ(Held("能源"), 0);
    EXPECT_EQ(Date_设置数据::GetInstance().设置数据.List_已用注册码, std::vector<std::string>{"新春快乐"});
}

// The game's log is a file a player may pass on: a code that still works never stands in it,
// neither typed nor in the request's address (percent-encoded), only masked.
TEST_F(SettingsWindowServer, RedeemedCodeIsLoggedMasked) {
    redeemAnswer = R"([{"资源":"能源","数量":100})";
    engine::ClearLogHistory();
    Redeem("新春快乐");
    ASSERT_TRUE(FramesUntil([&] { return Unlocked(); }));
    Frames(2);
    EXPECT_TRUE(Logged("新春**"));
    EXPECT_TRUE(Logged("/duihuanma/yinhekenhuang/新春**: "));
    for (const std::string& line : engine::LogHistory()) {
        EXPECT_EQ(line.find("新春快乐"), std::string::npos) << line;
        EXPECT_EQ(line.find("%E6%96%B0%E6%98%A5%E5%BF%AB%E4%B9%90"), std::string::npos) << line;
    }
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

// An export holds every save file of the build or none: with one file that cannot be read it is
// refused with a box naming that file, and no text is handed out.
TEST_F(SettingsWindow, AnExportWithAFileThatCannotBeReadIsRefusedNamingIt) {
    engine::save::SetReadFaultForTest([](const std::filesystem::path& p) {
        return p.filename() == std::filesystem::u8path("库存数据.qdat") ? EIO : 0;
    });
    engine::Transfer().SetClipboardText("之前的剪贴板");
    panel->Fun_Get控件<engine::ui::Button>("Button_导出存档")->onClick.Invoke();
    Frames(1);
    engine::save::SetReadFaultForTest({});
    EXPECT_NE(LastBox().find("库存数据.qdat"), std::string::npos) << LastBox();
    EXPECT_EQ(LastBox().find("存档已导出"), std::string::npos) << LastBox();
    std::string clip;
    engine::Transfer().GetClipboardText([&clip](std::string text) { clip = std::move(text); });
    Frames(1);
    EXPECT_EQ(clip, "之前的剪贴板");
}

// The two display options switch and save with the settings; the notation applies to every number
// text at once.
TEST_F(SettingsWindow, DisplayOptionsSwitchTheNotationAndTheMeter) {
    auto& stored = Date_设置数据::GetInstance().设置数据;
    auto press = [&](const char* name) { panel->Fun_Get控件<engine::ui::Button>(name)->onClick.Invoke(); };
    auto label = [&](const char* name) { return panel->Fun_Get控件<engine::ui::Text>(name)->text(); };
    EXPECT_EQ(label("Text_数字显示"), "数字：中文单位");
    press("Button_数字显示");
    EXPECT_EQ(stored.数字显示, k数字显示_科学);
    EXPECT_EQ(label("Text_数字显示"), "数字：科学计数");
    EXPECT_EQ(LNumber(1234.5, 100).ToString(), "1.2345e403");
    press("Button_数字显示");
    EXPECT_EQ(LNumber(1234.5, 100).ToString(), "1234.5 NoveNonagintillion");
    EXPECT_EQ(label("Text_帧率显示"), "帧率：关");
    press("Button_帧率显示");
    EXPECT_TRUE(stored.显示帧率);
    EXPECT_EQ(label("Text_帧率显示"), "帧率：开");
}
