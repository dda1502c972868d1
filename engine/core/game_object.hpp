// The scene tree: named objects with an active flag, an ordered list of children they own and the
// components attached to them. The roots belong to the world (the loaded scene plus the objects
// kept across scene changes). Index:
//   GameObject            creation, name, active state, parent and children, components, Find
//   world                 Roots, Destroy (deferred to the frame's destroy phase), DontDestroyOnLoad
//   owners                bindings of timers, tweens and routines to an object's life
//   application events   pause and quit notifications to every active behaviour
//
// Paths are object names joined by '/'. A segment "**" stands for any number of levels (none
// included) and only enters active objects; the first match in depth-first order wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/core/component.hpp"
#include "engine/core/handle.hpp"
#include "engine/time/schedule.hpp"

namespace engine {

class GameObject final : public Object {
  public:
    // A new active object under parent (nullptr: a root of the world), with its transform.
    static GameObject* Create(std::string name, GameObject* parent = nullptr);
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    // Loaders build a tree away from the world and attach it in one step: no hook runs before
    // Attach, which then wakes the whole tree (all Awakes and OnEnables, then Starts next phase).
    static std::unique_ptr<GameObject> CreateDetached(std::string name);
    static GameObject* Attach(std::unique_ptr<GameObject> tree, GameObject* parent, int index = -1);
    static void AttachAll(std::vector<std::unique_ptr<GameObject>> trees, GameObject* parent, int index = -1);
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void SetName(std::string name);
    std::string path() const;  // names from the root down, joined by '/'

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const {
        return activeInHierarchy_;
    }                             // itself and every ancestor active, in the world
    void SetActive(bool active);  // runs OnEnable/OnDisable down the subtree
    bool IsDestroying() const { return destroyPending_ || dying_; }  // Destroy was asked for

    GameObject* parent() const { return parent_; }
    // Moves it under parent (nullptr: to the roots) at index (-1: last). Refused (false) when
    // parent is itself or one of its descendants, or when either side is being destroyed.
    bool SetParent(GameObject* parent, int index = -1);
    std::size_t childCount() const { return children_.size(); }
    GameObject* GetChild(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    std::vector<GameObject*> children() const;  // a copy: safe to keep while the tree changes
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);  // clamped; among the roots for a root
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    bool IsChildOf(const GameObject& ancestor) const;  // true for itself too

    // Relative lookup below this object; inactive objects are found too (except under "**").
    GameObject* Find(std::string_view path) const;
    // From the roots. A path with '/' starts at a root; a bare name searches the whole world.
    // Only objects active in the hierarchy are found.
    static GameObject* FindInWorld(std::string_view path);
    static GameObject* FindIncludingInactive(std::string_view path);  // the same, inactive allowed

    Component* transform() const { return transform_; }  // made by the transform factory, or null
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;  // itself first, depth-first
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T, class... Args>
    T* AddComponent(Args&&... args);
    Component* AddComponent(std::unique_ptr<Component> component);  // Awake/OnEnable at once if active
    std::vector<Component*> components() const;

    Handle<GameObject> handle() { return Handle<GameObject>(this); }

  private:
    friend struct Lifecycle;
    explicit GameObject(std::string name) : name_(std::move(name)) {}
    std::string name_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool inWorld_ = false;  // attached (directly or through its ancestors) to the world's roots
    bool destroyPending_ = false;
    bool dying_ = false;
    bool keepOnLoad_ = false;
    GameObject* parent_ = nullptr;
    Component* transform_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    // GetComponent answers by type, hits and misses alike, until the component list changes: the
    // layout and drawing walks ask every object for the same few types every frame, and a failed
    // dynamic_cast is far dearer than a scan of a few pointers.
    mutable std::vector<std::pair<const std::type_info*, void*>> lookup_;
};

// ---- world --------------------------------------------------------------------------------
inline GameObject* Find(std::string_view path) {
    return GameObject::FindInWorld(path);
}
std::vector<GameObject*> Roots();            // in order
void Destroy(GameObject* object);            // at the end of the frame (or at the next destroy phase)
void Destroy(Component* component);          // a transform is never destroyed on its own
void DontDestroyOnLoad(GameObject* object);  // moves it to the roots and keeps it across scene loads
bool IsKeptOnLoad(const GameObject& object);
// Every object gets its transform from this factory (the UI registers its rectangle transform);
// without one, objects have none. Scene files hand an object's "rect" entry to it.
using TransformFactory = std::function<Component*(GameObject&)>;
TransformFactory SetTransformFactory(TransformFactory factory);  // returns the previous one
// Frees every object now, hooks included, and forgets pending Starts and Destroys. For tests and
// shutdown; never from inside a hook.
void ClearWorld();
std::size_t ObjectCount();  // objects alive in the world
// Changes whenever a lookup by path could answer differently (a list of children or the roots,
// a name, an object's own active flag): what a lookup found may be kept while it is unchanged.
std::uint64_t TreeVersion();

// A copy of original and its subtree under parent (nullptr: a root): names, active flags and
// components in order. A component whose type registered a cloner (RegisterComponentCloner<T>,
// for copyable types) is copy-constructed; any other registered type is made fresh and loaded
// again with the properties it was loaded with; an unregistered type is left out (logged). Then
// every copy gets OnCloned to point its references into the copy. Hooks run as for a new tree.
GameObject* Instantiate(const GameObject* original, GameObject* parent = nullptr);
std::unique_ptr<GameObject> Clone(const GameObject& original);  // detached, no hook run
using ComponentCloner = Component* (*)(const Component& original, GameObject& into);
void RegisterComponentCloner(std::type_index type, ComponentCloner cloner);
template <class T>
void RegisterComponentCloner() {
    RegisterComponentCloner(typeid(T), [](const Component& c, GameObject& o) -> Component* {
        return o.AddComponent<T>(static_cast<const T&>(c));
    });
}
// How a registered type is made fresh for a clone (set by RegisterComponentType).
using ComponentMaker = std::function<Component*(GameObject&)>;
void RegisterComponentMaker(std::type_index type, ComponentMaker maker);

// ---- owners -------------------------------------------------------------------------------
Owner OwnerWhileActive(GameObject& object);   // ends once it is destroyed or inactive in the hierarchy
Owner OwnerWhileAlive(const Object& object);  // ends once it is freed

// ---- application events -------------------------------------------------------------------
void NotifyApplicationPause(bool paused);
void NotifyApplicationQuit();

// ---- phases run by the frame --------------------------------------------------------------
void RunPendingStarts();
void RunUpdates();
void RunPendingDestroys();  // also applies a requested scene change

// ---- template members ---------------------------------------------------------------------
template <class T>
T* GameObject::GetComponent() const {
    const std::type_info* key = &typeid(T);
    for (const auto& [type, found] : lookup_)
        if (type == key) return static_cast<T*>(found);
    T* found = nullptr;
    for (const auto& c : components_)
        if ((found = dynamic_cast<T*>(c.get()))) break;
    lookup_.emplace_back(key, found);
    return found;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (const auto& child : children_)
        if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy_) return out;
    for (auto* t : GetComponents<T>()) out.push_back(t);
    for (const auto& child : children_)
        for (auto* t : child->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
}

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    AddComponent(std::move(component));
    return raw;
}

}  // namespace engine
