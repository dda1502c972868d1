// The update hub: the controller object, its listener list and routines bound to it.
#include "game/services/mod_coroutine.hpp"

#include <algorithm>
#include <utility>

#include "engine/core/game_object.hpp"
#include "engine/platform/log.hpp"

// Keeps one scene object that calls the listeners each frame and owns the routines started here.
// Mod_协程 reaches it through Controller(), which creates it when needed. While calling_ is above
// zero a round is running: Remove then only empties the listener's function, and the entry is
// erased when the round ends, so positions in the list stay valid.
void MonoController::Awake() {
    engine::DontDestroyOnLoad(&gameObject());
}

void MonoController::Update() {
    if (updateEvent.empty()) return;
    ++calling_;
    // Listeners added during the round wait for the next frame; removed ones are skipped at once.
    const std::size_t count = updateEvent.size();
    // Goes by index because a listener that calls Add may make the vector reallocate, which would
    // invalidate iterators.
    for (std::size_t i = 0; i < count; ++i) {
        if (!updateEvent[i].fun) continue;
        auto fun = updateEvent[i].fun;  // the listener may remove itself while it runs
        fun();
    }
    if (--calling_ == 0)
        updateEvent.erase(
            std::remove_if(updateEvent.begin(), updateEvent.end(), [](const Listener& l) { return !l.fun; }),
            updateEvent.end());
}

MonoController::ListenerId MonoController::Add(std::function<void()> fun) {
    // Real ids start at 1, so 0 means nothing was added, and removing 0 matches no listener.
    if (!fun) return 0;
    const ListenerId id = nextId_++;
    updateEvent.push_back({id, std::move(fun)});
    return id;
}

void MonoController::Remove(ListenerId id) {
    for (auto& l : updateEvent)
        if (l.id == id) l.fun = nullptr;
    if (calling_ == 0)
        updateEvent.erase(
            std::remove_if(updateEvent.begin(), updateEvent.end(), [](const Listener& l) { return !l.fun; }),
            updateEvent.end());
}

Mod_协程::Mod_协程() {
    Controller();
}

MonoController& Mod_协程::Controller() {
    // An object already being destroyed counts as lost, so nothing new is attached to it.
    if (auto* c = controller.get(); c && !c->gameObject().IsDestroying()) return *c;
    engine::GameObject* object = engine::GameObject::Create("MonoController");
    controller = object->AddComponent<MonoController>();
    return *controller.get();
}

Mod_协程::ListenerId Mod_协程::AddUpdateListener(std::function<void()> fun) {
    return Controller().Add(std::move(fun));
}

void Mod_协程::RemoveUpdateListener(ListenerId id) {
    // Uses the handle directly, since Controller() could create an object just to remove nothing
    // from it.
    if (auto* c = controller.get()) c->Remove(id);
}

engine::RoutineHandle Mod_协程::StartCoroutine(engine::Routine routine) {
    MonoController& c = Controller();
    return engine::routines::Start(std::move(routine), engine::OwnerWhileActive(c.gameObject()));
}

engine::RoutineHandle Mod_协程::StartCoroutine(std::string_view methodName) {
    return StartCoroutine(methodName, std::any{});
}

engine::RoutineHandle Mod_协程::StartCoroutine(std::string_view methodName, std::any value) {
    auto it = named_.find(std::string(methodName));
    if (it == named_.end()) {
        engine::Log("no routine named " + std::string(methodName));
        return {};
    }
    return StartCoroutine(it->second(value));
}

void Mod_协程::RegisterCoroutine(std::string methodName, NamedRoutine factory) {
    // Registering a name again replaces its factory. An empty factory is ignored, so a name found
    // in named_ can be called without a further check.
    if (factory) named_[std::move(methodName)] = std::move(factory);
}

void Mod_协程::StopCoroutine(engine::RoutineHandle& handle) {
    handle.Stop();
}
