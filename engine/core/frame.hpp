// The frame driver. One call of RunFrame(dt) is one frame, in fixed phases:
//
//   Input -> UiDispatch -> Starts -> Updates -> Timers -> Tweens -> Routines -> Destroys -> Layout -> Render
//
// Starts, Updates and Destroys belong to the scene tree; Timers, Tweens and Routines tick the
// game's time kits (bound to engine::Time); Routines first drains the main-thread queue. Other areas add
// their work with AddFrameHook: hooks of a phase run after its built-in work, in the order added.
#pragma once

#include <cstdint>
#include <functional>

namespace engine {

enum class FramePhase {
    Input,
    UiDispatch,
    Starts,
    Updates,
    Timers,
    Tweens,
    Routines,
    Destroys,
    Layout,
    Render
};

using FrameHookId = std::uint64_t;
FrameHookId AddFrameHook(FramePhase phase, std::function<void()> hook);
void RemoveFrameHook(FrameHookId id);  // safe inside a hook; a removed hook does not run again
void ClearFrameHooks();                // tests

void RunFrame(double dt);   // advances engine::Time by dt real seconds, then runs every phase
bool InFrame();             // inside RunFrame
FramePhase CurrentPhase();  // the phase running now (meaningful inside a frame)

}  // namespace engine
