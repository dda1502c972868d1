// Parsing of automation scripts and of the game's command line.
#include "engine/automation/script.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace engine::automation {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Cuts a trailing comment: '#' at the start or after a blank, outside double quotes.
std::string_view StripComment(std::string_view s) {
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"') quoted = !quoted;
        if (s[i] == '#' && !quoted && (i == 0 || IsBlank(s[i - 1]))) return s.substr(0, i);
    }
    return s;
}

// Takes one word or quoted phrase from the front of s. Returns false on an unclosed quote.
bool TakeWord(std::string_view& s, std::string& out) {
    s = Trim(s);
    out.clear();
    if (s.empty()) return true;
    if (s.front() == '"') {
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

std::string RestText(std::string_view s) {
    s = Trim(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return std::string(s);
}

bool IsKeyName(std::string_view name) {
    for (std::string_view k : kKeyNames)
        if (k == name) return true;
    return false;
}

std::optional<double> ParseNumber(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

struct Spec {
    std::string_view name;
    Op op;
    enum Args {
        None,
        Number,
        Path,
        PathOpt,
        Text,
        PathText,
        PathNumber,
        PathOnOff,
        KeyName,
        PathWordTimeout,
        Press,
        TwoTexts,
    } args;
};

constexpr Spec kSpecs[] = {
    {"frames", Op::Frames, Spec::Number},
    {"wait", Op::Wait, Spec::Number},
    {"click", Op::Click, Spec::Path},
    {"click-text", Op::ClickText, Spec::Text},
    {"tap", Op::Tap, Spec::Path},
    {"type", Op::Type, Spec::PathText},
    {"key", Op::Key, Spec::KeyName},
    {"slide", Op::Slide, Spec::PathNumber},
    {"toggle", Op::Toggle, Spec::PathOnOff},
    {"expect", Op::Expect, Spec::PathText},
    {"expect-hidden", Op::ExpectHidden, Spec::Path},
    {"print", Op::Print, Spec::Path},
    {"dump", Op::Dump, Spec::PathOpt},
    {"popups", Op::Popups, Spec::None},
    {"log", Op::Log, Spec::None},
    {"screenshot", Op::Screenshot, Spec::Path},
    {"pause", Op::Pause, Spec::None},
    {"resume", Op::Resume, Spec::None},
    {"save", Op::Save, Spec::None},
    {"quit", Op::Quit, Spec::None},
    {"repeat", Op::Repeat, Spec::Number},
    {"end", Op::End, Spec::None},
    {"wait-until", Op::WaitUntil, Spec::PathWordTimeout},
    {"expect-refused", Op::ExpectRefused, Spec::Press},
    {"expect-drawn", Op::ExpectDrawn, Spec::Text},
    {"expect-not-drawn", Op::ExpectNotDrawn, Spec::Text},
    {"expect-drawn-under", Op::ExpectDrawnUnder, Spec::TwoTexts},
    {"expect-drawn-apart", Op::ExpectDrawnApart, Spec::TwoTexts},
};

// A repeat's count is bounded so that a slip of the keyboard cannot make a script run for ever.
constexpr double kMaxRepeat = 100000;

// Fills c from the arguments; returns an error text or empty.
std::string ParseArgs(const Spec& spec, std::string_view rest, Command& c) {
    std::string word;
    auto need = [&](const char* what) -> std::string {
        if (!TakeWord(rest, word)) return "unclosed quote";
        if (word.empty()) return std::string("missing ") + what;
        return {};
    };
    auto noMore = [&]() -> std::string {
        return Trim(rest).empty() ? std::string() : "unexpected '" + std::string(Trim(rest)) + "'";
    };
    std::string err;
    switch (spec.args) {
        case Spec::None:
            return noMore();
        case Spec::Number: {
            if (!(err = need("number")).empty()) return err;
            auto v = ParseNumber(word);
            if (!v || *v < 0) return "not a number >= 0: '" + word + "'";
            if ((c.op == Op::Frames || c.op == Op::Repeat) && *v != std::floor(*v))
                return std::string(spec.name) + " needs a whole number: '" + word + "'";
            if (c.op == Op::Repeat && *v > kMaxRepeat)
                return "at most " + std::to_string(static_cast<int>(kMaxRepeat)) + " times: '" + word + "'";
            c.number = *v;
            return noMore();
        }
        case Spec::Path:
            if (!(err = need(c.op == Op::Screenshot ? "file" : "path")).empty()) return err;
            c.path = word;
            return noMore();
        case Spec::PathOpt:
            if (!TakeWord(rest, word)) return "unclosed quote";
            c.path = word;
            return noMore();
        case Spec::Text:
            c.text = RestText(rest);
            if (c.text.empty()) return "missing text";
            return {};
        case Spec::PathText:
            if (!(err = need("path")).empty()) return err;
            c.path = word;
            c.text = RestText(rest);
            if (c.text.empty() && c.op == Op::Expect) return "missing text";
            return {};
        case Spec::PathNumber: {
            if (!(err = need("path")).empty()) return err;
            c.path = word;
            if (!(err = need("value")).empty()) return err;
            auto v = ParseNumber(word);
            if (!v) return "not a number: '" + word + "'";
            c.number = *v;
            return noMore();
        }
        case Spec::PathOnOff:
            if (!(err = need("path")).empty()) return err;
            c.path = word;
            if (!(err = need("on|off")).empty()) return err;
            if (word != "on" && word != "off") return "expected on or off, got '" + word + "'";
            c.on = word == "on";
            return noMore();
        case Spec::KeyName:
            if (!(err = need("key")).empty()) return err;
            if (!IsKeyName(word)) return "unknown key '" + word + "'";
            c.text = word;
            return noMore();
        case Spec::PathWordTimeout: {
            if (!(err = need("path")).empty()) return err;
            c.path = word;
            if (!(err = need("text")).empty()) return err;
            c.text = word;
            c.number = kDefaultWaitUntilTimeout;
            if (!TakeWord(rest, word)) return "unclosed quote";
            if (word.empty()) return {};
            auto v = ParseNumber(word);
            if (!v || *v <= 0)
                return "not a timeout in seconds > 0: '" + word + "' (quote a text with blanks)";
            c.number = *v;
            return noMore();
        }
        case Spec::Press:
            if (!(err = need("click or click-text")).empty()) return err;
            if (word == "click") {
                c.inner = Op::Click;
                if (!(err = need("path")).empty()) return err;
                c.path = word;
                return noMore();
            }
            if (word == "click-text") {
                c.inner = Op::ClickText;
                c.text = RestText(rest);
                return c.text.empty() ? "missing text" : std::string();
            }
            return "only a click or click-text can be refused, not '" + word + "'";
        case Spec::TwoTexts:
            if (!(err = need("text")).empty()) return err;
            c.text = word;
            if (!(err = need("second text")).empty()) return err;
            c.text2 = word;
            return noMore();
    }
    return {};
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
        const Spec* spec = nullptr;
        for (const auto& s : kSpecs)
            if (s.name == name) spec = &s;
        if (!spec) {
            result.error = "line " + std::to_string(lineNo) + ": unknown command '" + name + "'";
            return result;
        }
        Command c;
        c.op = spec->op;
        c.line = lineNo;
        c.source = std::string(line);
        if (std::string err = ParseArgs(*spec, rest, c); !err.empty()) {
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

std::string UsageText() {
    return "用法: galaxy-idle [选项]\n"
           "  --help                 show this help and exit\n"
           "  --version              print the version and exit\n"
           "  --headless             run without a window (offscreen rendering for screenshots)\n"
           "  --data-dir DIR         folder for save files and the log\n"
           "  --server URL           base address of the game's server\n"
           "  --http-timeout S       a server request ends after S seconds in all (30)\n"
           "  --platform NAME        desktop or android\n"
           "  --dev                  developer option: author tools (desktop only), frame-rate meter\n"
           "  --ads MODE             simulated adverts on android: available, never, refused, skipped\n"
           "  --clock-offset SECONDS shift the wall clock (may be negative)\n"
           "  --clock-at UNIX        the wall clock reads this Unix time (seconds) at start-up and\n"
           "                         runs on from it in real time once the first frame starts\n"
           "  --fixed-dt SECONDS     fixed frame step (headless default 1/60)\n"
           "  --script FILE|-        play an automation script, then exit\n"
           "  --scene NAME           open this scene first (e.g. Demo) instead of the game's\n"
           "  --seed N               fix the random rolls (critical clicks, prizes) to repeat a run\n"
           "Script commands, one a line ('#' begins a comment; PATH like Canvas/**/Button_升级):\n"
           "  frames N | wait SECONDS            advance game time (as fast as the machine runs)\n"
           "  wait-until PATH|log TEXT [TIMEOUT]  frames at real pace until PATH (or a new log line)\n"
           "                                     shows TEXT; fails after TIMEOUT s (10)\n"
           "  repeat N ... end                   play the lines between N times (nestable)\n"
           "  click PATH | click-text TEXT | type PATH TEXT | key NAME | slide PATH VALUE\n"
           "  tap PATH                           a press there even while the control is disabled\n"
           "  toggle PATH on|off | expect PATH TEXT | expect-hidden PATH\n"
           "  expect-refused click PATH | expect-refused click-text TEXT   a press no control takes\n"
           "  expect-drawn TEXT | expect-not-drawn TEXT   a text holding TEXT is (not) painted now\n"
           "  expect-drawn-under TEXT OVER | expect-drawn-apart TEXT OTHER   painting order, overlap\n"
           "  print PATH | dump [PATH] | popups | log | screenshot FILE | pause | resume | save | quit\n"
           "Script exit status: 0 all ran and held, 1 an expectation failed, 2 script or start-up error.\n";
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
        auto takeValue = [&]() -> std::optional<std::string> {
            if (inlineValue) return std::string(value);
            if (i + 1 >= argc) {
                fail(std::string(a) + " needs a value");
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        auto takeNumber = [&](double& out) {
            auto v = takeValue();
            if (!v) return;
            auto n = ParseNumber(*v);
            if (!n) return fail(std::string(a) + ": not a number: '" + *v + "'");
            out = *n;
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--dev") {
            o.dev = true;
        } else if (a == "--data-dir") {
            if (auto v = takeValue()) o.dataDir = *v;
        } else if (a == "--server") {
            if (auto v = takeValue()) {
                if (v->rfind("http://", 0) != 0 && v->rfind("https://", 0) != 0)
                    fail("--server must be an http:// or https:// address, not '" + *v + "'");
                o.server = *v;
            }
        } else if (a == "--http-timeout") {
            takeNumber(o.httpTimeout);
            if (o.error.empty() && !(o.httpTimeout > 0 && o.httpTimeout <= 600))
                fail("--http-timeout must be in (0, 600] seconds");
        } else if (a == "--platform") {
            if (auto v = takeValue()) {
                if (*v != "desktop" && *v != "android")
                    fail("--platform must be desktop or android, not '" + *v + "'");
                o.platform = *v;
            }
        } else if (a == "--ads") {
            if (auto v = takeValue()) {
                if (*v != "available" && *v != "never" && *v != "refused" && *v != "skipped")
                    fail("--ads must be available, never, refused or skipped, not '" + *v + "'");
                o.ads = *v;
            }
        } else if (a == "--clock-offset") {
            takeNumber(o.clockOffset);
        } else if (a == "--clock-at") {
            double at = 0;
            takeNumber(at);
            if (o.error.empty() && !(at >= 0 && at < 1e11)) fail("--clock-at must be a Unix time in seconds");
            if (o.error.empty()) o.clockAt = at;
        } else if (a == "--fixed-dt") {
            takeNumber(o.fixedDt);
            if (o.error.empty() && !(o.fixedDt > 0 && o.fixedDt <= 10)) fail("--fixed-dt must be in (0, 10]");
        } else if (a == "--script") {
            if (auto v = takeValue()) o.script = *v;
        } else if (a == "--scene") {
            if (auto v = takeValue()) {
                // A bare file name under Scenes/: no separators, no way out of the folder.
                if (v->empty() || v->find_first_of("/\\") != std::string::npos || *v == "." || *v == "..")
                    fail("--scene must be a scene name, not '" + *v + "'");
                o.scene = *v;
            }
        } else if (a == "--seed") {
            if (auto v = takeValue()) {
                std::uint64_t n = 0;
                auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
                if (v->empty() || ec != std::errc() || end != v->data() + v->size())
                    fail("--seed must be a whole number from 0 up, not '" + *v + "'");
                else
                    o.seed = n;
            }
        } else {
            fail("unknown option '" + std::string(argv[i]) + "'");
        }
    }
    return o;
}

}  // namespace engine::automation
