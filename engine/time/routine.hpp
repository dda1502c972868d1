// Routines: C++20 coroutines that wait across frames. A function returning engine::Routine may
// co_await NextFrame(), Seconds(s), another Routine (runs it to its end first) or an operation that
// calls back later (Await<T>; HttpGet and LoadTextAsync are built on it). A RoutineKit runs them:
// Start() runs a routine up to its first wait at once, and Tick() (the frame's routine phase, on the
// main thread) resumes every routine whose wait is over. A routine bound to an owner is dropped,
// its frame freed, once the owner is gone; so is a routine that is stopped or whose kit is cleared.
//
//   engine::Routine Fetch(std::string url) {
//       co_await engine::Seconds(2);
//       engine::HttpResult r = co_await engine::HttpGet(url);
//       ...
//   }
//   routines::Start(Fetch(url), owner);
//
// Index:
//   Routine                       the coroutine type: its promise, start, wait and ownership
//   NextFrame, Seconds            waits: the next frame, a time
//   Await<T>                      a wait on an operation that calls back later (one value)
//   HttpGet, LoadTextAsync        the operations built on Await
//   RoutineHandle                 stops a started routine, tells whether it still runs
//   RoutineKit                    runs routines: Start, Tick (the frame's routine phase), Clear
//   routines::Kit, routines::Start  the game's kit, resumed by the frame
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/http.hpp"
#include "engine/time/coroutine.hpp"
#include "engine/time/schedule.hpp"

namespace engine {

class RoutineKit;

namespace routine_detail {
// What the routine (or the innermost routine it is waiting on) waits for.
struct Wait {
    enum Kind { None, Frame, Seconds, External } kind = None;
    std::uint64_t frame = 0;            // resume in a later frame than this one
    double until = 0;                   // and not before this time
    std::shared_ptr<const bool> ready;  // an operation's result has arrived
};
struct Entry;  // one running routine inside a kit
}  // namespace routine_detail

// The coroutine type. Owns its frame until handed to a kit (or awaited by another routine).
class Routine {
  public:
    struct promise_type {
        routine_detail::Entry* entry = nullptr;  // set once the routine runs under a kit
        coro::coroutine_handle<> parent;         // the routine awaiting this one, if any
        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            coro::coroutine_handle<> await_suspend(coro::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();  // logged; the routine ends there
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& other) noexcept : h_(std::exchange(other.h_, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }
    bool Valid() const { return static_cast<bool>(h_); }
    bool Done() const { return !h_ || h_.done(); }

    // co_await on a routine runs it to its end, then carries on.
    bool await_ready() const noexcept { return Done(); }
    template <class P>
    coro::coroutine_handle<> await_suspend(coro::coroutine_handle<P> parent) noexcept {
        h_.promise().entry = parent.promise().entry;
        h_.promise().parent = parent;
        return h_;
    }
    void await_resume() const noexcept {}

  private:
    friend class RoutineKit;
    explicit Routine(Handle h) : h_(h) {}
    void Reset();
    Handle h_;
};

namespace routine_detail {
void SetWait(Routine::promise_type& p, coro::coroutine_handle<> leaf, Wait wait);
bool HasKit(const Routine::promise_type& p);
std::uint64_t KitFrame(const Routine::promise_type& p);
double KitTime(const Routine::promise_type& p);
}  // namespace routine_detail

// Waits until the next frame's routine phase.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h) const {
        if (!routine_detail::HasKit(h.promise())) return false;
        routine_detail::Wait w;
        w.kind = routine_detail::Wait::Frame;
        w.frame = routine_detail::KitFrame(h.promise());
        routine_detail::SetWait(h.promise(), h, w);
        return true;
    }
    void await_resume() const noexcept {}
};

// Waits this many seconds of frame time, and at least until the next frame.
struct Seconds {
    double seconds = 0;
    explicit Seconds(double s) : seconds(s > 0 ? s : 0) {}  // negative or NaN: the next frame
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h) const {
        if (!routine_detail::HasKit(h.promise())) return false;
        routine_detail::Wait w;
        w.kind = routine_detail::Wait::Seconds;
        w.frame = routine_detail::KitFrame(h.promise());
        w.until = routine_detail::KitTime(h.promise()) + seconds;
        routine_detail::SetWait(h.promise(), h, w);
        return true;
    }
    void await_resume() const noexcept {}
};

// Starts an operation that reports its result through a callback on the main thread, and waits
// for it. A callback that comes after the routine was dropped is harmless. A callback that runs
// during the start itself lets the routine carry on without waiting.
template <class T>
class Await {
  public:
    using Start = std::function<void(std::function<void(T)> done)>;
    explicit Await(Start start) : start_(std::move(start)) {}
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h) {
        std::weak_ptr<State> weak = state_;
        if (start_)
            start_([weak](T value) {
                auto s = weak.lock();
                if (!s || *s->ready) return;  // routine gone, or a second report: nothing to do
                s->value.emplace(std::move(value));
                *s->ready = true;
            });
        if (*state_->ready || !routine_detail::HasKit(h.promise())) return false;
        routine_detail::Wait w;
        w.kind = routine_detail::Wait::External;
        w.ready = state_->ready;
        routine_detail::SetWait(h.promise(), h, w);
        return true;
    }
    // The result; a default T when the operation never reported (only outside a kit).
    T await_resume() { return state_->value ? std::move(*state_->value) : T{}; }

  private:
    struct State {
        std::shared_ptr<bool> ready = std::make_shared<bool>(false);
        std::optional<T> value;
    };
    Start start_;
    std::shared_ptr<State> state_ = std::make_shared<State>();  // lives in the routine's frame
};

// Waits for a GET request; the result carries the body, or the HTTP status or network error.
Await<HttpResult> HttpGet(std::string url, HttpHeaders headers = {});
// Waits for a POST request (see HttpPostAsync).
Await<HttpResult> HttpPost(std::string url, std::string body, std::string content_type,
                           HttpHeaders headers = {}, std::size_t max_answer_bytes = 0);
// Waits for a text asset read in the background (resource path without extension); nothing when the
// file is missing.
Await<std::optional<std::string>> LoadTextAsync(std::string path);

// A weak handle on a running routine.
class RoutineHandle {
  public:
    RoutineHandle() = default;
    bool IsRunning() const;
    explicit operator bool() const { return IsRunning(); }
    void Stop();  // frees its frame (at once, or right after its current step if it stops itself)

  private:
    friend class RoutineKit;
    RoutineHandle(RoutineKit* kit, std::uint64_t id) : kit_(kit), id_(id) {}
    RoutineKit* kit_ = nullptr;
    std::uint64_t id_ = 0;
};

class RoutineKit {
  public:
    explicit RoutineKit(ScheduleClock clock);
    ~RoutineKit();
    RoutineKit(const RoutineKit&) = delete;
    RoutineKit& operator=(const RoutineKit&) = delete;

    RoutineHandle Start(Routine routine, Owner owner = {});  // runs it up to its first wait now
    void Tick();                                             // the frame's routine phase
    void Clear();                                            // stops every routine
    std::size_t ActiveCount() const;
    void SetClock(ScheduleClock clock);
    std::uint64_t Frame() const { return clock_.frame ? clock_.frame() : 0; }
    double Time() const { return clock_.time ? clock_.time() : 0.0; }

  private:
    friend class RoutineHandle;
    friend void routine_detail::SetWait(Routine::promise_type&, coro::coroutine_handle<>,
                                        routine_detail::Wait);
    bool Ready(const routine_detail::Entry& e) const;
    void Step(routine_detail::Entry& e);
    bool IsRunning(std::uint64_t id) const;
    void Stop(std::uint64_t id);
    void Sweep();

    ScheduleClock clock_;
    std::vector<std::unique_ptr<routine_detail::Entry>> entries_;
    std::uint64_t nextId_ = 1;
    int busy_ = 0;  // inside Start or Tick: finished entries are freed afterwards
};

namespace routines {
RoutineKit& Kit();  // the game's routines, resumed by the frame
inline RoutineHandle Start(Routine routine, Owner owner = {}) {
    return Kit().Start(std::move(routine), std::move(owner));
}
}  // namespace routines

}  // namespace engine
