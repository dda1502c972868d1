// The timer kit's scheduling: steps of a node fire in order once their wait has passed, measured
// from the frame in which the previous step fired.
#include "engine/time/timers.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "engine/platform/log.hpp"

namespace engine {

namespace {
// Frame times are sums of frame steps; a wait of exactly sixty 1/60 s frames must count as done.
constexpr double kSlack = 1e-6;
}  // namespace

struct TimerKit::Node {
    std::uint64_t id = 0;
    Owner owner;
    std::vector<TimerSequence::Step> steps;
    int loops = 1;  // negative: forever
    int loopsDone = 0;
    std::size_t step = 0;
    double stepStart = 0;
    std::function<void()> onComplete;
    bool done = false;
};

bool Timer::IsActive() const {
    return kit_ && kit_->IsActive(id_);
}

void Timer::Cancel() {
    if (kit_) kit_->Cancel(id_);
}

Timer& Timer::OnComplete(std::function<void()> done) {
    if (kit_) kit_->SetOnComplete(id_, std::move(done));
    return *this;
}

TimerSequence& TimerSequence::Wait(double seconds) {
    pendingWait_ += std::max(0.0, seconds);
    return *this;
}

TimerSequence& TimerSequence::Then(std::function<void()> action) {
    steps_.push_back({pendingWait_, std::move(action)});
    pendingWait_ = 0;
    return *this;
}

TimerSequence& TimerSequence::Loops(int times) {
    loops_ = times;
    return *this;
}

TimerSequence& TimerSequence::OnComplete(std::function<void()> done) {
    onComplete_ = std::move(done);
    return *this;
}

Timer TimerSequence::Start() {
    auto steps = std::move(steps_);
    if (pendingWait_ > 0) steps.push_back({pendingWait_, nullptr});  // a trailing wait still counts
    return kit_->Add(std::move(owner_), std::move(steps), loops_, std::move(onComplete_));
}

TimerKit::TimerKit(std::function<double()> clock) : clock_(std::move(clock)) {}
TimerKit::~TimerKit() = default;

void TimerKit::SetClock(std::function<double()> clock) {
    clock_ = std::move(clock);
}

Timer TimerKit::Delay(Owner owner, double seconds, std::function<void()> action) {
    return Add(std::move(owner), {{std::max(0.0, seconds), std::move(action)}}, 1, nullptr);
}

Timer TimerKit::Repeat(Owner owner, double interval, int times, std::function<void()> action) {
    return Add(std::move(owner), {{std::max(0.0, interval), std::move(action)}}, times, nullptr);
}

Timer TimerKit::RepeatForever(Owner owner, double interval, std::function<void()> action) {
    return Repeat(std::move(owner), interval, -1, std::move(action));
}

TimerSequence TimerKit::Sequence(Owner owner) {
    return TimerSequence(this, std::move(owner));
}

Timer TimerKit::Add(Owner owner, std::vector<TimerSequence::Step> steps, int loops,
                    std::function<void()> done) {
    auto node = std::make_unique<Node>();
    node->id = nextId_++;
    node->owner = std::move(owner);
    node->steps = std::move(steps);
    node->loops = loops;
    node->stepStart = clock_ ? clock_() : 0.0;
    node->onComplete = std::move(done);
    byId_[node->id] = node.get();
    Timer handle(this, node->id);
    nodes_.push_back(std::move(node));
    return handle;
}

void TimerKit::Tick() {
    const double now = clock_ ? clock_() : 0.0;
    ticking_ = true;
    // Timers created by an action wait for the next tick: only those present now are visited.
    const std::size_t count = nodes_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Node& node = *nodes_[i];
        if (node.done) continue;
        if (!node.owner.Alive()) {
            Finish(node, false);
            continue;
        }
        // A failing action is that timer's fault alone: the others still run this frame, and the
        // failing one keeps its schedule (its step had already advanced).
        try {
            Run(node, now);
        } catch (const std::exception& e) {
            engine::Log(std::string("timer action failed: ") + e.what());
        } catch (...) {
            engine::Log("timer action failed");
        }
    }
    ticking_ = false;
    nodes_.erase(std::remove_if(nodes_.begin(), nodes_.end(), [](const auto& n) { return n->done; }),
                 nodes_.end());
}

void TimerKit::Run(Node& node, double now) {
    bool wrapped = false;
    while (!node.done) {
        if (node.loops == 0 || node.steps.empty()) {
            Finish(node, true);
            return;
        }
        // One pass through the steps at most per frame: no catch-up, and a zero wait cannot spin.
        if (wrapped && node.step == 0) return;
        const TimerSequence::Step& step = node.steps[node.step];
        if (now - node.stepStart + kSlack < step.wait) return;
        // The next wait counts from when this one was due, not from the frame that noticed it: a
        // 1 s repeat at 5 frames a second still fires once a second. A stall longer than a whole
        // wait starts afresh from now (no burst of catch-up runs).
        const double due = node.stepStart + step.wait;
        node.stepStart = now - due < step.wait ? due : now;
        ++node.step;
        if (node.step == node.steps.size()) {
            node.step = 0;
            ++node.loopsDone;
            wrapped = true;
        }
        if (step.action) step.action();  // may cancel this node, add others or clear the kit
        if (node.done) return;
        if (wrapped && node.loops > 0 && node.loopsDone >= node.loops) {
            Finish(node, true);
            return;
        }
        if (!node.owner.Alive()) {
            Finish(node, false);
            return;
        }
    }
}

void TimerKit::Finish(Node& node, bool completed) {
    if (node.done) return;
    node.done = true;
    byId_.erase(node.id);
    auto done = std::move(node.onComplete);
    node.onComplete = nullptr;
    if (completed && done) done();
}

void TimerKit::Cancel(std::uint64_t id) {
    auto it = byId_.find(id);
    if (it != byId_.end()) Finish(*it->second, false);
}

void TimerKit::SetOnComplete(std::uint64_t id, std::function<void()> done) {
    auto it = byId_.find(id);
    if (it != byId_.end()) it->second->onComplete = std::move(done);
}

void TimerKit::Clear() {
    for (auto& node : nodes_) {
        node->done = true;
        node->onComplete = nullptr;
    }
    byId_.clear();
    if (!ticking_) nodes_.clear();
}

std::size_t TimerKit::ActiveCount() const {
    return byId_.size();
}

namespace timers {
TimerKit& Kit() {
    static TimerKit kit(nullptr);
    return kit;
}
}  // namespace timers

}  // namespace engine
