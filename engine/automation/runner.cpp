// The automation script player: each command through the same paths a player's input takes.
#include "engine/automation/runner.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostream>
#include <sstream>
#include <thread>

#include "engine/core/game_object.hpp"
#include "engine/core/rect_transform.hpp"
#include "engine/platform/log.hpp"
#include "engine/render/null_renderer.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/ui_draw.hpp"
#include "engine/ui/ui_tree.hpp"
#include "engine/ui/widgets.hpp"

static_assert(static_cast<int>(engine::ui::EventSystem::Key::Escape) == 7 &&
                  static_cast<int>(engine::ui::EventSystem::Key::CtrlS) == 17 &&
                  std::size(engine::automation::kKeyNames) == 18,
              "the script's key names follow the toolkit's key list");

namespace engine::automation {

using engine::GameObject;
namespace ui = engine::ui;

namespace {

std::string OneLine(std::string s) {
    for (size_t i = 0; (i = s.find('\n', i)) != std::string::npos;) s.replace(i, 1, " / ");
    return s;
}

std::string Describe(GameObject* go) {
    std::string tags;
    if (auto* b = go->GetComponent<ui::Button>())
        tags += b->IsInteractable() ? " [Button]" : " [Button disabled]";
    if (auto* t = go->GetComponent<ui::Toggle>()) tags += t->isOn() ? " [Toggle on]" : " [Toggle off]";
    if (auto* s = go->GetComponent<ui::Slider>()) {
        std::ostringstream v;
        v << s->value();
        tags += " [Slider " + v.str() + "]";
    }
    if (auto* f = go->GetComponent<ui::InputField>()) tags += " [InputField \"" + OneLine(f->text()) + "\"]";
    if (auto* t = go->GetComponent<ui::Text>()) tags += " \"" + OneLine(t->text()) + "\"";
    return go->name() + tags;
}

}  // namespace

namespace {
std::function<void()>& SaveSlot() {
    static std::function<void()> f;
    return f;
}
}  // namespace

void SetSaveAllHandler(std::function<void()> handler) {
    SaveSlot() = std::move(handler);
}
const std::function<void()>& SaveAllHandler() {
    return SaveSlot();
}

Runner::Runner(Hooks hooks, double fixedDt, std::ostream& out, std::ostream& err)
    : hooks_(std::move(hooks)), dt_(fixedDt > 0 ? fixedDt : 1.0 / 60), out_(out), err_(err) {
    // The history is bounded (its size stops growing once full), so "new lines" are counted by
    // emptying it: each log command shows what came since the start or the previous one.
    engine::ClearLogHistory();
}

std::string Runner::TextOf(GameObject* go) {
    if (!go) return {};
    if (auto* f = go->GetComponent<ui::InputField>()) return f->text();
    if (auto* t = go->GetComponent<ui::Text>()) return t->text();
    std::string found;
    bool done = false;
    ui::WalkVisibleFrom(go, [&](GameObject* g, const ui::VisitState&) {
        if (done) return false;
        if (auto* t = g->GetComponent<ui::Text>()) {
            found = t->text();
            done = true;
        }
        return !done;
    });
    return found;
}

std::string Runner::Dump(GameObject* root) {
    std::string out;
    auto line = [&](GameObject* g, const ui::VisitState& st) {
        out += std::string(static_cast<size_t>(st.depth) * 2, ' ') + Describe(g) + "\n";
        return true;
    };
    if (root) {
        int base = -1;
        ui::WalkVisibleFrom(root, [&](GameObject* g, const ui::VisitState& st) {
            if (base < 0) base = st.depth;
            ui::VisitState s = st;
            s.depth -= base;
            return line(g, s);
        });
    } else {
        ui::WalkVisible(std::function<bool(GameObject*, const ui::VisitState&)>(line));
    }
    return out;
}

void Runner::Fail(const Command& c, const std::string& why) {
    failed_ = true;
    err_ << "line " << c.line << ": " << c.source << ": " << why << "\n";
}

void Runner::Error(const Command& c, const std::string& why) {
    err_ << "line " << c.line << ": " << c.source << ": " << why << "\n";
}

void Runner::Frames(int n) {
    for (int i = 0; i < n; ++i)
        if (hooks_.runFrame) hooks_.runFrame(dt_);
}

GameObject* Runner::Lookup(const Command& c, bool reportMissing) {
    GameObject* go = GameObject::FindInWorld(c.path);
    if (!go && reportMissing) {
        GameObject* hidden = GameObject::FindIncludingInactive(c.path);
        Fail(c, hidden ? ui::PathOf(hidden) + " is " + ui::ProbeClick(hidden).reason
                       : "no active object at " + c.path);
    }
    return go;
}

bool Runner::Click(const Command& c, GameObject* target) {
    ui::RunLayout();
    ui::ClickProbe probe = ui::ProbeClick(target);
    if (!probe.ok) {
        Fail(c, "not clicked: " + ui::PathOf(target) + " is " + probe.reason);
        return false;
    }
    Press(probe.point);
    return true;
}

void Runner::Press(ui::Vec2 point) {
    auto& es = ui::EventSystem::Get();
    es.PointerMove(point);
    es.PointerDown(point);
    Frames(1);
    es.PointerUp(point);
    Frames(1);
}

double Runner::RealNow() const {
    if (hooks_.realTime) return hooks_.realTime();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Runner::Sleep(double seconds) const {
    if (seconds <= 0) return;
    if (hooks_.sleep) return hooks_.sleep(seconds);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

int Runner::Run(const std::vector<Command>& commands) {
    Begin(commands);
    stepped_ = false;
    while (Step()) {
    }
    return Status();
}

void Runner::Begin(const std::vector<Command>& commands) {
    commands_ = &commands;
    pc_ = 0;
    left_.clear();
    errored_ = false;
    stepped_ = true;
    wait_.active = false;
}

int Runner::Status() const {
    if (errored_) return kScriptError;
    return failed_ ? kExpectationFailed : kOk;
}

bool Runner::Step() {
    // A repeat pushes how many more passes its body has; its end jumps back while any are left.
    // The parser matched every repeat with its end.
    const std::vector<Command>& commands = *commands_;
    for (; pc_ < commands.size() && !quit_ && !errored_; ++pc_) {
        const Command& c = commands[pc_];
        if (c.op == Op::Repeat) {
            if (c.number < 1) {
                pc_ = c.jump;  // a body played no times: on past its end
            } else {
                left_.push_back(c.number - 1);
            }
            continue;
        }
        if (c.op == Op::End) {
            if (left_.back() > 0) {
                left_.back() -= 1;
                pc_ = c.jump;  // the loop's ++pc lands on the body's first line
            } else {
                left_.pop_back();
            }
            continue;
        }
        if (c.op == Op::WaitUntil && stepped_) {
            if (!WaitUntilStep(c)) return true;  // the same wait goes on at the next step
            ++pc_;
            return true;
        }
        if (!Exec(c)) {
            errored_ = true;
            return false;
        }
        ++pc_;
        return true;
    }
    return false;
}

void Runner::WaitUntil(const Command& c) {
    wait_.active = false;
    while (!WaitUntilStep(c)) {
    }
}

bool Runner::WaitUntilStep(const Command& c) {
    // One fixed step per step of real time: the game's clock keeps pace with the wall clock, so
    // an answer that takes real time (an HTTP request) arrives after as much game time as it
    // would for a player, and a wait does not burn a core.
    // "log" stands for the log lines written since the start or the last log command.
    if (!wait_.active) {
        wait_.active = true;
        wait_.start = RealNow();
        wait_.game = 0;
    }
    const bool inLog = c.path == kLogPath;
    GameObject* go = nullptr;
    std::string text;
    bool found = false;
    if (inLog) {
        for (const auto& line : engine::LogHistory())
            if (line.find(c.text) != std::string::npos) found = true;
    } else {
        ui::RunLayout();
        go = GameObject::FindInWorld(c.path);
        text = go ? TextOf(go) : std::string();
        found = go && text.find(c.text) != std::string::npos;
    }
    if (found) {
        wait_.active = false;
        return true;
    }
    double real = RealNow() - wait_.start;
    if (real >= c.number) {
        std::ostringstream secs;
        secs << c.number;
        Fail(c, "timed out after " + secs.str() + " s: " +
                    (inLog ? "no new log line with '" + c.text + "'"
                     : go  ? "shows '" + OneLine(text) + "', wanted '" + c.text + "'"
                           : "no active object at " + c.path));
        wait_.active = false;
        return true;
    }
    if (stepped_) {
        if (wait_.game > real) return false;  // ahead of the wall clock: the host lets time pass
    } else {
        Sleep(wait_.game - real);
    }
    Frames(1);
    wait_.game += dt_;
    return false;
}

GameObject* Runner::ClickTextTarget(const Command& c) {
    ui::RunLayout();
    std::vector<GameObject*> labelled;  // in drawing order: the last is on top
    ui::ForEachVisible([&](GameObject* g, const ui::VisitState&) {
        if (g->GetComponent<ui::Button>() && TextOf(g).find(c.text) != std::string::npos)
            labelled.push_back(g);
    });
    if (labelled.empty()) {
        Fail(c, "no visible button labelled '" + c.text + "'");
        return nullptr;
    }
    // The topmost one a click can reach; when none can, the topmost says why.
    for (auto it = labelled.rbegin(); it != labelled.rend(); ++it)
        if (ui::ProbeClick(*it).ok) return *it;
    return labelled.back();
}

void Runner::ExpectRefused(const Command& c) {
    // Refused: what a player would press is hidden, covered or disabled, so nothing is pressed;
    // or it is pressed and no control takes the click. Pressed and taken, the line fails. A
    // target that does not exist at all is a failure too, so that a mistyped path cannot pass.
    GameObject* go = nullptr;
    if (c.inner == Op::ClickText) {
        if (!(go = ClickTextTarget(c))) return;
    } else if (!(go = GameObject::FindInWorld(c.path))) {
        if (!GameObject::FindIncludingInactive(c.path)) Fail(c, "no object at " + c.path);
        return;  // hidden: refused
    }
    ui::RunLayout();
    ui::ClickProbe probe = ui::ProbeClick(go);
    if (!probe.ok) return;
    auto& es = ui::EventSystem::Get();
    const std::uint64_t before = es.clicksDelivered();
    Press(probe.point);
    if (es.clicksDelivered() != before)
        Fail(c, "expectation failed: the press was taken by " + ui::PathOf(go));
}

bool Runner::Exec(const Command& c) {
    auto& es = ui::EventSystem::Get();
    switch (c.op) {
        case Op::Frames:
            Frames(static_cast<int>(c.number));
            return true;
        case Op::Wait:
            if (hooks_.unobserved) hooks_.unobserved(true);
            Frames(static_cast<int>(std::ceil(c.number / dt_ - 1e-9)));
            if (hooks_.unobserved) hooks_.unobserved(false);
            ui::RunLayout();
            return true;
        case Op::Click: {
            GameObject* go = GameObject::FindInWorld(c.path);
            if (!go) go = GameObject::FindIncludingInactive(c.path);  // so the failure can say why
            if (go) {
                Click(c, go);
            } else {
                Fail(c, "no object at " + c.path);
            }
            return true;
        }
        case Op::ClickText:
            if (GameObject* pick = ClickTextTarget(c)) Click(c, pick);
            return true;
        case Op::Tap: {
            // A finger lands whatever the control's state: only hidden or covered is an error.
            GameObject* go = GameObject::FindInWorld(c.path);
            if (!go) go = GameObject::FindIncludingInactive(c.path);
            if (!go) {
                Fail(c, "no object at " + c.path);
                return true;
            }
            ui::RunLayout();
            ui::ClickProbe probe = ui::ProbeClick(go);
            if (!probe.ok && probe.reason != "not interactable") {
                Fail(c, "not tapped: " + ui::PathOf(go) + " is " + probe.reason);
                return true;
            }
            Press(probe.point);
            return true;
        }
        case Op::Type: {
            GameObject* go = Lookup(c);
            if (!go) return true;
            auto* field = go->GetComponent<ui::InputField>();
            if (!field) {
                Error(c, ui::PathOf(go) + " is not an input field");
                return false;
            }
            if (!Click(c, go)) return true;
            if (es.focused() != field) {
                Fail(c, "the field did not take the focus");
                return true;
            }
            // Replace what is there the way a player would: to the end, erase, type, confirm.
            es.KeyDown(ui::EventSystem::Key::End);
            for (size_t i = ui::TextEdit::CountChars(field->text()); i > 0; --i)
                es.KeyDown(ui::EventSystem::Key::Backspace);
            es.TextInput(c.text);
            es.KeyDown(ui::EventSystem::Key::Enter);
            Frames(1);
            return true;
        }
        case Op::Key: {
            // A key press with no field focused goes to the game (Esc closes the topmost window).
            int k = 0;
            while (kKeyNames[k] != c.text) ++k;  // the parser accepted only listed names
            es.KeyDown(static_cast<ui::EventSystem::Key>(k));
            Frames(1);
            return true;
        }
        case Op::Slide: {
            GameObject* go = Lookup(c);
            if (!go) return true;
            auto* slider = go->GetComponent<ui::Slider>();
            if (!slider) {
                Error(c, ui::PathOf(go) + " is not a slider");
                return false;
            }
            ui::RunLayout();
            ui::ClickProbe probe = ui::ProbeClickAt(go, slider->PointForValue(static_cast<float>(c.number)));
            if (!probe.ok) {
                Fail(c, "not moved: " + ui::PathOf(go) + " is " + probe.reason);
                return true;
            }
            Press(probe.point);
            return true;
        }
        case Op::Toggle: {
            GameObject* go = Lookup(c);
            if (!go) return true;
            auto* t = go->GetComponent<ui::Toggle>();
            if (!t) {
                Error(c, ui::PathOf(go) + " is not a toggle");
                return false;
            }
            if (t->isOn() == c.on) return true;
            if (Click(c, go) && t->isOn() != c.on)
                Fail(c, std::string("stayed ") + (t->isOn() ? "on" : "off") + " after the click");
            return true;
        }
        case Op::Expect: {
            GameObject* go = Lookup(c);
            if (!go) return true;
            std::string text = TextOf(go);
            if (text.find(c.text) == std::string::npos)
                Fail(c, "expectation failed: shows '" + OneLine(text) + "', wanted '" + c.text + "'");
            return true;
        }
        case Op::ExpectHidden:
            if (GameObject* go = GameObject::FindInWorld(c.path))
                Fail(c, "expectation failed: " + ui::PathOf(go) + " is shown");
            return true;
        case Op::Print: {
            GameObject* go = Lookup(c);
            if (go) out_ << TextOf(go) << "\n";
            return true;
        }
        case Op::Dump: {
            GameObject* root = nullptr;
            if (!c.path.empty() && !(root = Lookup(c))) return true;
            out_ << Dump(root);
            return true;
        }
        case Op::Popups: {
            std::vector<std::string> list = hooks_.popups ? hooks_.popups() : std::vector<std::string>{};
            if (list.empty()) out_ << "(no popups)\n";
            for (size_t i = 0; i < list.size(); ++i)
                out_ << "popup " << i + 1 << ": " << OneLine(list[i]) << "\n";
            return true;
        }
        case Op::Log: {
            for (const auto& line : engine::LogHistory()) out_ << "log: " << line << "\n";
            engine::ClearLogHistory();
            return true;
        }
        case Op::Screenshot: {
            ui::RunLayout();
            std::string err = hooks_.screenshot ? hooks_.screenshot(c.path) : "no renderer";
            if (!err.empty()) {
                Error(c, "screenshot failed: " + err);
                return false;
            }
            return true;
        }
        case Op::Pause:
        case Op::Resume:
            if (hooks_.pause) hooks_.pause(c.op == Op::Pause);
            return true;
        case Op::Save:
            if (hooks_.save) hooks_.save();
            return true;
        case Op::Quit:
            if (hooks_.quit) hooks_.quit();
            quit_ = true;
            return true;
        case Op::WaitUntil:
            WaitUntil(c);
            return true;
        case Op::ExpectRefused:
            ExpectRefused(c);
            return true;
        case Op::ExpectDrawn:
        case Op::ExpectNotDrawn:
        case Op::ExpectDrawnUnder:
        case Op::ExpectDrawnApart:
            ExpectDrawn(c);
            return true;
        case Op::Repeat:
        case Op::End:
            return true;  // the loop in Run plays these
    }
    return true;
}

namespace {
// The texts the UI paints now, in painting order: the UI drawn into a recording renderer of the
// canvas's own shape. A text counts when some of it lies inside the output and inside the clip in
// force and it is not transparent; so a text in a box of no size, under a hidden parent or moved
// off the screen does not.
std::vector<render::DrawCommand> PaintedTexts() {
    ui::RunLayout();
    const ui::Rect canvas = ui::ReferenceCanvas();
    render::NullRenderer rec({1080, static_cast<int>(std::lround(canvas.h))});
    rec.BeginFrame({});
    ui::DrawUi(rec);
    const render::RectF screen{0, 0, static_cast<float>(rec.OutputSize().w),
                               static_cast<float>(rec.OutputSize().h)};
    std::vector<render::DrawCommand> out;
    for (const auto& d : rec.commands()) {
        if (d.kind != render::DrawCommand::Text || d.colour.a == 0) continue;
        const render::RectF seen = d.rect.Intersect(d.clip).Intersect(screen);
        if (seen.w > 0 && seen.h > 0) out.push_back(d);
    }
    return out;
}

// The joined lines of a painted text, so a wrapped text still holds its words.
std::string Unwrapped(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\n'), s.end());
    return s;
}
}  // namespace

void Runner::ExpectDrawn(const Command& c) {
    const auto painted = PaintedTexts();
    auto find = [&](const std::string& what) {
        for (std::size_t i = 0; i < painted.size(); ++i)
            if (Unwrapped(painted[i].text).find(what) != std::string::npos) return static_cast<long>(i);
        return -1L;
    };
    const long a = find(c.text);
    if (c.op == Op::ExpectNotDrawn) {
        if (a >= 0) Fail(c, "expectation failed: '" + OneLine(painted[a].text) + "' is painted");
        return;
    }
    if (a < 0) {
        Fail(c, "expectation failed: no painted text holds '" + c.text + "'");
        return;
    }
    if (c.op == Op::ExpectDrawn) return;
    const long b = find(c.text2);
    if (b < 0) {
        Fail(c, "expectation failed: no painted text holds '" + c.text2 + "'");
        return;
    }
    if (c.op == Op::ExpectDrawnUnder) {
        long lastA = a;
        for (std::size_t i = 0; i < painted.size(); ++i)
            if (Unwrapped(painted[i].text).find(c.text) != std::string::npos) lastA = static_cast<long>(i);
        if (lastA > b) Fail(c, "expectation failed: '" + c.text + "' is painted over '" + c.text2 + "'");
        return;
    }
    const render::RectF overlap = painted[a].rect.Intersect(painted[b].rect);
    if (overlap.w > 0 && overlap.h > 0)
        Fail(c, "expectation failed: '" + c.text + "' overlaps '" + c.text2 + "'");
}

}  // namespace engine::automation
