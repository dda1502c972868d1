// The base of everything attached to a scene object: widgets, transforms and behaviours. A
// component belongs to exactly one object for its whole life and is freed with it.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "engine/core/handle.hpp"

namespace engine {

class GameObject;

class Component : public Object {
  public:
    ~Component() override = default;

    GameObject& gameObject() const { return *owner_; }  // the object it is attached to
    Handle<Component> handle() { return Handle<Component>(this); }

    // Scene and prefab files hand a component its properties (the whole component entry, "type"
    // included). Unknown keys are ignored; a missing key keeps the current value. May throw a
    // std::exception naming the bad property: the loader reports it with the file and object path.
    virtual void Load(const nlohmann::ordered_json& props);

  private:
    friend class GameObject;
    friend class Behaviour;
    GameObject* owner_ = nullptr;
};

}  // namespace engine
