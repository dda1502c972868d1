// Parsing of automation scripts and of the game's command line.
#include "engine/automation/script.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <variant>

namespace engine::automation {

namespace {

// Parses line-based automation scripts into a list of commands and turns the program's arguments
// into an options record. For a script, each line loses its comment and outer blanks, its first
// word is looked up in a table of commands, and the table row decides how the rest of the line is
// read. Repeat and end lines are linked to each other by index while the list grows, so the runner
// can jump without searching. Both parsers report trouble as text in the result's error field,
// which a caller has to check before using the rest.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The result is a view into the caller's characters, so it is valid only while they are. '\r'
// counts as a blank, which lets scripts with Windows line ends parse the same way.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Cuts a trailing comment: '#' at the start or after a blank, outside double quotes.
std::string_view StripComment(std::string_view s) {
    // Needed so that a '#' inside a quoted text survives. A '#' in the middle of a word survives
    // too: "click A/B#2 # go" is cut to "click A/B#2 ".
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"') quoted = !quoted;
        if (s[i] == '#' && !quoted && (i == 0 || IsBlank(s[i - 1]))) return s.substr(0, i);
    }
    return s;
}

// Takes one word or quoted phrase from the front of s. Returns false on an unclosed quote.
bool TakeWord(std::string_view& s, std::string& out) {
    // s is moved past the word in every successful case, so repeated calls walk through the line.
    // Nothing left is also a success, with out empty; callers that need a word must test for that
    // themselves.
    s = Trim(s);
    out.clear();
    if (s.empty()) return true;
    if (s.front() == '"') {
        // There is no escape for a quote inside a phrase: the next '"' ends it. An empty phrase ""
        // gives an empty word, which the caller cannot tell from a missing one.
        size_t end = s.find('"', 1);
        if (end == std::string_view::npos) return false;
        out = std::string(s.substr(1, end - 1));
        s.remove_prefix(end + 1);
        return true;
    }
    size_t end = 0;
    while (end < s.size() && !IsBlank(s[end])) ++end;
    out = std::string(s.substr(0, end));
    s.remove_prefix(end);
    return true;
}

// Takes everything left on the line as one text, so blanks inside it need no quotes, unlike with
// TakeWord. One pair of quotes around the whole is dropped.
std::string RestText(std::string_view s) {
    s = Trim(s);
    // The size test keeps a lone '"' from counting as both the opening and the closing quote.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return std::string(s);
}

bool IsKeyName(std::string_view name) {
    for (std::string_view k : kKeyNames)
        if (k == name) return true;
    return false;
}

// Shared by script arguments and command-line options. An empty optional means the text is not
// wholly a number.
std::optional<double> ParseNumber(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // strtod stops at the first character it cannot use, so the end must be the end of the string:
    // "5s" is refused. The finite test refuses "nan", "inf" and values too large for a double,
    // such as "1e999", so later range checks see only ordinary numbers.
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// One argument of a script command: how it is read, how the usage shows it, what "missing …" calls
// it (empty: it may be left out) and, for a text, where it goes; numbers go to `number`, on|off to
// `on`.
struct Arg {
    enum Kind {
        None,     // no argument: the end of a command's list
        Word,     // one word or double-quoted phrase
        Rest,     // the rest of the line, surrounding double quotes removed
        Number,   // any number
        Count,    // a number >= 0
        Whole,    // a whole number >= 0
        Times,    // a whole number from 0 to kMaxRepeat
        Timeout,  // seconds > 0; left out, kDefaultWaitUntilTimeout
        OnOff,    // on or off
        Key,      // one of kKeyNames
    } kind = None;
    std::string_view shown = {};
    std::string_view missing = {};
    std::string Command::*to = nullptr;
};

// One form of a script command: its name, the word its arguments begin with when it has several
// forms (expect-refused click PATH, expect-refused click-text TEXT) and the press that word
// stands for, its arguments, and its place in the usage: `joins` carries its line on to the next
// row's form, else `help` ends the line.
struct Spec {
    std::string_view name = {};
    Op op = Op::Frames;
    std::string_view form = {};
    Op inner = Op::Click;
    std::array<Arg, 3> args = {};
    std::string_view joins = {};
    std::string_view help = {};
};

constexpr Arg kPath{Arg::Word, "PATH", "path", &Command::path};
constexpr Arg kText{Arg::Rest, "TEXT", "text", &Command::text};

// In the usage's order.
constexpr Spec kSpecs[] = {
    {.name = "frames", .op = Op::Frames, .args = {{{Arg::Whole, "N", "number"}}}, .joins = " | "},
    {.name = "wait",
     .op = Op::Wait,
     .args = {{{Arg::Count, "SECONDS", "number"}}},
     .help = "advance game time (as fast as the machine runs)"},
    {.name = "wait-until",
     .op = Op::WaitUntil,
     .args = {{{Arg::Word, "PATH|log", "path", &Command::path},
               {Arg::Word, "TEXT", "text", &Command::text},
               {Arg::Timeout, "[TIMEOUT]", ""}}},
     .help = "frames at real pace until PATH (or a new log line)\nshows TEXT; fails after TIMEOUT s (10)"},
    {.name = "repeat", .op = Op::Repeat, .args = {{{Arg::Times, "N", "number"}}}, .joins = " ... "},
    {.name = "end", .op = Op::End, .help = "play the lines between N times (nestable)"},
    {.name = "click", .op = Op::Click, .args = {{kPath}}, .joins = " | "},
    {.name = "click-text", .op = Op::ClickText, .args = {{kText}}, .joins = " | "},
    {.name = "type",
     .op = Op::Type,
     .args = {{kPath, {Arg::Rest, "TEXT", "", &Command::text}}},
     .joins = " | "},
    {.name = "key", .op = Op::Key, .args = {{{Arg::Key, "NAME", "key", &Command::text}}}, .joins = " | "},
    {.name = "slide", .op = Op::Slide, .args = {{kPath, {Arg::Number, "VALUE", "value"}}}},
    {.name = "tap",
     .op = Op::Tap,
     .args = {{kPath}},
     .help = "a press there even while the control is disabled"},
    {.name = "toggle", .op = Op::Toggle, .args = {{kPath, {Arg::OnOff, "on|off", "on|off"}}}, .joins = " | "},
    {.name = "expect", .op = Op::Expect, .args = {{kPath, kText}}, .joins = " | "},
    {.name = "expect-hidden", .op = Op::ExpectHidden, .args = {{kPath}}},
    {.name = "expect-refused",
     .op = Op::ExpectRefused,
     .form = "click",
     .inner = Op::Click,
     .args = {{kPath}},
     .joins = " | "},
    {.name = "expect-refused",
     .op = Op::ExpectRefused,
     .form = "click-text",
     .inner = Op::ClickText,
     .args = {{kText}},
     .help = "a press no control takes"},
    {.name = "expect-drawn", .op = Op::ExpectDrawn, .args = {{kText}}, .joins = " | "},
    {.name = "expect-not-drawn",
     .op = Op::ExpectNotDrawn,
     .args = {{kText}},
     .help = "a text holding TEXT is (not) painted now"},
    {.name = "expect-drawn-under",
     .op = Op::ExpectDrawnUnder,
     .args = {{{Arg::Word, "TEXT", "text", &Command::text},
               {Arg::Word, "OVER", "second text", &Command::text2}}},
     .joins = " | "},
    {.name = "expect-drawn-apart",
     .op = Op::ExpectDrawnApart,
     .args = {{{Arg::Word, "TEXT", "text", &Command::text},
               {Arg::Word, "OTHER", "second text", &Command::text2}}},
     .help = "painting order, overlap"},
    {.name = "print", .op = Op::Print, .args = {{kPath}}, .joins = " | "},
    {.name = "dump", .op = Op::Dump, .args = {{{Arg::Word, "[PATH]", "", &Command::path}}}, .joins = " | "},
    {.name = "popups", .op = Op::Popups, .joins = " | "},
    {.name = "log", .op = Op::Log, .joins = " | "},
    {.name = "screenshot",
     .op = Op::Screenshot,
     .args = {{{Arg::Word, "FILE", "file", &Command::path}}},
     .joins = " | "},
    {.name = "pause", .op = Op::Pause, .joins = " | "},
    {.name = "resume", .op = Op::Resume, .joins = " | "},
    {.name = "save", .op = Op::Save, .joins = " | "},
    {.name = "quit", .op = Op::Quit},
};

// A repeat's count is bounded so that a slip of the keyboard cannot make a script run for ever.
constexpr double kMaxRepeat = 100000;

// Reads one word argument into c; returns an error text or empty.
std::string TakeArg(const Spec& spec, const Arg& arg, const std::string& word, Command& c) {
    if (arg.kind == Arg::Word) {
        c.*arg.to = word;
        return {};
    }
    if (arg.kind == Arg::Key) {
        if (!IsKeyName(word)) return "unknown key '" + word + "'";
        c.*arg.to = word;
        return {};
    }
    if (arg.kind == Arg::OnOff) {
        if (word != "on" && word != "off") return "expected on or off, got '" + word + "'";
        c.on = word == "on";
        return {};
    }
    auto v = ParseNumber(word);
    switch (arg.kind) {
        case Arg::Number:
            if (!v) return "not a number: '" + word + "'";
            break;
        case Arg::Count:
        case Arg::Whole:
        case Arg::Times:
            if (!v || *v < 0) return "not a number >= 0: '" + word + "'";
            if (arg.kind != Arg::Count && *v != std::floor(*v))
                return std::string(spec.name) + " needs a whole number: '" + word + "'";
            if (arg.kind == Arg::Times && *v > kMaxRepeat)
                return "at most " + std::to_string(static_cast<int>(kMaxRepeat)) + " times: '" + word + "'";
            break;
        case Arg::Timeout:
            if (!v || *v <= 0)
                return "not a timeout in seconds > 0: '" + word + "' (quote a text with blanks)";
            break;
        default:
            break;
    }
    c.number = *v;
    return {};
}

// Fills c from the arguments; returns an error text or empty.
std::string ParseArgs(const Spec& spec, std::string_view rest, Command& c) {
    std::string word;
    for (const Arg& arg : spec.args) {
        if (arg.kind == Arg::None) break;
        if (arg.kind == Arg::Rest) {  // takes the rest of the line
            c.*arg.to = RestText(rest);
            if ((c.*arg.to).empty() && !arg.missing.empty()) return "missing " + std::string(arg.missing);
            return {};
        }
        if (!TakeWord(rest, word)) return "unclosed quote";
        if (word.empty()) {
            if (!arg.missing.empty()) return "missing " + std::string(arg.missing);
            if (arg.kind == Arg::Timeout) c.number = kDefaultWaitUntilTimeout;
            if (arg.to) c.*arg.to = word;
            continue;
        }
        if (std::string err = TakeArg(spec, arg, word, c); !err.empty()) return err;
    }
    return Trim(rest).empty() ? std::string() : "unexpected '" + std::string(Trim(rest)) + "'";
}

// The row of the command named `name`; for a command of several forms, the one its next word names
// (taken from `rest`). Sets `err` when that word is missing or names none.
const Spec* FindSpec(const std::string& name, std::string_view& rest, std::string& err) {
    const Spec* spec = nullptr;
    for (const auto& s : kSpecs)
        if (s.name == name) {
            spec = &s;
            break;
        }
    if (!spec || spec->form.empty()) return spec;
    std::string forms, word;
    for (const auto& s : kSpecs) {
        if (s.name != name) continue;
        if (!forms.empty()) forms += " or ";
        forms += s.form;
    }
    if (!TakeWord(rest, word)) {
        err = "unclosed quote";
    } else if (word.empty()) {
        err = "missing " + forms;
    } else {
        for (const auto& s : kSpecs)
            if (s.name == name && s.form == word) return &s;
        // The one command of several forms is expect-refused, whose forms are presses.
        err = "only a " + forms + " can be refused, not '" + word + "'";
    }
    return spec;
}

// The command's form as the usage shows it: "slide PATH VALUE".
std::string Synopsis(const Spec& spec) {
    std::string out(spec.name);
    if (!spec.form.empty()) out += " " + std::string(spec.form);
    for (const Arg& arg : spec.args)
        if (arg.kind != Arg::None) out += " " + std::string(arg.shown);
    return out;
}

// A usage line: "  FORM", then the help from `column` on, at least `gap` blanks after the form; a
// help of several lines continues at the same column.
void UsageLine(std::string& out, const std::string& form, std::string_view help, size_t column, size_t gap) {
    out += "  " + form;
    if (!help.empty()) {
        size_t at = std::max(column, 2 + form.size() + gap);
        out.append(at - 2 - form.size(), ' ');
        for (size_t nl; (nl = help.find('\n')) != std::string_view::npos; help.remove_prefix(nl + 1))
            out += std::string(help.substr(0, nl + 1)) + std::string(at, ' ');
        out += help;
    }
    out += '\n';
}

}  // namespace

ParseResult ParseScript(std::string_view script) {
    ParseResult result;
    std::vector<size_t> open;  // indexes of the repeats not closed yet, innermost last
    int lineNo = 0;
    while (!script.empty() || lineNo == 0) {
        size_t nl = script.find('\n');
        std::string_view raw = script.substr(0, nl);
        script = nl == std::string_view::npos ? std::string_view() : script.substr(nl + 1);
        ++lineNo;
        std::string_view line = Trim(StripComment(raw));
        if (line.empty()) {
            if (script.empty()) break;
            continue;
        }
        std::string_view rest = line;
        std::string name;
        TakeWord(rest, name);
        std::string err;
        const Spec* spec = FindSpec(name, rest, err);
        if (!spec) {
            result.error = "line " + std::to_string(lineNo) + ": unknown command '" + name + "'";
            return result;
        }
        Command c;
        c.op = spec->op;
        c.inner = spec->inner;
        c.line = lineNo;
        c.source = std::string(line);
        if (err.empty()) err = ParseArgs(*spec, rest, c);
        if (!err.empty()) {
            result.error = "line " + std::to_string(lineNo) + ": " + name + ": " + err;
            return result;
        }
        if (c.op == Op::Repeat) open.push_back(result.commands.size());
        if (c.op == Op::End) {
            if (open.empty()) {
                result.error = "line " + std::to_string(lineNo) + ": end without a repeat";
                return result;
            }
            c.jump = open.back();
            result.commands[open.back()].jump = result.commands.size();
            open.pop_back();
        }
        result.commands.push_back(std::move(c));
        if (script.empty()) break;
    }
    if (!open.empty()) {
        result.error =
            "line " + std::to_string(result.commands[open.back()].line) + ": repeat without an end";
        result.commands.clear();
    }
    return result;
}

// Empty segments are dropped, so leading, trailing and doubled slashes make no difference:
// "/Canvas//A/" gives "Canvas" and "A". An empty path gives an empty list.
std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> out;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view seg = path.substr(0, slash);
        if (!seg.empty()) out.emplace_back(seg);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

namespace {

// One command-line option: its name, the value as the usage names it (empty: a flag, which takes
// none), where the value goes, the rule it must keep ("NAME must be MUSTBE"), the help text and a
// short name.
struct OptionRow {
    std::string_view name = {};
    std::string_view value = {};
    // A flag is a bool; a text is kept as given; a number is kept as read, or for an optional one only
    // when it keeps the rule; a whole number is one from 0 up.
    std::variant<bool Options::*, std::string Options::*, double Options::*, std::optional<double> Options::*,
                 std::optional<std::uint64_t> Options::*>
        to = {};
    bool (*textRule)(std::string_view) = nullptr;
    bool (*numberRule)(double) = nullptr;
    std::string_view mustBe = {};
    std::string_view help = {};
    std::string_view alias = {};
};

bool IsHttpAddress(std::string_view v) {
    return v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0;
}

// A bare file name under Scenes/: no separators, no way out of the folder.
bool IsSceneName(std::string_view v) {
    return !v.empty() && v.find_first_of("/\\") == std::string_view::npos && v != "." && v != "..";
}

// In the usage's order.
constexpr OptionRow kOptions[] = {
    {.name = "--help", .to = &Options::help, .help = "show this help and exit", .alias = "-h"},
    {.name = "--version", .to = &Options::version, .help = "print the version and exit"},
    {.name = "--headless",
     .to = &Options::headless,
     .help = "run without a window (offscreen rendering for screenshots)"},
    {.name = "--data-dir",
     .value = "DIR",
     .to = &Options::dataDir,
     .help = "folder for save files and the log"},
    {.name = "--server",
     .value = "URL",
     .to = &Options::server,
     .textRule = IsHttpAddress,
     .mustBe = "an http:// or https:// address",
     .help = "base address of the game's server"},
    {.name = "--http-timeout",
     .value = "S",
     .to = &Options::httpTimeout,
     .numberRule = [](double s) { return s > 0 && s <= 600; },
     .mustBe = "in (0, 600] seconds",
     .help = "a server request ends after S seconds in all (30)"},
    {.name = "--platform",
     .value = "NAME",
     .to = &Options::platform,
     .textRule = [](std::string_view v) { return v == "desktop" || v == "android"; },
     .mustBe = "desktop or android",
     .help = "desktop or android"},
    {.name = "--dev",
     .to = &Options::dev,
     .help = "developer option: author tools (desktop only), frame-rate meter"},
    {.name = "--ads",
     .value = "MODE",
     .to = &Options::ads,
     .textRule =
         [](std::string_view v) {
             return v == "available" || v == "never" || v == "refused" || v == "skipped";
         },
     .mustBe = "available, never, refused or skipped",
     .help = "simulated adverts on android: available, never, refused, skipped"},
    {.name = "--clock-offset",
     .value = "SECONDS",
     .to = &Options::clockOffset,
     .help = "shift the wall clock (may be negative)"},
    {.name = "--clock-at",
     .value = "UNIX",
     .to = &Options::clockAt,
     .numberRule = [](double at) { return at >= 0 && at < 1e11; },
     .mustBe = "a Unix time in seconds",
     .help = "the wall clock reads this Unix time (seconds) at start-up and\n"
             "runs on from it in real time once the first frame starts"},
    {.name = "--fixed-dt",
     .value = "SECONDS",
     .to = &Options::fixedDt,
     .numberRule = [](double dt) { return dt > 0 && dt <= 10; },
     .mustBe = "in (0, 10]",
     .help = "fixed frame step (headless default 1/60)"},
    {.name = "--script",
     .value = "FILE|-",
     .to = &Options::script,
     .help = "play an automation script, then exit"},
    {.name = "--scene",
     .value = "NAME",
     .to = &Options::scene,
     .textRule = IsSceneName,
     .mustBe = "a scene name",
     .help = "open this scene first (e.g. Demo) instead of the game's"},
    {.name = "--seed",
     .value = "N",
     .to = &Options::seed,
     .mustBe = "a whole number from 0 up",
     .help = "fix the random rolls (critical clicks, prizes) to repeat a run"},
};

// Where the help of an option's usage line begins, and of a script command's.
constexpr size_t kOptionHelpColumn = 25, kCommandHelpColumn = 37;

// Puts `text`, the value given to `row` (as `given` on the command line), where the row says;
// returns an error text or empty.
std::string StoreOption(const OptionRow& row, std::string_view given, const std::string& text, Options& o) {
    const std::string refused = std::string(row.name) + " must be " + std::string(row.mustBe);
    if (auto to = std::get_if<std::string Options::*>(&row.to)) {
        o.*(*to) = text;
        return row.textRule && !row.textRule(text) ? refused + ", not '" + text + "'" : std::string();
    }
    if (auto to = std::get_if<std::optional<std::uint64_t> Options::*>(&row.to)) {
        std::uint64_t n = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            return refused + ", not '" + text + "'";
        o.*(*to) = n;
        return {};
    }
    auto n = ParseNumber(text);
    if (!n) return std::string(given) + ": not a number: '" + text + "'";
    const bool kept = !row.numberRule || row.numberRule(*n);
    if (auto to = std::get_if<double Options::*>(&row.to))
        o.*(*to) = *n;
    else if (auto to = std::get_if<std::optional<double> Options::*>(&row.to); to && kept)
        o.*(*to) = *n;
    return kept ? std::string() : refused;
}

}  // namespace

std::string UsageText() {
    std::string out = "用法: galaxy-idle [选项]\n";
    for (const OptionRow& row : kOptions) {
        std::string form(row.name);
        if (!row.value.empty()) form += " " + std::string(row.value);
        UsageLine(out, form, row.help, kOptionHelpColumn, 1);
    }
    out += "Script commands, one a line ('#' begins a comment; PATH like Canvas/**/Button_升级):\n";
    std::string line;
    for (const Spec& spec : kSpecs) {
        line += Synopsis(spec);
        if (!spec.joins.empty()) {
            line += spec.joins;
            continue;
        }
        UsageLine(out, line, spec.help, kCommandHelpColumn, 3);
        line.clear();
    }
    out += "Script exit status: 0 all ran and held, 1 an expectation failed, 2 script or start-up error.\n";
    return out;
}

Options ParseOptions(int argc, const char* const* argv) {
    Options o;
    auto fail = [&](std::string msg) {
        if (o.error.empty()) o.error = std::move(msg);
    };
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        std::string_view value;
        bool inlineValue = false;
        if (size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string_view::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            inlineValue = true;
        }
        const OptionRow* row = nullptr;
        for (const OptionRow& r : kOptions)
            if (r.name == a || (!r.alias.empty() && r.alias == a)) row = &r;
        if (!row) {
            fail("unknown option '" + std::string(argv[i]) + "'");
        } else if (auto flag = std::get_if<bool Options::*>(&row->to)) {
            o.*(*flag) = true;  // a flag takes no value; one written after '=' is ignored
        } else if (!inlineValue && i + 1 >= argc) {
            fail(std::string(a) + " needs a value");
        } else {
            std::string text(inlineValue ? value : std::string_view(argv[++i]));
            if (std::string err = StoreOption(*row, a, text, o); !err.empty()) fail(err);
        }
    }
    return o;
}

}  // namespace engine::automation
