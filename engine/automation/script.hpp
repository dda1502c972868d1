// The automation language: one command per line, parsed up front so that a typo on line 50 is
// reported before line 1 runs. Also the game binary's command-line options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::automation {

enum class Op {
    Frames,            // frames N
    Wait,              // wait SECONDS
    Click,             // click PATH
    ClickText,         // click-text TEXT
    Tap,               // tap PATH: a finger on it, pressed even while it is disabled
    Type,              // type PATH TEXT
    Key,               // key escape|enter|backspace|delete|left|right|home|end
    Slide,             // slide PATH VALUE
    Toggle,            // toggle PATH on|off
    Expect,            // expect PATH TEXT
    ExpectHidden,      // expect-hidden PATH: nothing shown there (closed, hidden or never made)
    Print,             // print PATH
    Dump,              // dump [PATH]
    Popups,            // popups
    Log,               // log
    Screenshot,        // screenshot FILE
    Pause,             // pause
    Resume,            // resume
    Save,              // save
    Quit,              // quit
    Repeat,            // repeat N: the lines up to the matching end, N times (nestable)
    End,               // end: closes the innermost open repeat
    WaitUntil,         // wait-until PATH|log TEXT [TIMEOUT]: frames at real pace until PATH shows TEXT
                       // (or, for "log", a log line since the start or the last log command has it)
    ExpectRefused,     // expect-refused click PATH | expect-refused click-text TEXT
    ExpectDrawn,       // expect-drawn TEXT: a text holding TEXT is painted on screen this frame
    ExpectNotDrawn,    // expect-not-drawn TEXT: no painted text holds TEXT
    ExpectDrawnUnder,  // expect-drawn-under TEXT OVER: both painted, TEXT before (so under) OVER
    ExpectDrawnApart,  // expect-drawn-apart TEXT OTHER: both painted, their boxes do not overlap
};

struct Command {
    Op op = Op::Frames;
    int line = 0;          // 1-based line in the script
    std::string source;    // the line as written, for messages
    std::string path;      // PATH or FILE
    std::string text;      // TEXT
    std::string text2;     // the second TEXT of the two-text expectations
    double number = 0;     // N, SECONDS, VALUE, TIMEOUT
    bool on = false;       // toggle on|off
    Op inner = Op::Click;  // expect-refused: the press it wraps (Click or ClickText)
    size_t jump = 0;       // repeat: index of its end; end: index of its repeat
};

// The wait-until path that stands for the new log lines instead of an object.
inline constexpr std::string_view kLogPath = "log";
// Seconds a wait-until gives its condition when the line names no timeout.
inline constexpr double kDefaultWaitUntilTimeout = 10;

struct ParseResult {
    std::vector<Command> commands;
    std::string error;  // "line 3: unknown command 'clik'"; empty when the script is sound
    bool ok() const { return error.empty(); }
};

// Arguments: a PATH or FILE is one word, or a double-quoted phrase; a TEXT is the rest of the line
// (surrounding double quotes removed), except in wait-until, where it is one word or quoted phrase
// so that a timeout may follow. '#' at the start of a line or after a blank begins a comment.
// Every repeat must be closed by an end, and every end must close a repeat.
ParseResult ParseScript(std::string_view script);

// The keys a script can press, in the order of the toolkit's key list.
inline constexpr std::string_view kKeyNames[] = {"backspace", "delete", "left",  "right", "home", "end",
                                                 "enter",     "escape", "space", "1",     "2",    "3",
                                                 "4",         "5",      "6",     "7",     "8",    "ctrl+s"};

// Splits a scene path at '/'; empty segments are dropped.
std::vector<std::string> SplitPath(std::string_view path);

// Command line of the game binary.
struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool dev = false;  // the developer option: author tools on the desktop, the frame-rate meter
    std::string dataDir;
    std::string server;
    std::string platform;           // "desktop" or "android"; empty = default
    std::string ads;                // the simulated advert SDK on android: available, never, refused, skipped
    double clockOffset = 0;         // seconds added to the wall clock
    std::optional<double> clockAt;  // the wall clock reads this Unix time until the first frame
    double fixedDt = 0;             // > 0: fixed frame step; headless defaults to 1/60
    std::string script;             // file, or "-" for standard input
    std::string scene;              // the first scene (a file name under Scenes/); empty = the game's own
    std::optional<std::uint64_t> seed;  // fixes the game's random rolls so a run repeats exactly
    double httpTimeout = 0;             // > 0: a server request ends after this many seconds in all
    std::string error;                  // set when the arguments are unusable
};
Options ParseOptions(int argc, const char* const* argv);
std::string UsageText();

}  // namespace engine::automation
