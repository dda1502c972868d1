// Parsing of automation scripts and of the game's command line.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "engine/automation/script.hpp"
#include "engine/platform/app_info.hpp"
#include "engine/time/wall_clock.hpp"

using namespace engine::automation;

// Each line with a command becomes one entry of commands, in script order; the comment line and
// the blank line add none. The script has 22 lines, two of them without a command, which leaves
// the 20 entries checked below. The last line ends without a newline and must still be parsed.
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
    // Both asserts end the test at once, since the checks below index up to c[19] and would read
    // past the end of a shorter list.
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
    // The text of "type" is the rest of the line after the path, so its inner blank is kept
    // without quotes.
    EXPECT_EQ(c[4].text, "ABC 123");
    EXPECT_EQ(c[5].number, 30);
    // Quotes let a path hold a blank and are removed from the stored value; without them
    // "b/Toggle_x" would be read as the next argument.
    EXPECT_EQ(c[6].path, "Canvas/a b/Toggle_x");
    EXPECT_FALSE(c[6].on);
    EXPECT_EQ(c[7].text, "1.5万 #1");  // '#' inside quotes is text
    EXPECT_EQ(c[9].op, Op::Dump);
    // The path of "dump" is optional, and leaving it out gives an empty path, not an error.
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

// An error reads "line N: command: reason", except where no known command can be named or a repeat
// and its end don't match. Callers see only this text, so the wording is compared in full.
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
        {"repeat\n", "line 1: repeat: missing number"},
        {"repeat 1.5\nend\n", "line 1: repeat: repeat needs a whole number: '1.5'"},
        {"repeat 100001\nend\n", "line 1: repeat: at most 100000 times: '100001'"},
        {"frames 1\nend\n", "line 2: end without a repeat"},
        {"repeat 2\nrepeat 3\nend\nframes 1\n", "line 1: repeat without an end"},
        {"repeat 2\nend\nrepeat 3\n", "line 3: repeat without an end"},
        {"end now\n", "line 1: end: unexpected 'now'"},
        {"wait-until Canvas/t\n", "line 1: wait-until: missing text"},
        {"wait-until Canvas/t 已连接 soon\n",
         "line 1: wait-until: not a timeout in seconds > 0: 'soon' (quote a text with blanks)"},
        {"wait-until Canvas/t 已连接 0\n",
         "line 1: wait-until: not a timeout in seconds > 0: '0' (quote a text with blanks)"},
        {"wait-until Canvas/t 已连接 5 6\n", "line 1: wait-until: unexpected '6'"},
        {"expect-refused\n", "line 1: expect-refused: missing click or click-text"},
        {"expect-refused type Canvas/f 1\n",
         "line 1: expect-refused: only a click or click-text can be refused, not 'type'"},
        {"expect-refused click\n", "line 1: expect-refused: missing path"},
        {"expect-refused click a b\n", "line 1: expect-refused: unexpected 'b'"},
        {"expect-refused click-text\n", "line 1: expect-refused: missing text"},
    };
    for (const auto& c : cases) {
        // The trace adds the script to any failure message in this round, as all rows share the
        // same two checks.
        SCOPED_TRACE(c.script);
        ParseResult r = ParseScript(c.script);
        EXPECT_EQ(r.error, c.error);
        EXPECT_FALSE(r.ok());
    }
    // A script without commands is valid, whether it is empty or holds just comments, blanks and
    // Windows line ends.
    EXPECT_TRUE(ParseScript("").ok());
    EXPECT_TRUE(ParseScript("\r\n  # only comments\r\n").ok());
}

// Repeats aren't unrolled: the list stays flat, and each repeat and its end hold the index of the
// other in jump. Whoever plays the list can then loop, or skip the body, without searching for the
// partner.
TEST(AutomationScript, ParsesRepeatsWaitUntilAndRefusedPresses) {
    ParseResult r = ParseScript(
        "repeat 3\n"                               // 0, its end is 5
        "  click Canvas/a\n"                       // 1
        "  repeat 2  # nested\n"                   // 2, its end is 4
        "    frames 1\n"                           // 3
        "  end\n"                                  // 4
        "end\n"                                    // 5
        "wait-until Canvas/**/Text_结果 成功\n"    // 6
        "wait-until Canvas/t \"已 连接\" 2.5\n"    // 7
        "expect-refused click \"Canvas/a b/c\"\n"  // 8
        "expect-refused click-text 领 取\n"        // 9
        "repeat 0\nend\n");                        // 10, 11
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.commands.size(), 12u);
    const auto& c = r.commands;
    // One expected link: the command at index "at" has the kind "op" and points to the index
    // "jump".
    struct Jump {
        size_t at;
        Op op;
        size_t jump;
    };
    // Nesting decides the pairs: the end at 4 closes the repeat at 2, the innermost one still
    // open, and the end at 5 closes the one at 0. A repeat of 0 is linked like the others (10 and
    // 11), so its body can be jumped over.
    for (const Jump& j : {Jump{0, Op::Repeat, 5}, Jump{2, Op::Repeat, 4}, Jump{4, Op::End, 2},
                          Jump{5, Op::End, 0}, Jump{10, Op::Repeat, 11}, Jump{11, Op::End, 10}}) {
        SCOPED_TRACE(j.at);
        EXPECT_EQ(c[j.at].op, j.op);
        EXPECT_EQ(c[j.at].jump, j.jump);
    }
    EXPECT_EQ(c[0].number, 3);
    EXPECT_EQ(c[2].number, 2);
    EXPECT_EQ(c[10].number, 0);
    EXPECT_EQ(c[6].op, Op::WaitUntil);
    EXPECT_EQ(c[6].path, "Canvas/**/Text_结果");
    EXPECT_EQ(c[6].text, "成功");
    // With no third argument the timeout falls back to the shared default. That third place is why
    // a text with blanks needs quotes here, unlike in click-text: an unquoted second word would be
    // read as the seconds.
    EXPECT_EQ(c[6].number, kDefaultWaitUntilTimeout);
    EXPECT_EQ(c[7].text, "已 连接");
    EXPECT_EQ(c[7].number, 2.5);
    // The entry keeps ExpectRefused as its op and names the wrapped press in inner; path or text
    // is filled as that press would fill it.
    EXPECT_EQ(c[8].op, Op::ExpectRefused);
    EXPECT_EQ(c[8].inner, Op::Click);
    EXPECT_EQ(c[8].path, "Canvas/a b/c");
    EXPECT_EQ(c[9].inner, Op::ClickText);
    EXPECT_EQ(c[9].text, "领 取");
}

// Leading, doubled and trailing slashes make no empty segments, so the first path gives three
// names. "**" comes through as an ordinary segment; the split itself gives it no meaning.
TEST(AutomationScript, SplitPathDropsEmptySegments) {
    EXPECT_EQ(SplitPath("Canvas/Bot//游戏首页/"), (std::vector<std::string>{"Canvas", "Bot", "游戏首页"}));
    EXPECT_EQ(SplitPath("Canvas/**/x"), (std::vector<std::string>{"Canvas", "**", "x"}));
    EXPECT_TRUE(SplitPath("").empty());
}

// Values may follow as the next argument or after '=', and both forms are mixed here on purpose.
// "-300" and "-" begin with a dash and must still be taken as values, not as options.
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
                          "42",
                          "--clock-at",
                          "1700000000.5"};
    // The count is written by hand and has to match the array: the program name plus 16 arguments.
    // Change it together with the list.
    Options o = ParseOptions(17, argv);
    EXPECT_EQ(o.error, "");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.dataDir, "/tmp/d");
    EXPECT_EQ(o.server, "http://127.0.0.1:8080");
    EXPECT_EQ(o.platform, "android");
    EXPECT_EQ(o.clockOffset, -300);
    EXPECT_EQ(o.fixedDt, 0.05);
    EXPECT_EQ(o.script, "-");
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.clockAt, 1700000000.5);
    // A count of 1 leaves just the program name, so the same array now yields the defaults. Both
    // settings are empty when not given, which keeps "not asked for" apart from a given 0.
    EXPECT_FALSE(ParseOptions(1, argv).clockAt) << "the system's clock unless asked";
    EXPECT_FALSE(ParseOptions(1, argv).seed) << "no seed unless asked: every run rolls afresh";

    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    // The first entry of a row is the program name, which is not parsed as an option. A number
    // must fill its whole argument, hence "12x" and "7x" fail. "1e300" does read as a number but
    // is out of range, so it gets the range message and not "not a number".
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
        {{"g", "--clock-at", "-5"}, "--clock-at must be a Unix time in seconds"},
        {{"g", "--clock-at", "1e300"}, "--clock-at must be a Unix time in seconds"},
        {{"g", "--clock-at=soon"}, "--clock-at: not a number: 'soon'"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.error);
        // The vector has no closing null pointer, so the count alone tells the parser where to
        // stop. The row ending in "--data-dir" depends on that: nothing may be read after it.
        EXPECT_EQ(ParseOptions(static_cast<int>(c.args.size()), c.args.data()).error, c.error);
    }
    const char* help[] = {"g", "--help", "--version"};
    Options h = ParseOptions(3, help);
    const char* demo[] = {"g", "--scene", "Demo"};
    EXPECT_EQ(ParseOptions(3, demo).scene, "Demo");
    EXPECT_TRUE(h.help);
    EXPECT_TRUE(h.version);
}

// An empty expected error means the row is accepted. The limits are tried on both sides: a timeout
// of 600 passes while 0 and 601 fail. The long seed is 2 to the power of 64, one more than an
// unsigned 64-bit number can hold, and must be refused instead of wrapping to 0.
TEST(AutomationOptions, EachOptionTakesItsValueOrSaysWhyNot) {
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    const Case cases[] = {
        {{"g", "--server"}, "--server needs a value"},
        {{"g", "--seed"}, "--seed needs a value"},
        {{"g", "--http-timeout", "0"}, "--http-timeout must be in (0, 600] seconds"},
        {{"g", "--http-timeout", "601"}, "--http-timeout must be in (0, 600] seconds"},
        {{"g", "--http-timeout", "600"}, ""},
        {{"g", "--http-timeout=x"}, "--http-timeout: not a number: 'x'"},
        {{"g", "--ads", "often"}, "--ads must be available, never, refused or skipped, not 'often'"},
        {{"g", "--ads=skipped"}, ""},
        {{"g", "--fixed-dt", "11"}, "--fixed-dt must be in (0, 10]"},
        {{"g", "--clock-offset", "nan"}, "--clock-offset: not a number: 'nan'"},
        {{"g", "--scene", ".."}, "--scene must be a scene name, not '..'"},
        {{"g", "--seed", "18446744073709551616"},
         "--seed must be a whole number from 0 up, not '18446744073709551616'"},
        {{"g", "-x"}, "unknown option '-x'"},
        {{"g", "--bogus=1"}, "unknown option '--bogus=1'"},
        {{"g", "--bogus", "--platform", "ios"}, "unknown option '--bogus'"},  // the first error is told
        {{"g", "--help=1", "-h", "--dev=0"}, ""},  // a flag ignores a value after '='
        {{"g", "--script", "--headless"}, ""},     // the next argument is the value, whatever it looks like
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(ParseOptions(static_cast<int>(c.args.size()), c.args.data()).error, c.error);
    }
    const char* kept[] = {"g",       "--data-dir=/a=b", "--script", "--headless",
                          "--dev=0", "--http-timeout",  "600"};
    Options o = ParseOptions(7, kept);
    // Just the first '=' separates name and value, so the second one stays part of the directory.
    EXPECT_EQ(o.dataDir, "/a=b");
    EXPECT_EQ(o.script, "--headless");
    // "--headless" was used up as the value of --script, so it must not switch the flag on as
    // well.
    EXPECT_FALSE(o.headless);
    // Naming the flag switches it on; the 0 after '=' is ignored and does not turn it off.
    EXPECT_TRUE(o.dev);
    EXPECT_EQ(o.httpTimeout, 600);
}

TEST(AutomationOptions, TheUsageListsWhatIsParsed) {
    // Every option and command form the help names is one the parsers take, and the help names
    // every option and every command.
    std::string usage = UsageText();
    // The help text is read line by line, first its options and then, from the "Script commands"
    // heading on, its command forms. Layout matters: a form starts after exactly two blanks, and
    // three or more mark a continuation line.
    std::istringstream lines(usage);
    std::string line;
    bool commands = false;
    int options = 0, forms = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("Script commands", 0) == 0) commands = true;
        if (line.rfind("  ", 0) != 0 || line.rfind("   ", 0) == 0) continue;  // not a form's line
        // The form ends at the first run of three blanks, where its description begins. For "
        // --dev   text" that run starts at 7, so 5 characters from 2 on give "--dev". A line
        // without such a run is taken whole.
        std::string shown =
            line.substr(2, line.find("   ") == std::string::npos ? std::string::npos : line.find("   ") - 2);
        if (!commands) {
            std::string name = shown.substr(0, shown.find(' '));
            // The "1" is there for options that want a value. It need not be a valid one, because
            // only an "unknown option" error that names this option counts as a failure.
            const char* argv[] = {"g", name.c_str(), "1"};
            std::string error = ParseOptions(3, argv).error;
            EXPECT_EQ(error.find("unknown option '" + name), std::string::npos) << line;
            ++options;
            continue;
        }
        // One line may list several forms split by " | ". For "pause | resume" the bar is found at
        // 5, the form is "pause" and the search goes on at 8. When no bar is left, the rest is the
        // last form and npos ends the loop.
        for (size_t at = 0; at != std::string::npos;) {
            size_t bar = shown.find(" | ", at);
            std::string form = shown.substr(at, bar == std::string::npos ? bar : bar - at);
            at = bar == std::string::npos ? bar : bar + 3;
            std::string name = form.substr(0, form.find(' '));
            // The bare name is enough: a complaint about a missing argument still proves that the
            // parser knows the command.
            EXPECT_EQ(ParseScript(name + "\n").error.find("unknown command"), std::string::npos) << form;
            ++forms;
        }
    }
    // The number of options is exact, so adding or removing an option line in the help means
    // changing it here. For commands just a lower bound is held, and new ones can be added freely.
    // Both also catch a layout change that would make the loop above match nothing.
    EXPECT_EQ(options, 15);
    EXPECT_GE(forms, 26);
    // The blanks around the name tie it to the start of a form and keep a longer option with the
    // same beginning from passing for it.
    for (const char* name :
         {"--headless", "--data-dir", "--server", "--http-timeout", "--platform", "--dev", "--ads",
          "--clock-offset", "--clock-at", "--fixed-dt", "--script", "--scene", "--seed"})
        EXPECT_NE(usage.find(std::string("  ") + name + " "), std::string::npos) << name;
    // Command names are searched anywhere in the text, since forms that share a line don't all
    // stand at its start.
    for (const char* name :
         {"frames", "wait-until", "repeat", "click-text", "tap", "toggle", "expect-hidden", "expect-refused",
          "expect-not-drawn", "expect-drawn-apart", "dump", "screenshot", "quit"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
}

TEST(AutomationScript, EachArgumentFormReportsItsOwnError) {
    struct Case {
        const char* script;
        const char* error;
    };
    // Rows with an empty error mark what is allowed: a slider value may be negative though a wait
    // may not, typing may have no text, and frames and repeat accept 0.
    const Case cases[] = {
        {"slide Canvas/s 1x\n", "line 1: slide: not a number: '1x'"},
        {"slide Canvas/s -2\n", ""},
        {"expect-drawn\n", "line 1: expect-drawn: missing text"},
        {"expect-drawn-under a\n", "line 1: expect-drawn-under: missing second text"},
        {"expect-drawn-apart a b c\n", "line 1: expect-drawn-apart: unexpected 'c'"},
        {"dump a b\n", "line 1: dump: unexpected 'b'"},
        {"dump \"a\n", "line 1: dump: unclosed quote"},
        {"tap\n", "line 1: tap: missing path"},
        {"type Canvas/f\n", ""},  // typing nothing clears the field
        {"click-text\n", "line 1: click-text: missing text"},
        {"expect-refused \"click\n", "line 1: expect-refused: unclosed quote"},
        {"wait-until Canvas/t \"a b\" -1\n",
         "line 1: wait-until: not a timeout in seconds > 0: '-1' (quote a text with blanks)"},
        {"wait-until\n", "line 1: wait-until: missing path"},
        {"toggle Canvas/t\n", "line 1: toggle: missing on|off"},
        {"popups x\n", "line 1: popups: unexpected 'x'"},
        {"frames 0\nrepeat 0\nend\nwait 0.5\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(ParseScript(c.script).error, c.error);
    }
    // The one text after "log" is not mistaken for a timeout, and the unquoted words after
    // click-text are joined into one text with the blank between them.
    ParseResult r =
        ParseScript("wait-until log 已连接\nexpect-refused click-text 确定 了\ndump\nkey ctrl+s\n");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.commands[0].number, kDefaultWaitUntilTimeout);
    EXPECT_EQ(r.commands[1].inner, Op::ClickText);
    EXPECT_EQ(r.commands[1].text, "确定 了");
    EXPECT_EQ(r.commands[2].path, "");
    EXPECT_EQ(r.commands[3].text, "ctrl+s");
}

// Only acceptance is checked here, not the wording. Size alone is no reason to refuse: very long
// texts and comments pass, while numbers that are not finite fail.
TEST(AutomationScript, HostileInputIsRefusedOrReadNeverMisread) {
    struct Case {
        // A std::string keeps a zero byte inside the script. The row with length 14 counts 8
        // characters, the zero byte and 5 more; as a plain C string it would end after "frames 2"
        // and pass as valid.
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
        {"repeat 100000\nrepeat 100000\nend\nend\n", true},  // bounded per line, played as written
        {std::string(5000, 'e') + "\n", false},
        {"end\nrepeat 1\n", false},
    };
    for (const auto& c : cases) {
        // Some scripts are 100000 characters long, so the trace shows just the first 40.
        SCOPED_TRACE(c.script.substr(0, 40));
        EXPECT_EQ(ParseScript(c.script).ok(), c.ok) << ParseScript(c.script).error;
    }
}

TEST(AutomationOptions, ServerAddressReachesTheAppSetting) {
    struct Case {
        const char* given;
        const char* kept;  // what ServerBaseUrl() reads afterwards
    };
    // The order of the rows matters, because the setting outlives each round. The last two
    // addresses are refused and must leave the one from the second row in place. The first row
    // shows that a trailing slash is dropped.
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

TEST(AutomationOptions, ClockAtHoldsTheWallClockUntilTheFirstFrameThenRunsOn) {
    // What the game does with --clock-at and --clock-offset: freeze at start-up, thaw at the
    // first frame. The clock neither jumps at the thaw nor stays frozen after it.
    engine::WallClock::Reset();
    engine::WallClock::SetOffset(-300);
    engine::WallClock::Freeze(1700000000);
    // Exact equality is possible only while the clock is frozen. The offset still applies then:
    // 1700000000 - 300 = 1699999700.
    EXPECT_EQ(engine::WallClock::Now(), 1700000000 - 300);
    engine::WallClock::Thaw();
    const double thawed = engine::WallClock::Now();
    EXPECT_GE(thawed, 1700000000 - 300);
    // After the thaw, time runs on from the frozen value and not from the system's date. The one
    // second of room covers the time that passes between the two calls.
    EXPECT_LT(thawed, 1700000000 - 300 + 1);
    // The pause guarantees that time has moved on, so the strict comparison after it can't fail
    // for want of clock resolution.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(engine::WallClock::Now(), thawed);
    engine::WallClock::Thaw();  // not frozen: nothing moves
    EXPECT_LT(engine::WallClock::Now() - thawed, 1);
    engine::WallClock::Reset();
}
