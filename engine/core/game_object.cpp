// The scene tree and the behaviour lifecycle. Nothing is freed outside the destroy phase (and
// ClearWorld), so hooks may change the tree while it is walked: every walk takes a copy of the
// children it visits and checks that each is still where it was before entering it.
#include "engine/core/game_object.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/platform/log.hpp"

namespace engine {

namespace {

// The module's whole state, reached through W(). The start and destroy queues hold handles because
// their targets may be freed while they wait; updaters can hold raw pointers because ~Behaviour
// empties its own slot.
struct World {
    std::vector<std::unique_ptr<GameObject>> roots;
    std::vector<Handle<Behaviour>> starts;  // waiting for the start phase
    std::vector<Behaviour*> updaters;       // started behaviours, in start order; holes are null
    // Null entries in updaters, counted by Unlist and ~Behaviour; CompactUpdaters reads the count
    // to decide whether closing the gaps is worth it.
    std::size_t holes = 0;
    // Behaviour types seen running the empty base Update: none of theirs is ever called again
    // (what Update runs depends on the type alone), nor even kept in the list while inactive.
    std::unordered_set<std::type_index> idleTypes;
    std::vector<Handle<GameObject>> destroyObjects;
    std::vector<Handle<Component>> destroyComponents;
    std::function<Component*(GameObject&)> transformFactory;
    std::unordered_map<std::type_index, ComponentCloner> cloners;
    std::unordered_map<std::type_index, ComponentMaker> makers;
    // Counts the changes of what a lookup from the roots sees: the lists of children (and roots),
    // names, and the objects' own active flags. A remembered answer is good while it is unchanged.
    std::uint64_t shape = 0;
    struct Found {
        std::string path;
        bool activeOnly = false;
        std::uint64_t shape = 0;
        GameObject* hit = nullptr;  // nullptr: nothing there; never freed while shape is unchanged
    };
    std::vector<Found> found;  // the last few lookups from the roots
    std::size_t nextFound = 0;
};

// Never destroyed: objects still alive at exit must not outlive the lists they unregister from.
World& W() {
    static World* w = new World();
    return *w;
}

// Equals the initial updateSlot_ of a Behaviour: it is not in the update list.
constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

// A hook that throws is reported in the log with its object and hook; the engine carries on as
// if it had returned (the way the game expects a failing script to behave).
template <class F>
void Guarded(Behaviour& b, const char* hook, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log(b.gameObject().path() + " " + hook + " 出错：" + e.what());
    } catch (...) {
        Log(b.gameObject().path() + " " + hook + " 出错");
    }
}

}  // namespace

void Component::Load(const nlohmann::ordered_json&) {}

void Component::LoadAndKeep(std::shared_ptr<const nlohmann::ordered_json> props) {
    if (!props) return;
    // Kept before Load runs, so properties whose Load throws are still remembered and replayed on
    // a clone.
    loadedProps_.push_back(props);
    Load(*props);
}

void Behaviour::Load(const nlohmann::ordered_json& props) {
    auto it = props.find("enabled");
    // On a component without an owner this only stores the flag; on an active object it runs
    // OnEnable or OnDisable at once. A value that is not a boolean makes get throw.
    if (it != props.end()) SetEnabled(it->get<bool>());
}

// The hooks and the tree walks that call them.
struct Lifecycle {
    // Brings a behaviour as far into life as its object and enabled flag allow. Each flag is set
    // before its hook is called, so a hook that toggles the object or the behaviour and lands here
    // again cannot run the same hook twice.
    static void Wake(Behaviour& b) {
        GameObject& o = b.gameObject();
        if (!o.activeInHierarchy_) return;
        if (!b.awoken_) {
            b.awoken_ = true;
            Guarded(b, "Awake", [&] { b.Awake(); });
            // Awake may have deactivated the object. It may also have disabled the behaviour,
            // which is why enabled_ is read only after it: such a behaviour gets neither OnEnable
            // nor a place in the start queue.
            if (!o.activeInHierarchy_) return;
        }
        if (b.enabled_ && !b.enableSent_) {
            b.enableSent_ = true;
            Guarded(b, "OnEnable", [&] { b.OnEnable(); });
            // Switching off and on again before the start phase must not queue a second Start.
            if (!b.started_ && !b.startQueued_) {
                b.startQueued_ = true;
                W().starts.emplace_back(&b);
            }
        }
    }

    static void Sleep(Behaviour& b) {
        // Pairs each OnDisable with an earlier OnEnable: a behaviour that was never enabled, or
        // was already put to sleep, hears nothing.
        if (!b.enableSent_) return;
        b.enableSent_ = false;
        Guarded(b, "OnDisable", [&] { b.OnDisable(); });
    }

    // Brings the cached active state of o and its subtree in line with parentActive.
    static void Refresh(GameObject& o, bool parentActive) {
        bool now = parentActive && o.activeSelf_ && o.inWorld_ && !o.dying_;
        // Stops at the first object whose state does not change, relying on its subtree already
        // agreeing with it. Activating a child of an inactive parent therefore ends here without a
        // hook.
        if (now == o.activeInHierarchy_) return;
        o.activeInHierarchy_ = now;
        // Walked by index with the size read anew, since a hook may add components and move the
        // vector's storage. One that AddComponent already woke meets Wake again here, where its
        // flags make the call do nothing.
        for (std::size_t i = 0; i < o.components_.size(); ++i) {
            if (o.activeInHierarchy_ != now) break;  // a hook flipped it back: that call did the rest
            if (auto* b = dynamic_cast<Behaviour*>(o.components_[i].get())) {
                if (now)
                    Wake(*b);
                else
                    Sleep(*b);
            }
        }
        // Passes on the current state rather than now, because a component hook may have flipped
        // it. Children that a hook moved elsewhere were refreshed by that move and are skipped.
        for (GameObject* child : o.children()) {
            if (child->parent_ != &o) continue;
            Refresh(*child, o.activeInHierarchy_);
        }
    }

    static bool ParentActive(const GameObject& o) {
        // A root has no parent to ask, so inWorld_ stands in for one: the root of a detached tree
        // counts as having an inactive parent.
        return o.parent_ ? o.parent_->activeInHierarchy_ : o.inWorld_;
    }

    // Must follow each change to a list of children or roots, a name or an activeSelf_ flag.
    // Without it FindFromRoots could hand out a remembered pointer to an object that has moved or
    // been freed.
    static void Reshaped() { ++W().shape; }

    static void SetInWorld(GameObject& o, bool in) {
        // Sets the flag through the whole subtree but runs no hooks; callers follow it with
        // Refresh, which turns the new value into activation.
        o.inWorld_ = in;
        for (auto& c : o.children_) SetInWorld(*c, in);
    }

    static void MarkDying(GameObject& o) {
        // From here on Refresh computes inactive for the object, SetParent refuses it, and
        // AttachAll will not use it as a parent.
        o.dying_ = true;
        for (auto& c : o.children_) MarkDying(*c);
    }

    // OnDestroy for every awoken behaviour of the subtree not yet told; true when any was.
    static bool SendDestroy(GameObject& o) {
        bool any = false;
        for (std::size_t i = 0; i < o.components_.size(); ++i) {
            auto* b = dynamic_cast<Behaviour*>(o.components_[i].get());
            if (b && b->awoken_ && !b->destroyed_) {
                // Set before the hook, so each behaviour is told once however many passes
                // DestroyNow makes.
                b->destroyed_ = true;
                any = true;
                Guarded(*b, "OnDestroy", [&] { b->OnDestroy(); });
            }
        }
        // The recursive call stands left of the || so that it runs for each child; the other way
        // round, a true result would skip the remaining siblings.
        for (GameObject* child : o.children())
            if (child->parent_ == &o) any = SendDestroy(*child) || any;
        return any;
    }

    // Unlinks o and hands its ownership to the caller, leaving inWorld_ and the active state as
    // they were. Returns null for the root of a detached tree, which is in no list here.
    static std::unique_ptr<GameObject> Detach(GameObject& o) {
        auto& list = o.parent_ ? o.parent_->children_ : W().roots;
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &o; });
        if (it == list.end()) return nullptr;
        std::unique_ptr<GameObject> owned = std::move(*it);
        list.erase(it);
        o.parent_ = nullptr;
        Reshaped();
        return owned;
    }

    // Disables, tells and frees o with its subtree. Hooks that run meanwhile may add objects to
    // the dying subtree; they are told too before anything is freed.
    static void DestroyNow(GameObject& o) {
        // A pass that ran any OnDestroy is followed by another, since that hook may have added
        // something that must be marked and told as well. The loop ends after a pass with nobody
        // left to tell.
        do {
            MarkDying(o);
            Refresh(o, false);
        } while (SendDestroy(o));
        // Out of the tree and with the shape counter moved before the free, so destructors cannot
        // find the object by a lookup from the roots.
        std::unique_ptr<GameObject> owned = Detach(o);
        owned.reset();
    }

    static void DestroyNow(Component& c) {
        GameObject& o = c.gameObject();
        // The transform is freed only together with its object.
        if (&c == o.transform_) return;
        if (auto* b = dynamic_cast<Behaviour*>(&c)) {
            Sleep(*b);
            if (b->awoken_ && !b->destroyed_) {
                b->destroyed_ = true;
                Guarded(*b, "OnDestroy", [&] { b->OnDestroy(); });
            }
        }
        auto it = std::find_if(o.components_.begin(), o.components_.end(),
                               [&](const auto& p) { return p.get() == &c; });
        if (it != o.components_.end()) o.components_.erase(it);
        // Remembered lookups may still name the component that was just removed.
        o.lookup_.clear();
    }

    static void MarkPending(GameObject& o) { o.destroyPending_ = true; }
    static void KeepOnLoad(GameObject& o) { o.keepOnLoad_ = true; }
    static bool IsKept(const GameObject& o) { return o.keepOnLoad_; }

    static void StartOne(Behaviour* b) {
        if (!b || b->started_) return;
        // Cleared before the check below; otherwise a behaviour found inactive here would count as
        // queued, and Wake would never queue it again.
        b->startQueued_ = false;
        if (!b->isActiveAndEnabled()) return;  // queued again the next time it is enabled
        // Set before the hook: a Start that disables and re-enables its own behaviour must not
        // queue another Start.
        b->started_ = true;
        Guarded(*b, "Start", [&] { b->Start(); });
        World& w = W();
        if (w.idleTypes.count(std::type_index(typeid(*b)))) return;
        b->updateSlot_ = w.updaters.size();
        w.updaters.push_back(b);
    }

    static void UpdateAll() {
        World& w = W();
        const std::size_t n = w.updaters.size();  // behaviours started meanwhile update next frame
        bool learned = false;
        for (std::size_t i = 0; i < n; ++i) {
            Behaviour* b = w.updaters[i];
            if (!b || !b->isActiveAndEnabled()) continue;
            Guarded(*b, "Update", [&] { b->Update(); });
            // The empty base version: nothing to call again, its slot becomes a hole.
            if (b->baseUpdate_ && b->updateSlot_ == i && w.updaters[i] == b) {
                Unlist(i);
                // The insert comes first so that it happens each time; its second is true only for
                // a type not known before.
                learned = w.idleTypes.insert(std::type_index(typeid(*b))).second || learned;
            }
        }
        // The list holds no behaviour of a type learned earlier, so the sweep is needed only after
        // a new one.
        if (!learned) return;
        for (std::size_t i = 0; i < w.updaters.size(); ++i)  // the inactive ones of a type just learned
            if (Behaviour* b = w.updaters[i]; b && w.idleTypes.count(std::type_index(typeid(*b)))) Unlist(i);
    }

    // Leaves a null in place instead of erasing, so the other behaviours' updateSlot_ values and
    // the index of a running UpdateAll stay right.
    static void Unlist(std::size_t slot) {
        World& w = W();
        w.updaters[slot]->updateSlot_ = kNoSlot;
        w.updaters[slot] = nullptr;
        ++w.holes;
    }

    static void CompactUpdaters() {
        World& w = W();
        // Compacts once at least a quarter of the entries are holes. With 100 entries, 24 holes
        // give 96 < 100 and nothing moves; 25 give 100 and the list is packed.
        if (w.holes == 0 || w.holes * 4 < w.updaters.size()) return;
        std::size_t out = 0;
        for (Behaviour* b : w.updaters) {
            if (!b) continue;
            // Entries only move down, in their old order, so start order survives: A, null, B
            // becomes A, B, and B's slot goes from 2 to 1.
            b->updateSlot_ = out;
            w.updaters[out++] = b;
        }
        w.updaters.resize(out);
        w.holes = 0;
    }

    // Prefers a registered cloner, which is given the original itself. Failing that, a maker
    // builds a fresh component that gets the original's loaded properties again, so values changed
    // since loading do not carry over. With neither, the component is logged and left out of the
    // copy.
    static Component* CloneComponent(const Component& c, GameObject& into, const GameObject& from) {
        std::type_index type(typeid(c));
        if (auto it = W().cloners.find(type); it != W().cloners.end()) return it->second(c, into);
        auto it = W().makers.find(type);
        if (it == W().makers.end()) {
            Log("无法复制组件 " + std::string(type.name()) + "（" + from.path() + "）");
            return nullptr;
        }
        return Replay(c, it->second(into), from);
    }

    // Loads `fresh` with what `original` was loaded with.
    static Component* Replay(const Component& original, Component* fresh, const GameObject& from) {
        if (!fresh) return nullptr;
        for (const auto& props : original.loadedProps()) {
            try {
                // Replayed in the order first loaded, so later values win again. LoadAndKeep lets
                // the copy be cloned in turn; a failing set is logged and the next one is still
                // applied.
                fresh->LoadAndKeep(props);
            } catch (const std::exception& e) {
                Log("复制组件时属性有误（" + from.path() + "）：" + e.what());
            }
        }
        return fresh;
    }

    static std::unique_ptr<GameObject> CloneTree(const GameObject& from, CloneMap& map,
                                                 std::vector<Component*>& copies) {
        // Built directly rather than by CreateDetached, which would already add a transform. Of
        // the object's own state only the name and the active flag are carried over.
        std::unique_ptr<GameObject> to(new GameObject(from.name_));
        to->activeSelf_ = from.activeSelf_;
        map[&from] = to.get();
        if (from.transform_) {
            // The transform's type need not be registered by name: the factory makes it fresh.
            bool copyable = W().cloners.count(std::type_index(typeid(*from.transform_))) != 0;
            Component* t = copyable || !W().transformFactory
                               ? CloneComponent(*from.transform_, *to, from)
                               : Replay(*from.transform_, W().transformFactory(*to), from);
            if (t) {
                to->transform_ = t;
                map[from.transform_] = t;
                copies.push_back(t);
            }
        }
        for (const auto& c : from.components_) {
            // The transform is in components_ too and was copied above.
            if (c.get() == from.transform_) continue;
            Component* copy = CloneComponent(*c, *to, from);
            if (!copy) continue;
            map[c.get()] = copy;
            copies.push_back(copy);
        }
        for (const auto& child : from.children_) {
            auto copy = CloneTree(*child, map, copies);
            // Linked by hand rather than through AttachAll: the copy is still detached, so no
            // hooks are due and no lookup from the roots can see it.
            copy->parent_ = to.get();
            to->children_.push_back(std::move(copy));
        }
        return to;
    }

    static void CollectActive(GameObject& o, std::vector<Handle<Behaviour>>& out) {
        // Nothing below an inactive object is active, so the whole subtree can be skipped.
        if (!o.activeInHierarchy_) return;
        for (auto& c : o.components_)
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->isActiveAndEnabled())
                out.emplace_back(b);
        for (auto& child : o.children_) CollectActive(*child, out);
    }

    static void CountObjects(const GameObject& o, std::size_t& n) {
        ++n;
        for (auto& c : o.children_) CountObjects(*c, n);
    }

    // Depth-first match of segments [i..] among the children of `under` (the roots when null).
    static GameObject* Match(const GameObject* under, const std::vector<std::string_view>& segs,
                             std::size_t i, bool activeOnly) {
        // All segments are used up, so the object reached is the answer. An empty path therefore
        // gives the starting object itself.
        if (i == segs.size()) return const_cast<GameObject*>(under);
        const auto& list = under ? under->children_ : W().roots;
        if (segs[i] == "**") {
            if (GameObject* hit = Match(under, segs, i + 1, activeOnly)) return hit;
            for (const auto& c : list) {
                if (!c->activeSelf_) continue;
                if (GameObject* hit = Match(c.get(), segs, i, activeOnly)) return hit;
            }
            return nullptr;
        }
        // Names may repeat among siblings. If the first B has no C below it, the search for B/C
        // goes on with the next B.
        for (const auto& c : list) {
            if (c->name_ != segs[i] || (activeOnly && !c->activeSelf_)) continue;
            if (GameObject* hit = Match(c.get(), segs, i + 1, activeOnly)) return hit;
        }
        return nullptr;
    }

    // Depth first in sibling order, an object before its children. With activeOnly an inactive
    // object hides its whole subtree.
    static GameObject* FindByName(const std::vector<std::unique_ptr<GameObject>>& list, std::string_view name,
                                  bool activeOnly) {
        for (const auto& c : list) {
            if (activeOnly && !c->activeSelf_) continue;
            if (c->name_ == name) return c.get();
            if (GameObject* hit = FindByName(c->children_, name, activeOnly)) return hit;
        }
        return nullptr;
    }

    static GameObject* FindFromRoots(std::string_view path, bool activeOnly) {
        // The game asks for the same few paths many times a second while nothing moves.
        constexpr std::size_t kRemembered = 16;
        World& w = W();
        for (const World::Found& f : w.found)
            if (f.shape == w.shape && f.activeOnly == activeOnly && f.path == path) return f.hit;
        // A single name without a slash is searched at any depth, while anything with a slash
        // starts at the roots: "Panel" finds a nested Panel, "/Panel" only a root of that name. An
        // empty path finds nothing. Misses are remembered as well.
        auto segs = Split(path);
        GameObject* hit = nullptr;
        if (!segs.empty())
            hit = (segs.size() == 1 && path.find('/') == std::string_view::npos && segs[0] != "**")
                      ? FindByName(w.roots, segs[0], activeOnly)
                      : Match(nullptr, segs, 0, activeOnly);  // from a root: active objects only
        World::Found f{std::string(path), activeOnly, w.shape, hit};
        if (w.found.size() < kRemembered) {
            w.found.push_back(std::move(f));
        } else {
            // Once full, the oldest entry is overwritten, going round from 15 to 0. Outdated
            // entries need no removal, since the shape counter only grows and they no longer
            // match.
            w.found[w.nextFound] = std::move(f);
            w.nextFound = (w.nextFound + 1) % kRemembered;
        }
        return hit;
    }

    static std::vector<std::string_view> Split(std::string_view path) {
        // The segments are views into path, so its text must outlive them. Empty ones are dropped:
        // "/A//B/" gives A and B.
        std::vector<std::string_view> segs;
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t end = path.find('/', start);
            if (end == std::string_view::npos) end = path.size();
            if (end > start) segs.push_back(path.substr(start, end - start));
            start = end + 1;
        }
        return segs;
    }
};

// ---- GameObject ---------------------------------------------------------------------------

std::unique_ptr<GameObject> GameObject::CreateDetached(std::string name) {
    std::unique_ptr<GameObject> o(new GameObject(std::move(name)));
    if (W().transformFactory) o->transform_ = W().transformFactory(*o);
    return o;
}

GameObject* GameObject::Create(std::string name, GameObject* parent) {
    return Attach(CreateDetached(std::move(name)), parent);
}

GameObject* GameObject::Attach(std::unique_ptr<GameObject> tree, GameObject* parent, int index) {
    if (!tree) return nullptr;
    GameObject* o = tree.get();
    std::vector<std::unique_ptr<GameObject>> one;
    one.push_back(std::move(tree));
    AttachAll(std::move(one), parent, index);
    return o;
}

void GameObject::AttachAll(std::vector<std::unique_ptr<GameObject>> trees, GameObject* parent, int index) {
    // A tree placed under a dying parent would be freed with it, so it becomes a root instead.
    if (parent && parent->dying_) parent = nullptr;
    auto& list = parent ? parent->children_ : W().roots;
    // A negative index appends and a large one is clamped: among three children, -1 and 10 both
    // give 3. The at++ below keeps the trees in the order given.
    std::size_t at =
        index < 0 ? list.size() : std::min<std::size_t>(static_cast<std::size_t>(index), list.size());
    std::vector<GameObject*> added;
    for (auto& tree : trees) {
        if (!tree) continue;
        GameObject* o = tree.get();
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at++), std::move(tree));
        o->parent_ = parent;
        Lifecycle::Reshaped();
        Lifecycle::SetInWorld(*o, parent ? parent->inWorld_ : true);
        added.push_back(o);
    }
    // Everything is in place (and can be found) before the first hook runs.
    for (GameObject* o : added) Lifecycle::Refresh(*o, Lifecycle::ParentActive(*o));
}

GameObject::~GameObject() {
    // Children go first, then the components, each while the object is still whole.
    children_.clear();
    lookup_.clear();  // a component's destructor must not be handed a freed sibling
    components_.clear();
}

std::string GameObject::path() const {
    std::string out = name_;
    for (const GameObject* p = parent_; p; p = p->parent_) out = p->name_ + "/" + out;
    return out;
}

void GameObject::SetName(std::string name) {
    name_ = std::move(name);
    Lifecycle::Reshaped();
}

void GameObject::SetActive(bool active) {
    // Counted only on a real change, so setting the same state again and again does not throw away
    // remembered lookups.
    if (activeSelf_ != active) Lifecycle::Reshaped();
    activeSelf_ = active;
    // Under an inactive parent only the flag changes; the hooks run later, when the parent becomes
    // active.
    Lifecycle::Refresh(*this, Lifecycle::ParentActive(*this));
}

bool GameObject::SetParent(GameObject* parent, int index) {
    // All these checks come before Detach, so a move refused here leaves the tree as it was.
    const char* why = nullptr;
    if (dying_)
        why = "它正在被销毁；销毁后不要再移动它";
    else if (parent && parent->dying_)
        why = "新父对象正在被销毁；换一个还在的父对象";
    else if (parent && parent->IsChildOf(*this))
        why = parent == this ? "新父对象就是它自己；换一个别的对象"
                             : "新父对象在它自己的子树里（会成环）；换一个不在它子树里的对象";
    if (why) {
        Log("SetParent 被拒绝：" + path() + " 不能放到 " + (parent ? parent->path() : std::string("根")) +
            " 下：" + why);
        return false;
    }
    bool wasInWorld = inWorld_;
    std::unique_ptr<GameObject> owned = Lifecycle::Detach(*this);
    if (!owned) {  // detached trees are moved by Attach only
        Log("SetParent 被拒绝：" + path() + " 不在任何树里（已分离）；用 Attach 把分离的树接回来");
        return false;
    }
    // The keep mark belongs to roots and does not survive a move to the root level;
    // DontDestroyOnLoad therefore sets it after calling SetParent.
    if (!parent) keepOnLoad_ = false;
    auto& list = parent ? parent->children_ : W().roots;
    // Worked out after the object has left its old list, so the index counts only the others. With
    // A, B, C under one parent, moving A to index 2 gives B, C, A.
    std::size_t at =
        index < 0 ? list.size() : std::min<std::size_t>(static_cast<std::size_t>(index), list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(owned));
    parent_ = parent;
    Lifecycle::Reshaped();
    if (!parent) {
        Lifecycle::SetInWorld(*this, wasInWorld);
    } else if (parent->inWorld_ != inWorld_) {
        Lifecycle::SetInWorld(*this, parent->inWorld_);
    }
    // Hooks run only if the effective state changes; a move between two active parents calls none.
    Lifecycle::Refresh(*this, Lifecycle::ParentActive(*this));
    return true;
}

std::vector<GameObject*> GameObject::children() const {
    std::vector<GameObject*> out;
    out.reserve(children_.size());
    for (const auto& c : children_) out.push_back(c.get());
    return out;
}

int GameObject::GetSiblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : W().roots;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    // Also the answer for the root of a detached tree, which is in no list.
    return 0;
}

void GameObject::SetSiblingIndex(int index) {
    auto& list = parent_ ? parent_->children_ : W().roots;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == this; });
    if (it == list.end()) return;
    std::unique_ptr<GameObject> owned = std::move(*it);
    list.erase(it);
    // A negative index means the front here, while SetParent and AttachAll take it as the end. The
    // index again counts the siblings without this object.
    std::size_t at = index < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(index), list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(owned));
    Lifecycle::Reshaped();
}

bool GameObject::IsChildOf(const GameObject& ancestor) const {
    // Starts at the object itself, so an object counts as its own child; SetParent relies on this
    // to refuse an object as its own parent.
    for (const GameObject* p = this; p; p = p->parent_)
        if (p == &ancestor) return true;
    return false;
}

GameObject* GameObject::Find(std::string_view path) const {
    return Lifecycle::Match(this, Lifecycle::Split(path), 0, false);
}

GameObject* GameObject::FindInWorld(std::string_view path) {
    return Lifecycle::FindFromRoots(path, true);
}

GameObject* GameObject::FindIncludingInactive(std::string_view path) {
    return Lifecycle::FindFromRoots(path, false);
}

Component* GameObject::AddComponent(std::unique_ptr<Component> component) {
    if (!component) return nullptr;
    Component* raw = component.get();
    // Must precede Wake, whose hooks reach the object through gameObject().
    raw->owner_ = this;
    components_.push_back(std::move(component));
    lookup_.clear();
    // On an active object Awake and OnEnable run before this returns, and Start waits for a start
    // phase. On an inactive one Refresh does the waking later.
    if (auto* b = dynamic_cast<Behaviour*>(raw); b && activeInHierarchy_) Lifecycle::Wake(*b);
    return raw;
}

std::vector<Component*> GameObject::components() const {
    std::vector<Component*> out;
    for (const auto& c : components_) out.push_back(c.get());
    return out;
}

// ---- Behaviour ----------------------------------------------------------------------------

void Behaviour::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Not attached yet: the flag is stored, and AddComponent or Refresh acts on it later.
    if (!owner_) return;
    if (on)
        Lifecycle::Wake(*this);
    else
        Lifecycle::Sleep(*this);
}

// Running this marks the behaviour as idle, and UpdateAll then drops its whole type from updating.
// An override that called it would silence every behaviour of its type.
void Behaviour::Update() {
    baseUpdate_ = true;
}

bool Behaviour::isActiveAndEnabled() const {
    return enabled_ && owner_ && owner_->activeInHierarchy();
}

Behaviour::~Behaviour() {
    World& w = W();
    // The slot is checked to hold this very behaviour, because the number can be out of date once
    // ClearWorld has emptied the list.
    if (updateSlot_ != kNoSlot && updateSlot_ < w.updaters.size() && w.updaters[updateSlot_] == this) {
        w.updaters[updateSlot_] = nullptr;
        ++w.holes;
    }
}

// ---- world --------------------------------------------------------------------------------

std::vector<GameObject*> Roots() {
    std::vector<GameObject*> out;
    for (const auto& r : W().roots) out.push_back(r.get());
    return out;
}

void Destroy(GameObject* object) {
    if (!object || object->IsDestroying()) return;
    // Only queued: the object stays in the tree, active if it was, until RunPendingDestroys.
    W().destroyObjects.emplace_back(object);
    Lifecycle::MarkPending(*object);
}

void Destroy(Component* component) {
    // The component must already be attached, as gameObject() dereferences its owner.
    if (!component || component == component->gameObject().transform()) return;
    W().destroyComponents.emplace_back(component);
}

void DontDestroyOnLoad(GameObject* object) {
    if (!object || object->IsDestroying()) return;
    // IsKeptOnLoad looks at the topmost object only, so the object has to become a root before it
    // is marked.
    if (object->parent()) object->SetParent(nullptr);
    Lifecycle::KeepOnLoad(*object);
}

bool IsKeptOnLoad(const GameObject& object) {
    const GameObject* root = &object;
    while (root->parent()) root = root->parent();
    return Lifecycle::IsKept(*root);
}

TransformFactory SetTransformFactory(TransformFactory factory) {
    // Returns the previous factory, so a caller can put it back.
    return std::exchange(W().transformFactory, std::move(factory));
}

void ClearWorld() {
    World& w = W();
    // Pending requests are pointless now, as the loop below destroys all roots. It also takes
    // roots that hooks create meanwhile, and the starts are cleared after it because those hooks
    // may queue some. Registered cloners, makers, the transform factory and the learned idle types
    // remain.
    w.destroyObjects.clear();
    w.destroyComponents.clear();
    while (!w.roots.empty()) Lifecycle::DestroyNow(*w.roots.back());
    w.starts.clear();
    w.updaters.clear();
    w.holes = 0;
    w.found.clear();
    w.nextFound = 0;
}

std::uint64_t TreeVersion() {
    return W().shape;
}

std::size_t ObjectCount() {
    std::size_t n = 0;
    for (const auto& r : W().roots) Lifecycle::CountObjects(*r, n);
    return n;
}

std::unique_ptr<GameObject> Clone(const GameObject& original) {
    CloneMap map;
    std::vector<Component*> copies;
    auto tree = Lifecycle::CloneTree(original, map, copies);
    // Runs after the whole tree is copied, so a component can remap a reference to any part of it,
    // including one copied after itself.
    for (Component* c : copies) c->OnCloned(map);
    return tree;
}

GameObject* Instantiate(const GameObject* original, GameObject* parent) {
    if (!original) return nullptr;
    // Attach runs the first hooks, so Awake already sees references pointing into the copy.
    return GameObject::Attach(Clone(*original), parent);
}

void RegisterComponentCloner(std::type_index type, ComponentCloner cloner) {
    W().cloners[type] = cloner;
}

void RegisterComponentMaker(std::type_index type, ComponentMaker maker) {
    W().makers[type] = std::move(maker);
}

Owner OwnerWhileActive(GameObject& object) {
    // Holds a handle instead of the reference, so the check may outlive the object and then
    // answers false.
    return Owner([h = object.handle()] {
        GameObject* o = h.get();
        return o && o->activeInHierarchy();
    });
}

Owner OwnerWhileAlive(const Object& object) {
    return Owner([token = object.aliveToken()] { return *token; });
}

void NotifyApplicationPause(bool paused) {
    // Collected first and called afterwards, since a hook may change the tree. Each entry is
    // checked again because an earlier hook may have disabled it.
    std::vector<Handle<Behaviour>> list;
    for (const auto& r : W().roots) Lifecycle::CollectActive(*r, list);
    for (auto& h : list)
        if (Behaviour* b = h.get(); b && b->isActiveAndEnabled())
            Guarded(*b, "OnApplicationPause", [&] { b->OnApplicationPause(paused); });
}

void NotifyApplicationQuit() {
    std::vector<Handle<Behaviour>> list;
    for (const auto& r : W().roots) Lifecycle::CollectActive(*r, list);
    for (auto& h : list)
        if (Behaviour* b = h.get(); b && b->isActiveAndEnabled())
            Guarded(*b, "OnApplicationQuit", [&] { b->OnApplicationQuit(); });
}

void RunPendingStarts() {
    World& w = W();
    std::vector<Handle<Behaviour>> batch;
    // Swapped out so that behaviours woken by a Start hook collect in a new list and start in the
    // next start phase. Handles of freed behaviours give null, which StartOne ignores.
    batch.swap(w.starts);
    for (auto& h : batch) Lifecycle::StartOne(h.get());
}

void RunUpdates() {
    Lifecycle::UpdateAll();
}

void RunPendingDestroys() {
    World& w = W();
    // Repeats until both queues stay empty, so a Destroy called from OnDisable or OnDestroy takes
    // effect in this same phase. If a parent and its child are both queued and the parent goes
    // first, the child's handle is null by its turn.
    while (!w.destroyObjects.empty() || !w.destroyComponents.empty()) {
        std::vector<Handle<Component>> comps;
        comps.swap(w.destroyComponents);
        for (auto& h : comps)
            if (Component* c = h.get()) Lifecycle::DestroyNow(*c);
        std::vector<Handle<GameObject>> objs;
        objs.swap(w.destroyObjects);
        for (auto& h : objs)
            if (GameObject* o = h.get()) Lifecycle::DestroyNow(*o);
    }
    // Done here because the frees have just left holes and no UpdateAll is walking the list, so
    // slots may move.
    Lifecycle::CompactUpdaters();
}

}  // namespace engine
