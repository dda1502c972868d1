// The base of everything attached to a scene object: widgets, transforms and behaviours. A
// component belongs to exactly one object for its whole life and is freed with it.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/handle.hpp"

namespace engine {

class GameObject;

// Original -> copy, for every object and component of a cloned tree (see engine::Instantiate).
using CloneMap = std::unordered_map<const Object*, Object*>;

class Component : public Object {
  public:
    Component() = default;
    Component(const Component& other)
        : Object(other), loadedProps_(other.loadedProps_) {}  // owned by no object yet
    ~Component() override = default;

    GameObject& gameObject() const { return *owner_; }  // the object it is attached to
    Handle<Component> handle() { return Handle<Component>(this); }

    // Scene and prefab files hand a component its properties (the whole component entry, "type"
    // included). Unknown keys are ignored; a missing key keeps the current value. May throw a
    // std::exception naming the bad property: the loader reports it with the file and object path.
    virtual void Load(const nlohmann::ordered_json& props);
    // Load, remembering the properties: a clone of a component whose type cannot be copied is
    // made fresh and loaded with the same properties again.
    void LoadAndKeep(std::shared_ptr<const nlohmann::ordered_json> props);
    const std::vector<std::shared_ptr<const nlohmann::ordered_json>>& loadedProps() const {
        return loadedProps_;
    }

    // After a tree is cloned, each copied component may point its references into the copy.
    virtual void OnCloned(const CloneMap& map) { (void)map; }
    template <class T>
    static void Remap(Handle<T>& ref, const CloneMap& map) {
        T* target = ref.get();
        if (!target) return;
        auto it = map.find(target);
        if (it != map.end())
            if (auto* copy = dynamic_cast<T*>(it->second)) ref = Handle<T>(copy);
    }

  private:
    friend class GameObject;
    friend class Behaviour;
    GameObject* owner_ = nullptr;
    std::vector<std::shared_ptr<const nlohmann::ordered_json>> loadedProps_;
};

}  // namespace engine
