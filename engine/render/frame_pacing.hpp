// Frame pacing for the window: how long the main loop waits before its next frame so that an idle
// game costs little. Focused: a 60 FPS cap (with vsync, whichever is slower). Unfocused: a low rate that
// still keeps timers and the economy moving. Minimised: nothing is drawn and frames come rarely. The maths is
// pure (times in seconds from any clock); WaitFor sleeps until an event or timeout.
#pragma once

union SDL_Event;

namespace engine::render {

struct WindowActivity {
    bool focused = true;
    bool minimised = false;  // also hidden or zero-sized
};

// Updates the activity from an SDL window event; other events leave it as it is.
void ApplyWindowEvent(WindowActivity& activity, const SDL_Event& event);

class FramePacer {
  public:
    struct Rates {
        double active = 60;     // frames per second when focused without vsync
        double unfocused = 15;  // in the background
        double minimised = 5;   // no drawing, only ticking
    };
    FramePacer() = default;
    explicit FramePacer(Rates rates) : rates_(rates) {}

    static bool ShouldDraw(const WindowActivity& a) { return !a.minimised; }
    // The shortest time between two frame starts.
    double Interval(const WindowActivity& a, bool vsync) const;
    // How long to wait, at time `now`, before starting the next frame. Deadlines advance by one
    // interval per frame; a frame that ran late moves the deadline to `now` (no burst to catch up).
    double NextDelay(double now, const WindowActivity& a, bool vsync);
    void Reset() { deadline_ = -1; }

    // Sleeps up to `seconds`, returning early when an SDL event arrives (the event stays queued).
    static void WaitFor(double seconds);

  private:
    Rates rates_;
    double deadline_ = -1;
};

}  // namespace engine::render
