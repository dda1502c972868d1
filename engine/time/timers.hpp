// The timer kit: one-shot delays, repeats (counted or endless) and sequences of waits and actions,
// each bound to an owner and cancelled quietly once the owner is gone. The frame runs Tick() once
// in its timer phase; every action runs there, on the main thread.
//
//   Timer t = timers::Delay(owner, 0.15, [] { ... });          // once, 0.15 s from now
//   timers::RepeatForever(owner, 1.0, [] { ... });             // every second until the owner goes
//   timers::Sequence(owner).Wait(1).Then(step).Loops(5).OnComplete(done).Start();
//
// A repeat re-arms from the frame in which it fired: one period plus up to a frame between two
// firings, and a long frame fires it once, never several times to catch up.
//
// Index:
//   Timer                         a handle on one timer: IsActive, Cancel, OnComplete
//   TimerSequence                 waits and actions in order, looped
//   TimerKit                      runs timers: Tick (the frame's timer phase), Clear
//   timers::Delay, Repeat, RepeatForever, Sequence   the game's kit
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/time/schedule.hpp"

namespace engine {

class TimerKit;

// A weak handle on one timer. Empty, finished and cancelled timers all read as inactive.
class Timer {
  public:
    Timer() = default;
    bool IsActive() const;  // still waiting to fire or to finish
    explicit operator bool() const { return IsActive(); }
    void Cancel();                                  // stops it; its OnComplete does not run
    Timer& OnComplete(std::function<void()> done);  // runs once after the last action

  private:
    friend class TimerKit;
    Timer(TimerKit* kit, std::uint64_t id) : kit_(kit), id_(id) {}
    TimerKit* kit_ = nullptr;
    std::uint64_t id_ = 0;
};

// Builds a sequence of waits and actions, run Loops(n) times (-1: forever). Nothing runs before
// Start(). Consecutive actions with no wait between them run in the same frame.
class TimerSequence {
  public:
    TimerSequence& Wait(double seconds);                // the next step waits this long
    TimerSequence& Then(std::function<void()> action);  // an action after the waits so far
    TimerSequence& Loops(int times);                    // how often the whole list runs; default 1
    TimerSequence& OnComplete(std::function<void()> done);
    Timer Start();

  private:
    friend class TimerKit;
    struct Step {
        double wait = 0;
        std::function<void()> action;
    };
    TimerSequence(TimerKit* kit, Owner owner) : kit_(kit), owner_(std::move(owner)) {}
    TimerKit* kit_;
    Owner owner_;
    std::vector<Step> steps_;
    double pendingWait_ = 0;
    int loops_ = 1;
    std::function<void()> onComplete_;
};

// The scheduler itself. The game uses the one behind timers::Kit(); tests and benchmarks may
// build their own with a clock of their choosing.
class TimerKit {
  public:
    explicit TimerKit(std::function<double()> clock);
    ~TimerKit();
    TimerKit(const TimerKit&) = delete;
    TimerKit& operator=(const TimerKit&) = delete;

    Timer Delay(Owner owner, double seconds, std::function<void()> action);
    Timer Repeat(Owner owner, double interval, int times, std::function<void()> action);  // -1: forever
    Timer RepeatForever(Owner owner, double interval, std::function<void()> action);
    TimerSequence Sequence(Owner owner);

    void Tick();                      // the frame's timer phase
    void Clear();                     // cancels everything (safe inside an action)
    std::size_t ActiveCount() const;  // timers still running
    void SetClock(std::function<double()> clock);

  private:
    friend class Timer;
    friend class TimerSequence;
    struct Node;
    Timer Add(Owner owner, std::vector<TimerSequence::Step> steps, int loops, std::function<void()> done);
    void Run(Node& node, double now);
    void Finish(Node& node, bool completed);
    bool IsActive(std::uint64_t id) const { return byId_.count(id) != 0; }
    void Cancel(std::uint64_t id);
    void SetOnComplete(std::uint64_t id, std::function<void()> done);

    std::function<double()> clock_;
    std::vector<std::unique_ptr<Node>> nodes_;  // creation order; finished nodes freed after a tick
    std::unordered_map<std::uint64_t, Node*> byId_;
    std::uint64_t nextId_ = 1;
    bool ticking_ = false;
};

namespace timers {
TimerKit& Kit();  // the game's scheduler, ticked by the frame
inline Timer Delay(Owner owner, double seconds, std::function<void()> action) {
    return Kit().Delay(std::move(owner), seconds, std::move(action));
}
inline Timer Repeat(Owner owner, double interval, int times, std::function<void()> action) {
    return Kit().Repeat(std::move(owner), interval, times, std::move(action));
}
inline Timer RepeatForever(Owner owner, double interval, std::function<void()> action) {
    return Kit().RepeatForever(std::move(owner), interval, std::move(action));
}
inline TimerSequence Sequence(Owner owner) {
    return Kit().Sequence(std::move(owner));
}
}  // namespace timers

}  // namespace engine
