// What every scene-building test puts back between cases: the main-thread queue, the scene, the
// three time kits and the frame clock; and the log search the fixtures share.
#pragma once

#include <string>

#include "engine/core/game_object.hpp"
#include "engine/platform/log.hpp"
#include "engine/platform/main_queue.hpp"
#include "engine/time/frame_clock.hpp"
#include "engine/time/routine.hpp"
#include "engine/time/timers.hpp"
#include "engine/time/tween.hpp"

namespace engine_test {

// Main-thread callbacks a case left queued (a clip or a template still loading) run first, in the
// world they were posted from, never in the next case's; a bounded number of drains, so a callback
// that posts itself again cannot hold the reset. Then the kits: a pending timer, tween or routine
// may still point into the tree being cleared.
inline void ResetWorld() {
    for (int i = 0; i < 100 && engine::PendingOnMain() > 0; ++i) engine::DrainMainQueue();
    engine::routines::Kit().Clear();
    engine::timers::Kit().Clear();
    engine::tweens::Kit().Clear();
    engine::ClearWorld();
    engine::Time::Reset();
}

// True when some log line since the last ClearLogHistory contains `part`.
inline bool Logged(const std::string& part) {
    for (const auto& line : engine::LogHistory())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace engine_test
