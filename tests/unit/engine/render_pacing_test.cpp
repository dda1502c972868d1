// Frame pacing: the rate for each window state, no catch-up bursts after a stall, and the window
// events that change the state. Times are plain numbers: nothing here waits.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/render/frame_pacing.hpp"

using namespace engine::render;

TEST(FramePacing, IntervalFollowsWindowState) {
    struct Case {
        bool focused, minimised, vsync;
        double interval;
        bool draws;
    } cases[] = {
        {true, false, true, 1.0 / 60, true},   // the cap holds with vsync (144 Hz displays)
        {true, false, false, 1.0 / 60, true},  // cap without vsync
        {false, false, true, 1.0 / 15, true},  // background: slow even with vsync
        {false, false, false, 1.0 / 15, true},
        {true, true, true, 1.0 / 5, false},  // minimised: nothing drawn
        {false, true, false, 1.0 / 5, false},
    };
    FramePacer p;
    for (auto c : cases) {
        WindowActivity a{c.focused, c.minimised};
        EXPECT_DOUBLE_EQ(p.Interval(a, c.vsync), c.interval) << c.focused << c.minimised << c.vsync;
        EXPECT_EQ(FramePacer::ShouldDraw(a), c.draws);
    }
}

TEST(FramePacing, DeadlinesDoNotDriftOrBurstAfterAStall) {
    FramePacer p({10, 2, 1});  // 0.1 s frames
    WindowActivity a;
    EXPECT_NEAR(p.NextDelay(0.0, a, false), 0.1, 1e-9);
    // The frame took 0.03 s: the wait makes up the rest, so frames start on a steady grid.
    EXPECT_NEAR(p.NextDelay(0.13, a, false), 0.07, 1e-9);
    EXPECT_NEAR(p.NextDelay(0.21, a, false), 0.09, 1e-9);
    // A two-second stall: one frame at once, then the normal rate again, not twenty quick ones.
    EXPECT_NEAR(p.NextDelay(2.5, a, false), 0.0, 1e-9);
    EXPECT_NEAR(p.NextDelay(2.52, a, false), 0.08, 1e-9);
    // Falling back to a slower rate never waits longer than one slow interval.
    a.focused = false;
    EXPECT_LE(p.NextDelay(2.6, a, false), 0.5 + 1e-9);
}

TEST(FramePacing, WindowEventsSetFocusAndMinimised) {
    struct Case {
        Uint8 event;
        bool focused, minimised;
    } cases[] = {
        {SDL_WINDOWEVENT_FOCUS_LOST, false, false}, {SDL_WINDOWEVENT_MINIMIZED, false, true},
        {SDL_WINDOWEVENT_RESTORED, false, false},   {SDL_WINDOWEVENT_FOCUS_GAINED, true, false},
        {SDL_WINDOWEVENT_HIDDEN, true, true},       {SDL_WINDOWEVENT_SHOWN, true, false},
    };
    WindowActivity a;
    for (auto c : cases) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = c.event;
        ApplyWindowEvent(a, e);
        EXPECT_EQ(a.focused, c.focused) << int(c.event);
        EXPECT_EQ(a.minimised, c.minimised) << int(c.event);
    }
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    ApplyWindowEvent(a, key);
    EXPECT_TRUE(a.focused);
}
