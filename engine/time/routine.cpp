// The routine kit: keeps each started routine's frame, decides when its wait is over and resumes
// the innermost routine it is waiting in.
#include "engine/time/routine.hpp"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/assets/assets.hpp"
#include "engine/platform/log.hpp"

namespace engine {

namespace {
// Ten steps of 0.1 add up to 0.9999999999999999, which without the slack would miss a wait until
// 1.0 by a whole frame.
constexpr double kSlack = 1e-6;  // frame times are sums of steps; a wait reached exactly must count

void ReportFault(const char* what) {
    engine::Log(std::string("routine ended by an exception: ") + what);
}
}  // namespace

namespace routine_detail {
// Entries are heap-allocated one by one, because promises keep raw pointers to them while the
// kit's vector grows.
struct Entry {
    std::uint64_t id = 0;
    RoutineKit* kit = nullptr;
    Routine top;
    coro::coroutine_handle<> leaf;  // the routine to resume: the top one or the one it awaits
    Wait wait;
    Owner owner;
    bool running = false;  // inside its resume: stopping must wait until it suspends again
    bool stop = false;
    bool done = false;
};

// Called by the waits as they suspend. `leaf` is the innermost routine, so the next step resumes
// it directly and not the outer ones awaiting it.
void SetWait(Routine::promise_type& p, coro::coroutine_handle<> leaf, Wait wait) {
    p.entry->leaf = leaf;
    p.entry->wait = std::move(wait);
}
// The entry comes from Start, or is copied from the awaiting routine. Without one the waits don't
// suspend, and KitFrame and KitTime must not be called.
bool HasKit(const Routine::promise_type& p) {
    return p.entry != nullptr;
}
std::uint64_t KitFrame(const Routine::promise_type& p) {
    return p.entry->kit->Frame();
}
double KitTime(const Routine::promise_type& p) {
    return p.entry->kit->Time();
}
}  // namespace routine_detail

coro::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    coro::coroutine_handle<promise_type> h) noexcept {
    auto parent = h.promise().parent;
    if (parent) return parent;  // the awaiting routine carries on in the same step
    // A top routine has no parent, so control goes back to Step. The frame stays suspended at its
    // end, where Done() can still read it.
    return coro::noop_coroutine();
}

// The exception stops here: an inner routine that throws counts as finished, and the routine
// awaiting it carries on.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        ReportFault(e.what());
    } catch (...) {
        ReportFault("unknown");
    }
}

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        Reset();
        h_ = std::exchange(other.h_, {});
    }
    return *this;
}

void Routine::Reset() {
    if (h_) h_.destroy();  // destroys awaited inner routines with it
    h_ = {};
}

// The request is sent when the result is awaited, not when this is called, so the closure owns its
// copies of the arguments.
Await<HttpResult> HttpGet(std::string url, HttpHeaders headers) {
    return Await<HttpResult>(
        [url = std::move(url), headers = std::move(headers)](std::function<void(HttpResult)> done) {
            HttpGetAsync(url, std::move(done), headers);
        });
}

Await<HttpResult> HttpPost(std::string url, std::string body, std::string content_type, HttpHeaders headers,
                           std::size_t max_answer_bytes) {
    return Await<HttpResult>([url = std::move(url), body = std::move(body), type = std::move(content_type),
                              headers = std::move(headers),
                              max_answer_bytes](std::function<void(HttpResult)> done) {
        HttpPostAsync(url, body, type, std::move(done), headers, max_answer_bytes);
    });
}

Await<std::optional<std::string>> LoadTextAsync(std::string path) {
    return Await<std::optional<std::string>>(
        [path = std::move(path)](std::function<void(std::optional<std::string>)> done) {
            assets::LoadTextAsync(path, std::move(done));
        });
}

bool RoutineHandle::IsRunning() const {
    return kit_ && kit_->IsRunning(id_);
}

void RoutineHandle::Stop() {
    if (kit_) kit_->Stop(id_);
}

RoutineKit::RoutineKit(ScheduleClock clock) : clock_(std::move(clock)) {}
RoutineKit::~RoutineKit() = default;

// Pending waits keep the frame numbers and times taken from the old clock and are compared with
// the new one.
void RoutineKit::SetClock(ScheduleClock clock) {
    clock_ = std::move(clock);
}

RoutineHandle RoutineKit::Start(Routine routine, Owner owner) {
    // A refused routine never runs; its frame is freed with the parameter, and the empty handle
    // reads as not running.
    if (routine.Done() || !owner.Alive()) return {};
    auto entry = std::make_unique<routine_detail::Entry>();
    entry->id = nextId_++;
    entry->kit = this;
    entry->owner = std::move(owner);
    // The handle must be copied before the move below empties `routine`, and the promise needs its
    // entry before the first step, or the first wait would not suspend.
    entry->leaf = routine.h_;
    routine.h_.promise().entry = entry.get();
    entry->top = std::move(routine);
    routine_detail::Entry& e = *entry;
    const std::uint64_t id = e.id;  // ids are never reused, so a finished one reads as stopped
    entries_.push_back(std::move(entry));
    // While busy_ is above zero no sweep runs, so a Stop or nested Start inside this step cannot
    // free `e` under it. The sweep below may free it, hence the copied id.
    ++busy_;
    Step(e);
    if (--busy_ == 0) Sweep();
    return RoutineHandle(this, id);
}

bool RoutineKit::Ready(const routine_detail::Entry& e) const {
    using routine_detail::Wait;
    switch (e.wait.kind) {
        case Wait::None:
            return true;
        case Wait::Frame:
            return Frame() > e.wait.frame;
        case Wait::Seconds:
            // A wait of 0 seconds begun in frame 7 is ready in frame 8, never again in frame 7.
            return Frame() > e.wait.frame && Time() + kSlack >= e.wait.until;
        case Wait::External:
            // The flag is shared with the Await, whose callback sets it; the routine itself
            // resumes in a later Tick, not inside the callback.
            return !e.wait.ready || *e.wait.ready;
    }
    return true;
}

void RoutineKit::Step(routine_detail::Entry& e) {
    e.running = true;
    // Cleared before resuming, since the routine records its next wait during resume(); clearing
    // afterwards would erase it.
    e.wait = {};
    e.leaf.resume();
    e.running = false;
    // One resume may finish several nested routines, so the top one decides whether the whole
    // chain is over.
    if (e.stop || e.top.Done()) {
        e.done = true;
        e.top.Reset();
    }
}

void RoutineKit::Tick() {
    ++busy_;
    const std::size_t count = entries_.size();  // routines started meanwhile already ran their first step
    // Indexed because a routine may start another during its step, and the growing vector would
    // invalidate iterators.
    for (std::size_t i = 0; i < count; ++i) {
        routine_detail::Entry& e = *entries_[i];
        if (e.done) continue;
        if (!e.owner.Alive()) {
            Stop(e.id);
            continue;
        }
        if (Ready(e)) Step(e);
    }
    if (--busy_ == 0) Sweep();
}

// A routine that stopped itself already reads as not running while its current step finishes.
bool RoutineKit::IsRunning(std::uint64_t id) const {
    for (const auto& e : entries_)
        if (e->id == id) return !e->done && !e->stop;
    return false;
}

void RoutineKit::Stop(std::uint64_t id) {
    for (auto& e : entries_) {
        if (e->id != id || e->done) continue;
        // Destroying a coroutine while it executes is undefined behaviour, so it is only flagged
        // here and Step frees it.
        if (e->running) {
            e->stop = true;  // it stopped itself: its frame goes once it suspends
        } else {
            e->done = true;
            e->top.Reset();
        }
    }
    if (busy_ == 0) Sweep();
}

void RoutineKit::Clear() {
    // Holds off the sweep in Stop, which would shift the entries under the index and skip some.
    ++busy_;
    for (std::size_t i = 0; i < entries_.size(); ++i) Stop(entries_[i]->id);
    if (--busy_ == 0) Sweep();
}

// Frees entries and moves the rest, so it must run only when busy_ is 0 and no loop or step is
// using them.
void RoutineKit::Sweep() {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->done; }),
                   entries_.end());
}

std::size_t RoutineKit::ActiveCount() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->done && !e->stop; }));
}

namespace routines {
RoutineKit& Kit() {
    static RoutineKit kit(ScheduleClock{});
    return kit;
}
}  // namespace routines

}  // namespace engine
