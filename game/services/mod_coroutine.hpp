// The update hub: per-frame listeners and the routine runner of the game, both carried by one
// scene object "MonoController" that survives scene changes. Routines started here stop only when
// they end, are stopped, or that object goes.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/core/handle.hpp"
#include "engine/time/routine.hpp"
#include "game/services/singleton.hpp"

// The behaviour on "MonoController": calls its listeners every frame, in the order they were added.
class MonoController : public engine::Behaviour {
  public:
    using ListenerId = std::uint64_t;
    struct Listener {
        ListenerId id;
        std::function<void()> fun;
    };
    std::vector<Listener> updateEvent;  // removed ones are dropped after the current call round

    void Awake() override;   // keeps its object across scene changes
    void Update() override;  // one call round of updateEvent
    ListenerId Add(std::function<void()> fun);
    void Remove(ListenerId id);

  private:
    ListenerId nextId_ = 1;
    int calling_ = 0;
};

class Mod_协程 : public Mod_单例模式<Mod_协程> {
  public:
    using ListenerId = MonoController::ListenerId;
    // A routine the controller knows by name, started with an optional value.
    using NamedRoutine = std::function<engine::Routine(const std::any& value)>;

    Mod_协程();
    engine::Handle<MonoController> controller;

    // Listeners are told apart by the id AddUpdateListener returns (functions cannot be compared).
    ListenerId AddUpdateListener(std::function<void()> fun);
    void RemoveUpdateListener(ListenerId id);

    // Runs the routine up to its first wait now, then on from the frame's routine phase.
    engine::RoutineHandle StartCoroutine(engine::Routine routine);
    // Starts a routine registered under methodName; an unknown name is logged and starts nothing.
    engine::RoutineHandle StartCoroutine(std::string_view methodName);
    engine::RoutineHandle StartCoroutine(std::string_view methodName, std::any value);
    void RegisterCoroutine(std::string methodName, NamedRoutine factory);
    void StopCoroutine(engine::RoutineHandle& handle);

  private:
    MonoController& Controller();  // made again if the scene lost it (a test clearing the world)
    std::unordered_map<std::string, NamedRoutine> named_;
};
