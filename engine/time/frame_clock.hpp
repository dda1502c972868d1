// The frame's clock: how long the last frame took and how much game time has passed. The frame
// driver advances it once per frame; the main loop gets each step from a FrameClock, real (the
// steady clock, for a window) or virtual (a fixed step, for headless runs as fast as the CPU goes).
#pragma once

#include <chrono>
#include <cstdint>

namespace engine {

// Read by everything that runs inside a frame. Written by RunFrame only (and Reset for tests).
struct Time {
    static inline double deltaTime = 0;          // game seconds of this frame (scaled)
    static inline double time = 0;               // game seconds since start, at this frame
    static inline double unscaledDeltaTime = 0;  // real seconds of this frame
    static inline double unscaledTime = 0;       // real seconds since start, at this frame
    static inline double timeScale = 1;          // game time per real time; 0 pauses game time
    static inline std::uint64_t frameCount = 0;  // frames begun so far (1 during the first frame)
    // Resets so far: a frame number is one frame only together with this, since a reset starts
    // the count again.
    static inline std::uint64_t resets = 0;

    static void Advance(double dt);  // a new frame of dt real seconds (negative or NaN counts as 0)
    static void Reset();             // back to zero, scale 1
};

// Where each frame's step comes from.
class FrameClock {
  public:
    static FrameClock Real(double maxStep = 0.25) { return FrameClock(0, maxStep); }  // long stalls are cut
    static FrameClock Fixed(double step) { return FrameClock(step > 0 ? step : 1.0 / 60, 0); }

    bool IsFixed() const { return fixedStep_ > 0; }
    double FixedStep() const { return fixedStep_; }
    double NextStep();  // seconds since the previous call (the first real step is 0), or the fixed step

  private:
    FrameClock(double fixedStep, double maxStep) : fixedStep_(fixedStep), maxStep_(maxStep) {}
    double fixedStep_;
    double maxStep_;
    bool started_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace engine
