// The tween kit: a float property moved from its value at the start to an end value over a
// duration along an ease curve (out-quad unless told otherwise), and sequences that chain, overlap
// and interleave tweens, pauses and callbacks. A tween is bound to its target and dies with it,
// without completing. The frame runs Tick() once in its tween phase; callbacks run there.
//
//   Tween t = tweens::To(target, [&] { return scale; }, [&](float v) { scale = v; }, 1.0f, 0.25);
//   t.SetEase(Ease::Linear).OnComplete([] { ... });
//   Sequence s = tweens::Sequence(target);
//   s.Append(moveX).Join(moveY).AppendInterval(0.5).AppendCallback(done);
//   t.Kill();          // stops where it is; Kill(true) jumps to the end and completes
//
// The start value is read when the tween starts to play, so a value set just after creating the
// tween is where it starts from. A tween of zero (or negative) duration sets its end value at once
// and completes in the next tween phase.
//
// Index:
//   Ease, ApplyEase               the ease curves
//   Tween                         a handle on a tween: ease, delay, OnComplete, Kill
//   Sequence                      tweens, pauses and callbacks chained and joined
//   TweenKit                      runs tweens: Tick (the frame's tween phase), Clear
//   tweens::To, tweens::Sequence  the game's kit: a tween of a property or a float, a sequence
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/time/schedule.hpp"

namespace engine {

enum class Ease {
    Linear,
    InQuad,
    OutQuad,  // the default
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    InBack,
    OutBack,
    OutBounce,
};
double ApplyEase(Ease ease, double t);  // t in 0..1 -> progress; 0 -> 0 and 1 -> 1 for every ease

class TweenKit;

// A weak handle on a tween or a sequence. Finished and killed tweens read as inactive.
class Tween {
  public:
    Tween() = default;
    bool IsActive() const;
    explicit operator bool() const { return IsActive(); }
    Tween& OnComplete(std::function<void()> done);  // after the end value is set, once
    Tween& SetEase(Ease ease);                      // property tweens only
    Tween& SetDelay(double seconds);                // before a standalone tween starts playing
    void Kill(bool complete = false);               // complete: jump to the end and run OnComplete

  protected:
    friend class TweenKit;
    Tween(TweenKit* kit, std::uint64_t id) : kit_(kit), id_(id) {}
    TweenKit* kit_ = nullptr;
    std::uint64_t id_ = 0;
};

// A timeline of tweens, pauses and callbacks. Build it right after creating it: it starts to play
// in the next tween phase. A tween placed in a sequence is played by the sequence only.
class Sequence : public Tween {
  public:
    Sequence() = default;
    Sequence& Append(Tween t);                 // after everything so far
    Sequence& Join(Tween t);                   // together with the last appended one
    Sequence& Insert(double at, Tween t);      // at a fixed time on the timeline
    Sequence& AppendInterval(double seconds);  // a pause
    Sequence& AppendCallback(std::function<void()> f);
    Sequence& InsertCallback(double at, std::function<void()> f);
    double Duration() const;

  private:
    friend class TweenKit;
    Sequence(TweenKit* kit, std::uint64_t id) : Tween(kit, id) {}
};

class TweenKit {
  public:
    explicit TweenKit(std::function<double()> clock);
    ~TweenKit();
    TweenKit(const TweenKit&) = delete;
    TweenKit& operator=(const TweenKit&) = delete;

    Tween To(Owner target, std::function<float()> get, std::function<void(float)> set, float end,
             double duration);
    Tween To(Owner target, float* value, float end, double duration);  // value lives with target
    Sequence MakeSequence(Owner target);

    void Tick();                      // the frame's tween phase
    void Clear();                     // kills everything without completing (safe in a callback)
    std::size_t ActiveCount() const;  // running tweens and sequences, nested ones not counted
    void SetClock(std::function<double()> clock);

  private:
    friend class Tween;
    friend class Sequence;
    struct Node;
    Node* Find(std::uint64_t id) const;
    Tween Add(std::unique_ptr<Node> node);
    bool Evaluate(Node& node, double local);  // true once the node has reached its end
    void Complete(Node& node);
    void KillNode(Node& node, bool complete);
    void Forget(Node& node);
    void Place(std::uint64_t seqId, double at, Tween t, bool join);

    std::function<double()> clock_;
    std::vector<std::unique_ptr<Node>> roots_;  // standalone tweens and sequences, creation order
    std::unordered_map<std::uint64_t, Node*> byId_;
    std::uint64_t nextId_ = 1;
    int busy_ = 0;  // inside a tick or a completing kill: removals are deferred
};

namespace tweens {
TweenKit& Kit();  // the game's tweens, ticked by the frame
inline Tween To(Owner target, std::function<float()> get, std::function<void(float)> set, float end,
                double duration) {
    return Kit().To(std::move(target), std::move(get), std::move(set), end, duration);
}
inline Tween To(Owner target, float* value, float end, double duration) {
    return Kit().To(std::move(target), value, end, duration);
}
inline engine::Sequence Sequence(Owner target = {}) {
    return Kit().MakeSequence(std::move(target));
}
}  // namespace tweens

}  // namespace engine
