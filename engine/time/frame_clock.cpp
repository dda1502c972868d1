// Advancing the frame's time and measuring real frame steps.
#include "engine/time/frame_clock.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

// Accumulates scaled game time and unscaled real time from one cleaned step, and supplies such
// steps from the steady clock or a fixed value.
void Time::Advance(double dt) {
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    double scale = std::isfinite(timeScale) && timeScale > 0 ? timeScale : 0;
    unscaledDeltaTime = dt;
    unscaledTime += dt;
    deltaTime = dt * scale;
    time += deltaTime;
    ++frameCount;
}

void Time::Reset() {
    deltaTime = time = unscaledDeltaTime = unscaledTime = 0;
    timeScale = 1;
    frameCount = 0;
    ++resets;
}

double FrameClock::NextStep() {
    if (IsFixed()) return fixedStep_;
    auto now = std::chrono::steady_clock::now();
    if (!started_) {
        started_ = true;
        last_ = now;
        return 0;
    }
    double step = std::chrono::duration<double>(now - last_).count();
    // Stores the uncut time, so what the cap removes is dropped, not carried over: with a 0.25
    // cap, a 2 s stall yields 0.25.
    last_ = now;
    return maxStep_ > 0 ? std::min(step, maxStep_) : step;
}

}  // namespace engine
