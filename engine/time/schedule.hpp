// What the timer, tween and routine kits have in common: the owner a piece of scheduled work is
// bound to (it ends quietly once the owner is gone) and the clock they read the frame's time from.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace engine {

// The binding of scheduled work. An unbound owner never ends the work; a bound one is asked once
// per frame (and before each callback) whether the work may go on.
class Owner {
  public:
    Owner() = default;                                                         // unbound
    explicit Owner(std::function<bool()> alive) : alive_(std::move(alive)) {}  // bound to a test
    bool Bound() const { return static_cast<bool>(alive_); }
    bool Alive() const { return !alive_ || alive_(); }

  private:
    std::function<bool()> alive_;
};

// The frame's time in seconds and its number. Every piece of work created during a frame starts
// counting at that frame's time, wherever in the frame it was created.
struct ScheduleClock {
    std::function<double()> time;
    std::function<std::uint64_t()> frame;
};

}  // namespace engine
