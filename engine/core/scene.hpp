// Scenes and prefabs from JSON, the registry of component types they name, and scene switching.
//
//   {"name": "信息框", "active": true, "rect": {...},
//    "components": [{"type": "Image", ...properties}, {"type": "Mod_信息框"}],
//    "children": [ {...}, {"prefab": "常用/toast", "name": "override", "active": false, "rect": {...}} ]}
//
// A scene file has the same shape; its "children" are the scene's roots. "rect" goes to the
// object's transform (see SetTransformFactory), each component's entry to its Load. Faults are
// logged with the file and the object path; the faulty part is skipped and loading goes on.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.hpp"

namespace engine {

// ---- component types ----------------------------------------------------------------------
using ComponentFactory = std::function<Component*(GameObject&)>;         // adds one to the object
void RegisterComponentType(std::string name, ComponentFactory factory);  // a later one replaces
template <class T>
void RegisterComponentType(std::string name) {  // also lets clones make a fresh T
    auto make = [](GameObject& o) -> Component* { return o.AddComponent<T>(); };
    RegisterComponentType(std::move(name), make);
    RegisterComponentMaker(typeid(T), make);
}
bool IsComponentTypeRegistered(std::string_view name);
Component* AddComponentByName(GameObject& object, std::string_view type);  // null when unknown

// ---- where files come from ----------------------------------------------------------------
using JsonSource = std::function<std::optional<nlohmann::ordered_json>(std::string_view)>;
// By default prefabs come from the resource folder (assets::LoadJson) and scenes from
// <assets root>/Scenes/<name>.json; an empty source brings the default back.
void SetPrefabSource(JsonSource source);  // "常用/信息框" -> its JSON, or nullopt
void SetSceneSource(JsonSource source);   // "Game" -> its JSON, or nullopt
void ClearPrefabCache();                  // prefabs are read once and kept

// ---- building -----------------------------------------------------------------------------
// A new tree from a description, under parent (nullptr: a root); null when the description
// itself is unusable. `file` names the source in error lines.
GameObject* InstantiateJson(const nlohmann::ordered_json& desc, GameObject* parent = nullptr,
                            std::string_view file = "");
GameObject* Instantiate(std::string_view prefab, GameObject* parent = nullptr);  // null when missing
// The same, detached from the world: no hook has run yet (see GameObject::Attach).
std::unique_ptr<GameObject> BuildJson(const nlohmann::ordered_json& desc, std::string_view file);
std::unique_ptr<GameObject> BuildPrefab(std::string_view prefab);

// ---- scenes -------------------------------------------------------------------------------
// Replaces every root not kept with DontDestroyOnLoad by the scene's roots. Inside a frame, or
// while input is being dispatched (see SceneLoadsWait), the switch happens at the end of the
// (next) frame's destroy phase; otherwise at once. False when the scene cannot be read (the
// current one stays).
bool LoadScene(std::string_view name);
const std::string& ActiveSceneName();
bool IsSceneLoadPending();
void ApplyPendingSceneLoad();  // run by the frame

// While one lives, a LoadScene waits for the next frame's destroy phase, as it does inside a
// frame. The input dispatch holds one: a handler that asks for a switch (a press of 确定) is still
// on the call stack, with the rest of its event, when it returns, and the page's events arrive
// between frames.
class SceneLoadsWait {
  public:
    SceneLoadsWait();
    ~SceneLoadsWait();
    SceneLoadsWait(const SceneLoadsWait&) = delete;
    SceneLoadsWait& operator=(const SceneLoadsWait&) = delete;
};

// Runs at every switch, after the old scene's objects are gone and before the new scene's are
// attached: the place for lookups kept across frames (layers, pools, registered buttons) to start
// over as they did at the first scene. One hook; a later call replaces it.
void SetSceneSwitchHook(std::function<void()> hook);

}  // namespace engine
