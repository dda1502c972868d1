// The tween kit's playback: standalone tweens and sequences are positioned on their own timeline
// from the frame clock each tween phase; nested tweens are positioned by their sequence.
#include "engine/time/tween.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace engine {

namespace {
constexpr double kSlack = 1e-6;  // frame times are sums of steps; an end reached exactly must count
constexpr double kPi = 3.14159265358979323846;

// Four parabola pieces that meet at 1, the end value, at t = 1/2.75, 2/2.75 and 2.5/2.75. Each
// later piece first shifts its by-value t to its own low point; at t = 1 the last gives 0.015625 +
// 0.984375 = 1.
double OutBounce(double t) {
    const double n = 7.5625, d = 2.75;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) return t -= 1.5 / d, n * t * t + 0.75;
    if (t < 2.5 / d) return t -= 2.25 / d, n * t * t + 0.9375;
    return t -= 2.625 / d, n * t * t + 0.984375;
}
}  // namespace

double ApplyEase(Ease ease, double t) {
    // The ends are exact for every curve, so rounding in a formula cannot leave a tween slightly
    // off its start or end.
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    const double back = 1.70158;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return t * (2 - t);
        case Ease::InOutQuad:
            return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - (1 - t) * (1 - t) * (1 - t);
        case Ease::InOutCubic:
            return t < 0.5 ? 4 * t * t * t : 1 - 4 * (1 - t) * (1 - t) * (1 - t);
        case Ease::InSine:
            return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine:
            return std::sin(t * kPi / 2);
        case Ease::InOutSine:
            return (1 - std::cos(t * kPi)) / 2;
        // The back curves leave the 0..1 range on purpose: InBack at t = 0.5 gives about -0.088
        // and OutBack about 1.088, so a setter must accept values outside from..to.
        case Ease::InBack:
            return t * t * ((back + 1) * t - back);
        case Ease::OutBack: {
            const double u = t - 1;
            return 1 + u * u * ((back + 1) * u + back);
        }
        case Ease::OutBounce:
            return OutBounce(t);
    }
    return t;
}

// One record serves both kinds, told apart by `sequence`. It is owned by roots_ or, once nested,
// by its parent's Item; the move between them keeps its address, so the raw pointers in byId_ stay
// valid.
struct TweenKit::Node {
    struct Item {
        double at = 0;
        std::unique_ptr<Node> child;     // a tween or sequence, or
        std::function<void()> callback;  // a callback
        bool finished = false;
    };

    std::uint64_t id = 0;
    Owner target;
    bool sequence = false;
    // property tween
    std::function<float()> get;
    std::function<void(float)> set;
    float from = 0, to = 0;
    double duration = 0;
    Ease ease = Ease::OutQuad;
    bool started = false;
    // sequence
    std::vector<Item> items;  // kept sorted by `at`, insertion order among equals
    // Can reach past the last item, since AppendInterval only raises this number.
    double length = 0;
    // Where the last placed tween was put, before its own delay; Join starts from here.
    double lastStart = 0;
    // both
    double delay = 0;
    double startTime = 0;
    std::function<void()> onComplete;
    bool nested = false;
    bool locked = false;  // playing: a sequence no longer takes new items
    bool done = false;

    double Length() const { return sequence ? length : std::max(0.0, duration); }
};

bool Tween::IsActive() const {
    return kit_ && kit_->Find(id_) != nullptr;
}

Tween& Tween::OnComplete(std::function<void()> done) {
    if (auto* n = kit_ ? kit_->Find(id_) : nullptr) n->onComplete = std::move(done);
    return *this;
}

Tween& Tween::SetEase(Ease ease) {
    if (auto* n = kit_ ? kit_->Find(id_) : nullptr) n->ease = ease;
    return *this;
}

// Ignored once nested, because Place has already folded the delay into the item's time, and once
// playing, because the local time would jump.
Tween& Tween::SetDelay(double seconds) {
    auto* n = kit_ ? kit_->Find(id_) : nullptr;
    if (n && !n->nested && !n->locked) n->delay = std::max(0.0, seconds);
    return *this;
}

void Tween::Kill(bool complete) {
    auto* n = kit_ ? kit_->Find(id_) : nullptr;
    if (n && !n->nested) kit_->KillNode(*n, complete);  // a nested tween lives and dies with its sequence
}

// The -1 asks Place to work out the position itself; Insert clamps its time to 0 or more, so it
// never collides with that mark.
Sequence& Sequence::Append(Tween t) {
    if (kit_) kit_->Place(id_, -1, t, false);
    return *this;
}

Sequence& Sequence::Join(Tween t) {
    if (kit_) kit_->Place(id_, -1, t, true);
    return *this;
}

Sequence& Sequence::Insert(double at, Tween t) {
    if (kit_) kit_->Place(id_, std::max(0.0, at), t, false);
    return *this;
}

Sequence& Sequence::AppendInterval(double seconds) {
    auto* n = kit_ ? kit_->Find(id_) : nullptr;
    if (n && !n->locked) n->length += std::max(0.0, seconds);
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> f) {
    auto* n = kit_ ? kit_->Find(id_) : nullptr;
    return n ? InsertCallback(n->length, std::move(f)) : *this;
}

Sequence& Sequence::InsertCallback(double at, std::function<void()> f) {
    auto* n = kit_ ? kit_->Find(id_) : nullptr;
    if (!n || n->locked || !f) return *this;
    TweenKit::Node::Item item;
    item.at = std::max(0.0, at);
    item.callback = std::move(f);
    // The upper bound puts an item behind those with the same time, so equal times play in the
    // order they were added.
    auto pos = std::upper_bound(n->items.begin(), n->items.end(), item.at,
                                [](double a, const auto& it) { return a < it.at; });
    n->items.insert(pos, std::move(item));
    n->length = std::max(n->length, at);
    return *this;
}

double Sequence::Duration() const {
    auto* n = kit_ ? kit_->Find(id_) : nullptr;
    return n ? n->length : 0;
}

TweenKit::TweenKit(std::function<double()> clock) : clock_(std::move(clock)) {}
TweenKit::~TweenKit() = default;

void TweenKit::SetClock(std::function<double()> clock) {
    clock_ = std::move(clock);
}

// Null for a finished, killed or default handle: Forget removes the id, ids count up from 1, and
// an empty handle holds 0.
TweenKit::Node* TweenKit::Find(std::uint64_t id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

Tween TweenKit::Add(std::unique_ptr<Node> node) {
    node->id = nextId_++;
    node->startTime = clock_ ? clock_() : 0.0;
    byId_[node->id] = node.get();
    Tween handle(this, node->id);
    roots_.push_back(std::move(node));
    return handle;
}

Tween TweenKit::To(Owner target, std::function<float()> get, std::function<void(float)> set, float end,
                   double duration) {
    auto node = std::make_unique<Node>();
    node->target = std::move(target);
    node->get = std::move(get);
    node->set = std::move(set);
    node->to = end;
    node->duration = duration > 0 ? duration : 0;  // negative or NaN: zero
    // Applied at once rather than at the next tick; Evaluate sets it again there and completes the
    // tween.
    if (node->duration == 0 && node->set && node->target.Alive()) node->set(end);
    return Add(std::move(node));
}

// A null value still yields a tween that lasts its duration and completes, only without reading or
// writing anything.
Tween TweenKit::To(Owner target, float* value, float end, double duration) {
    if (!value) return To(std::move(target), nullptr, nullptr, end, duration);
    return To(
        std::move(target), [value] { return *value; }, [value](float v) { *value = v; }, end, duration);
}

// The sequence is a root from the start, so if it is still empty at the next tick it has length 0
// and completes there.
Sequence TweenKit::MakeSequence(Owner target) {
    auto node = std::make_unique<Node>();
    node->target = std::move(target);
    node->sequence = true;
    Tween t = Add(std::move(node));
    return Sequence(this, t.id_);
}

// Moves a standalone tween from roots_ into the sequence. A request that breaks a condition below
// is dropped silently and leaves the tween standalone.
void TweenKit::Place(std::uint64_t seqId, double at, Tween t, bool join) {
    Node* seq = Find(seqId);
    Node* child = t.kit_ == this ? Find(t.id_) : nullptr;
    if (!seq || !seq->sequence || seq->locked || !child || child == seq || child->nested || child->locked)
        return;
    auto owned = std::find_if(roots_.begin(), roots_.end(), [&](const auto& p) { return p.get() == child; });
    if (owned == roots_.end()) return;
    Node::Item item;
    item.child = std::move(*owned);  // the empty slot is dropped after the current tick
    // Append A (1 s), then B (0.5 s, delay 0.2): B gets at = 1, plays from 1.2, and the length
    // becomes 1.7. A Join after that starts at 1, not 1.2.
    if (at < 0) at = join ? seq->lastStart : seq->length;
    seq->lastStart = at;
    item.at = at + child->delay;
    child->nested = true;
    child->delay = 0;
    seq->length = std::max(seq->length, item.at + child->Length());
    auto pos = std::upper_bound(seq->items.begin(), seq->items.end(), item.at,
                                [](double a, const auto& it) { return a < it.at; });
    seq->items.insert(pos, std::move(item));
    // During a tick, erasing would shift the slots under Tick's index.
    if (busy_ == 0) roots_.erase(owned);
}

// Positions a node at `local` seconds on its own timeline; sequences recurse with the child's
// start subtracted. The caller must call Complete when this returns true.
bool TweenKit::Evaluate(Node& node, double local) {
    if (!node.sequence) {
        // Read on the first evaluation, thus after any delay, and only once.
        if (!node.started) {
            node.started = true;
            if (node.get) node.from = node.get();
        }
        const double p =
            node.duration > 0
                ? (local + kSlack >= node.duration ? 1.0 : std::clamp(local / node.duration, 0.0, 1.0))
                : 1.0;
        // A 0.25 s out-quad tween from 10 to 20 at local 0.1 has p = 0.4, eased 0.64, value 16.4.
        // At the end `to` is passed unchanged, free of rounding.
        if (node.set)
            node.set(p >= 1
                         ? node.to
                         : static_cast<float>(node.from + (node.to - node.from) * ApplyEase(node.ease, p)));
        return p >= 1;
    }
    // Callbacks below must not add items, as that would invalidate the `item` reference.
    node.locked = true;
    bool all = true;
    for (std::size_t i = 0; i < node.items.size(); ++i) {
        auto& item = node.items[i];
        if (item.finished) continue;
        if (local + kSlack < item.at) {
            all = false;
            break;  // sorted: nothing later has started either
        }
        if (item.callback) {
            // Marked before the call, so a completing kill from inside the callback does not run
            // it again.
            item.finished = true;
            auto f = item.callback;  // the callback may kill or clear, which frees nothing during a tick
            f();
        } else if (!item.child->target.Alive()) {
            // A child whose target is gone ends without its OnComplete, and the rest of the
            // sequence plays on.
            item.finished = true;
            Forget(*item.child);
        } else if (Evaluate(*item.child, local - item.at)) {
            item.finished = true;
            Complete(*item.child);
        } else {
            all = false;
        }
        // A callback may have ended this very node; returning false keeps the caller from
        // completing it.
        if (node.done) return false;
    }
    // The length check makes a trailing pause count: a 1 s tween plus a 0.5 s interval ends at
    // 1.5.
    return all && local + kSlack >= node.length;
}

// Ends a node and its unfinished children without callbacks. Memory is not released here, so it
// may be called while the node is being evaluated.
void TweenKit::Forget(Node& node) {
    node.done = true;
    node.onComplete = nullptr;
    byId_.erase(node.id);
    for (auto& item : node.items)
        if (item.child && !item.child->done) Forget(*item.child);
}

void TweenKit::Complete(Node& node) {
    if (node.done) return;
    // Taken out first because Forget clears it, and run last so that the handle already reads
    // inactive inside it.
    auto done = std::move(node.onComplete);
    Forget(node);
    if (done) done();
}

void TweenKit::KillNode(Node& node, bool complete) {
    if (node.done) return;
    if (complete && node.target.Alive()) {
        ++busy_;  // callbacks may clear the kit: nothing is freed until the jump is over
        // Infinity lies past every item and stays infinite when a child's start is subtracted, so
        // all remaining items run in order in one pass, without waiting for delays or pauses.
        Evaluate(node, std::numeric_limits<double>::infinity());
        Complete(node);
        --busy_;
    } else {
        Forget(node);
    }
}

void TweenKit::Tick() {
    const double now = clock_ ? clock_() : 0.0;
    ++busy_;
    const std::size_t count = roots_.size();  // tweens started by a callback wait for the next tick
    for (std::size_t i = 0; i < count; ++i) {
        // A raw pointer, since a callback that starts a tween may reallocate roots_. The slot is
        // null if the tween was moved into a sequence during this tick.
        Node* node = roots_[i].get();
        if (!node || node->done) continue;
        if (!node->target.Alive()) {
            Forget(*node);
            continue;
        }
        const double local = now - node->startTime - node->delay;
        // Still in its delay: not locked yet, so SetDelay keeps working.
        if (local + kSlack < 0) continue;
        node->locked = true;
        if (Evaluate(*node, local)) Complete(*node);
    }
    // Only the outermost level sweeps out emptied slots and finished nodes.
    if (--busy_ == 0)
        roots_.erase(
            std::remove_if(roots_.begin(), roots_.end(), [](const auto& n) { return !n || n->done; }),
            roots_.end());
}

void TweenKit::Clear() {
    for (auto& node : roots_)
        if (node) Forget(*node);
    byId_.clear();
    if (busy_ == 0) roots_.clear();
}

// Counts roots rather than byId_, which also holds nested nodes.
std::size_t TweenKit::ActiveCount() const {
    std::size_t n = 0;
    for (const auto& node : roots_)
        if (node && !node->done) ++n;
    return n;
}

namespace tweens {
// Starts without a clock, so time reads 0 and tweens with a duration do not advance until SetClock
// supplies one.
TweenKit& Kit() {
    static TweenKit kit(nullptr);
    return kit;
}
}  // namespace tweens

}  // namespace engine
