// Frame pacing deadlines and window activity from SDL events.
#include "engine/render/frame_pacing.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace engine::render {

void ApplyWindowEvent(WindowActivity& a, const SDL_Event& e) {
    if (e.type != SDL_WINDOWEVENT) return;
    switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            a.focused = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            a.focused = false;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            a.minimised = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_EXPOSED:
            a.minimised = false;
            break;
        default:
            break;
    }
}

double FramePacer::Interval(const WindowActivity& a, bool vsync) const {
    auto per = [](double fps) { return fps > 0 ? 1.0 / fps : 0.0; };
    if (a.minimised) return per(rates_.minimised);
    if (!a.focused) return per(rates_.unfocused);
    // The cap holds with vsync too: a 144 Hz display would otherwise draw an idle game 144 times
    // a second. At 60 Hz the wait is then only what vsync leaves over.
    (void)vsync;
    return per(rates_.active);
}

double FramePacer::NextDelay(double now, const WindowActivity& a, bool vsync) {
    double interval = Interval(a, vsync);
    if (interval <= 0) {
        deadline_ = now;
        return 0;
    }
    if (deadline_ < 0) deadline_ = now;
    deadline_ += interval;
    // Late (a slow frame, a stall, a switch to a faster rate): start from now instead of catching up.
    if (deadline_ < now || deadline_ > now + interval) deadline_ = now + (deadline_ < now ? 0 : interval);
    return std::max(0.0, deadline_ - now);
}

void FramePacer::WaitFor(double seconds) {
    if (!(seconds > 0)) return;
    int ms = static_cast<int>(std::lround(std::min(seconds, 1.0) * 1000));
    if (ms <= 0) return;
    if (SDL_WasInit(SDL_INIT_EVENTS))
        SDL_WaitEventTimeout(nullptr, ms);
    else
        SDL_Delay(static_cast<Uint32>(ms));
}

}  // namespace engine::render
