// Script components with the engine's lifecycle hooks. The scene tree calls them at fixed moments:
//
//   Awake          once, the first time the object is active in the hierarchy (even when disabled)
//   OnEnable       each time it becomes active and enabled (right after Awake the first time)
//   Start          once, in the frame's start phase, before its first Update
//   Update         every frame while active and enabled (a behaviour that keeps the empty base
//                  version leaves the frame's update list after its first call; an override
//                  never calls the base version)
//   OnDisable      each time it stops being active and enabled (also just before it is destroyed)
//   OnDestroy      once, when it is freed, if Awake ran
//   OnApplicationPause(bool) / OnApplicationQuit   to every active and enabled behaviour
//
// A hook may change the tree freely: create, activate, deactivate, reparent and Destroy objects.
#pragma once

#include <cstddef>

#include "engine/core/component.hpp"

namespace engine {

class Behaviour : public Component {
  public:
    Behaviour() = default;
    Behaviour(const Behaviour& other) : Component(other), enabled_(other.enabled_) {}  // a new life
    ~Behaviour() override;
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update();
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool paused) { (void)paused; }
    virtual void OnApplicationQuit() {}

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);         // calls OnEnable / OnDisable when the object is active
    bool isActiveAndEnabled() const;  // enabled and its object active in the hierarchy

    // Reads "enabled" from the scene file; derived behaviours that override it call this too.
    void Load(const nlohmann::ordered_json& props) override;

  private:
    friend class GameObject;
    friend struct Lifecycle;
    bool enabled_ = true;
    bool awoken_ = false;       // Awake ran
    bool enableSent_ = false;   // OnEnable ran and OnDisable has not yet
    bool started_ = false;      // Start ran (or is running)
    bool startQueued_ = false;  // waiting in the start phase
    bool destroyed_ = false;    // OnDestroy ran
    bool baseUpdate_ = false;   // the base Update ran: this behaviour has nothing to do per frame
    std::size_t updateSlot_ = static_cast<std::size_t>(-1);
};

}  // namespace engine
