// The main-thread queue. A drain runs the callbacks that were due when it started; whatever they post
// waits for the next drain, so a callback that re-posts itself cannot stall a frame.
#include "engine/platform/main_queue.hpp"

#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "engine/platform/log.hpp"

namespace engine {
namespace {

struct Entry {
    std::function<void()> fn;
    unsigned long long dueDrain;  // the first drain (by number) allowed to run it
};

struct QueueState {
    std::mutex mutex;
    std::deque<Entry> entries;
    unsigned long long drainsStarted = 0;
    std::thread::id drainingThread;
    bool draining = false;
};

QueueState& State() {
    static QueueState* state = new QueueState();  // never destroyed: workers may post during shutdown
    return *state;
}

}  // namespace

void PostToMain(std::function<void()> fn) {
    if (!fn) return;
    QueueState& s = State();
    std::lock_guard lock(s.mutex);
    s.entries.push_back({std::move(fn), s.drainsStarted + 1});
}

// Posted outside a drain, the drain of this very frame is still to come, so the callback waits for
// the one after it; posted inside a drain, the next drain already belongs to a later frame.
void PostToMainNextFrame(std::function<void()> fn) {
    if (!fn) return;
    QueueState& s = State();
    std::lock_guard lock(s.mutex);
    bool insideDrain = s.draining && s.drainingThread == std::this_thread::get_id();
    s.entries.push_back({std::move(fn), s.drainsStarted + (insideDrain ? 1 : 2)});
}

size_t DrainMainQueue() {
    QueueState& s = State();
    std::deque<Entry> due;
    unsigned long long number;
    {
        std::lock_guard lock(s.mutex);
        number = ++s.drainsStarted;
        if (s.entries.empty()) return 0;  // most frames: nothing posted, nothing to sort
        s.draining = true;
        s.drainingThread = std::this_thread::get_id();
        std::deque<Entry> later;
        for (Entry& e : s.entries) (e.dueDrain <= number ? due : later).push_back(std::move(e));
        s.entries.swap(later);
    }
    for (Entry& e : due) {
        try {
            e.fn();
        } catch (const std::exception& ex) {
            Log(std::string("main queue: callback failed: ") + ex.what());
        } catch (...) {
            Log("main queue: callback failed with an unknown error");
        }
    }
    std::lock_guard lock(s.mutex);
    s.draining = false;
    return due.size();
}

size_t PendingOnMain() {
    QueueState& s = State();
    std::lock_guard lock(s.mutex);
    return s.entries.size();
}

}  // namespace engine
