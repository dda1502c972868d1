// Parsing of automation scripts and of the game's command line.
#include <gtest/gtest.h>

#include "engine/automation/script.hpp"
#include "engine/platform/app_info.hpp"

using namespace engine::automation;

TEST(AutomationScript, ParsesEveryCommandShape) {
    const char* script =
        "# a comment line\n"
        "frames 3\n"
        "wait 1.5   # trailing comment\n"
        "click Canvas/Bot/**/Button_升级\n"
        "click-text 确定\n"
        "type Canvas/**/InputField_兑换码 ABC 123\n"
        "slide Canvas/**/Slider_音效 30\n"
        "toggle \"Canvas/a b/Toggle_x\" off\n"
        "expect Canvas/**/Text_数量 \"1.5万 #1\"\n"
        "print Canvas/x\n"
        "dump\n"
        "dump Canvas\n"
        "\n"
        "popups\nlog\nscreenshot out.png\npause\nresume\nsave\nquit\n"
        "key escape\nexpect-hidden Canvas/System/信息框";
    ParseResult r = ParseScript(script);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.commands.size(), 20u);
    const auto& c = r.commands;
    EXPECT_EQ(c[0].op, Op::Frames);
    EXPECT_EQ(c[0].number, 3);
    EXPECT_EQ(c[0].line, 2);
    EXPECT_EQ(c[1].number, 1.5);
    EXPECT_EQ(c[2].path, "Canvas/Bot/**/Button_升级");
    EXPECT_EQ(c[3].text, "确定");
    EXPECT_EQ(c[4].path, "Canvas/**/InputField_兑换码");
    EXPECT_EQ(c[4].text, "ABC 123");
    EXPECT_EQ(c[5].number, 30);
    EXPECT_EQ(c[6].path, "Canvas/a b/Toggle_x");
    EXPECT_FALSE(c[6].on);
    EXPECT_EQ(c[7].text, "1.5万 #1");  // '#' inside quotes is text
    EXPECT_EQ(c[9].op, Op::Dump);
    EXPECT_EQ(c[9].path, "");
    EXPECT_EQ(c[10].path, "Canvas");
    EXPECT_EQ(c[13].path, "out.png");
    EXPECT_EQ(c[17].op, Op::Quit);
    EXPECT_EQ(c[17].line, 20);
    EXPECT_EQ(c[18].op, Op::Key);
    EXPECT_EQ(c[18].text, "escape");
    EXPECT_EQ(c[19].op, Op::ExpectHidden);
    EXPECT_EQ(c[19].path, "Canvas/System/信息框");
}

TEST(AutomationScript, ReportsTheFirstBadLine) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"frames 1\nclik Canvas\n", "line 2: unknown command 'clik'"},
        {"frames\n", "line 1: frames: missing number"},
        {"frames 2.5\n", "line 1: frames: frames needs a whole number: '2.5'"},
        {"wait -1\n", "line 1: wait: not a number >= 0: '-1'"},
        {"wait soon\n", "line 1: wait: not a number >= 0: 'soon'"},
        {"click\n", "line 1: click: missing path"},
        {"click a b\n", "line 1: click: unexpected 'b'"},
        {"toggle Canvas/t maybe\n", "line 1: toggle: expected on or off, got 'maybe'"},
        {"slide Canvas/s\n", "line 1: slide: missing value"},
        {"expect Canvas/t\n", "line 1: expect: missing text"},
        {"print \"Canvas/t\n", "line 1: print: unclosed quote"},
        {"quit now\n", "line 1: quit: unexpected 'now'"},
        {"screenshot\n", "line 1: screenshot: missing file"},
        {"key\n", "line 1: key: missing key"},
        {"key esc\n", "line 1: key: unknown key 'esc'"},
        {"expect-hidden\n", "line 1: expect-hidden: missing path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ParseResult r = ParseScript(c.script);
        EXPECT_EQ(r.error, c.error);
        EXPECT_FALSE(r.ok());
    }
    EXPECT_TRUE(ParseScript("").ok());
    EXPECT_TRUE(ParseScript("\r\n  # only comments\r\n").ok());
}

TEST(AutomationScript, SplitPathDropsEmptySegments) {
    EXPECT_EQ(SplitPath("Canvas/Bot//游戏首页/"), (std::vector<std::string>{"Canvas", "Bot", "游戏首页"}));
    EXPECT_EQ(SplitPath("Canvas/**/x"), (std::vector<std::string>{"Canvas", "**", "x"}));
    EXPECT_TRUE(SplitPath("").empty());
}

TEST(AutomationOptions, ParsesTheGameCommandLine) {
    const char* argv[] = {"galaxy-idle",
                          "--headless",
                          "--data-dir",
                          "/tmp/d",
                          "--server=http://127.0.0.1:8080",
                          "--platform",
                          "android",
                          "--clock-offset",
                          "-300",
                          "--fixed-dt",
                          "0.05",
                          "--script",
                          "-",
                          "--seed",
                          "42"};
    Options o = ParseOptions(15, argv);
    EXPECT_EQ(o.error, "");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.dataDir, "/tmp/d");
    EXPECT_EQ(o.server, "http://127.0.0.1:8080");
    EXPECT_EQ(o.platform, "android");
    EXPECT_EQ(o.clockOffset, -300);
    EXPECT_EQ(o.fixedDt, 0.05);
    EXPECT_EQ(o.script, "-");
    EXPECT_EQ(o.seed, 42u);
    EXPECT_FALSE(ParseOptions(1, argv).seed) << "no seed unless asked: every run rolls afresh";

    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    const Case bad[] = {
        {{"g", "--data-dir"}, "--data-dir needs a value"},
        {{"g", "--platform", "ios"}, "--platform must be desktop or android, not 'ios'"},
        {{"g", "--clock-offset", "12x"}, "--clock-offset: not a number: '12x'"},
        {{"g", "--fixed-dt", "0"}, "--fixed-dt must be in (0, 10]"},
        {{"g", "--fullscreen"}, "unknown option '--fullscreen'"},
        {{"g", "--server", "ftp://x"}, "--server must be an http:// or https:// address, not 'ftp://x'"},
        {{"g", "--scene", "../Game"}, "--scene must be a scene name, not '../Game'"},
        {{"g", "--scene="}, "--scene must be a scene name, not ''"},
        {{"g", "--seed", "-1"}, "--seed must be a whole number from 0 up, not '-1'"},
        {{"g", "--seed=7x"}, "--seed must be a whole number from 0 up, not '7x'"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(ParseOptions(static_cast<int>(c.args.size()), c.args.data()).error, c.error);
    }
    const char* help[] = {"g", "--help", "--version"};
    Options h = ParseOptions(3, help);
    const char* demo[] = {"g", "--scene", "Demo"};
    EXPECT_EQ(ParseOptions(3, demo).scene, "Demo");
    EXPECT_TRUE(h.help);
    EXPECT_TRUE(h.version);
}

TEST(AutomationScript, HostileInputIsRefusedOrReadNeverMisread) {
    struct Case {
        std::string script;
        bool ok;
    };
    const Case cases[] = {
        {"wait nan\n", false},
        {"wait inf\n", false},
        {"frames 1e999\n", false},
        {"slide Canvas/s 1e40\n", true},  // a huge value is clamped by the slider, not the parser
        {std::string("frames 2\0quit\n", 14), false},
        {"click \xFF\xFE/\xC3\n", true},  // bytes are a path like any other; the lookup fails later
        {"frames 1\r\nquit\r\n", true},
        {"expect " + std::string(100000, 'x') + " y\n", true},
        {std::string(100000, '#') + "\n", true},
        {"\"\"\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script.substr(0, 40));
        EXPECT_EQ(ParseScript(c.script).ok(), c.ok) << ParseScript(c.script).error;
    }
}

TEST(AutomationOptions, ServerAddressReachesTheAppSetting) {
    struct Case {
        const char* given;
        const char* kept;  // what ServerBaseUrl() reads afterwards
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"https://game.example.org", "https://game.example.org"},
        {"javascript:alert(1)", "https://game.example.org"},  // refused: the previous one stays
        {"http://bad host", "https://game.example.org"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        engine::SetServerBaseUrl(c.given);
        EXPECT_EQ(engine::ServerBaseUrl(), c.kept);
    }
}
