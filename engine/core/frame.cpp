// The frame's fixed phase order and the hooks other areas attach to it.
#include "engine/core/frame.hpp"

#include <array>
#include <utility>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/log.hpp"
#include "engine/platform/main_queue.hpp"
#include "engine/time/frame_clock.hpp"
#include "engine/time/routine.hpp"
#include "engine/time/timers.hpp"
#include "engine/time/tween.hpp"

namespace engine {

namespace {

constexpr std::size_t kPhases = static_cast<std::size_t>(FramePhase::Render) + 1;

struct Hook {
    FrameHookId id;
    std::function<void()> run;  // empty once removed
};

struct Frames {
    std::array<std::vector<Hook>, kPhases> hooks;
    FrameHookId nextId = 1;
    int running = 0;  // nesting of hook runs: removed hooks are erased when none runs
    bool dirty = false;
    bool inFrame = false;
    FramePhase phase = FramePhase::Input;
    bool kitsBound = false;
};

Frames& F() {
    static Frames f;
    return f;
}

const char* const kPhaseNames[kPhases] = {"Input",  "UiDispatch", "Starts",   "Updates", "Timers",
                                          "Tweens", "Routines",   "Destroys", "Layout",  "Render"};

// A failure inside a phase is logged with the phase's name; the frame goes on with the next step.
template <class F>
void Guarded(FramePhase phase, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log(std::string("帧阶段 ") + kPhaseNames[static_cast<std::size_t>(phase)] + " 出错：" + e.what());
    } catch (...) {
        Log(std::string("帧阶段 ") + kPhaseNames[static_cast<std::size_t>(phase)] + " 出错");
    }
}

void RunHooks(FramePhase phase) {
    Frames& f = F();
    auto& list = f.hooks[static_cast<std::size_t>(phase)];
    ++f.running;
    const std::size_t n = list.size();  // hooks added meanwhile run from the next frame
    for (std::size_t i = 0; i < n; ++i) {
        std::function<void()> run = list[i].run;  // a copy: the hook may add hooks and grow the list
        if (run) Guarded(phase, run);
    }
    if (--f.running == 0 && f.dirty) {
        for (auto& l : f.hooks) std::erase_if(l, [](const Hook& h) { return !h.run; });
        f.dirty = false;
    }
}

void BindKits() {
    Frames& f = F();
    if (f.kitsBound) return;
    f.kitsBound = true;
    auto now = [] { return Time::time; };
    timers::Kit().SetClock(now);
    tweens::Kit().SetClock(now);
    routines::Kit().SetClock(ScheduleClock{now, [] { return Time::frameCount; }});
}

// The phase's own work, before its hooks.
void Builtin(FramePhase phase) {
    switch (phase) {
        case FramePhase::Starts:
            RunPendingStarts();
            break;
        case FramePhase::Updates:
            RunUpdates();
            break;
        case FramePhase::Timers:
            timers::Kit().Tick();
            break;
        case FramePhase::Tweens:
            tweens::Kit().Tick();
            break;
        case FramePhase::Routines:
            DrainMainQueue();  // results of background work first, so their routines resume this frame
            routines::Kit().Tick();
            break;
        case FramePhase::Destroys:
            RunPendingDestroys();
            ApplyPendingSceneLoad();
            break;
        default:
            break;
    }
}

void Phase(FramePhase phase) {
    F().phase = phase;
    Guarded(phase, [phase] { Builtin(phase); });
    RunHooks(phase);
}

}  // namespace

FrameHookId AddFrameHook(FramePhase phase, std::function<void()> hook) {
    Frames& f = F();
    FrameHookId id = f.nextId++;
    f.hooks[static_cast<std::size_t>(phase)].push_back({id, std::move(hook)});
    return id;
}

void RemoveFrameHook(FrameHookId id) {
    Frames& f = F();
    for (auto& list : f.hooks)
        for (auto& h : list)
            if (h.id == id) {
                h.run = nullptr;
                if (f.running > 0)
                    f.dirty = true;
                else
                    std::erase_if(list, [](const Hook& x) { return !x.run; });
                return;
            }
}

void ClearFrameHooks() {
    Frames& f = F();
    for (auto& list : f.hooks) {
        for (auto& h : list) h.run = nullptr;
        if (f.running == 0) list.clear();
    }
    if (f.running > 0) f.dirty = true;
}

void RunFrame(double dt) {
    Frames& f = F();
    if (f.inFrame) return;  // a frame never runs inside another
    BindKits();
    Time::Advance(dt);
    f.inFrame = true;
    for (std::size_t p = 0; p < kPhases; ++p) Phase(static_cast<FramePhase>(p));
    f.inFrame = false;
}

bool InFrame() {
    return F().inFrame;
}

FramePhase CurrentPhase() {
    return F().phase;
}

}  // namespace engine
