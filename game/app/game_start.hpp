// What the desktop binary and the browser page do the same way at start-up, once the engine's
// services (platform, data folder, clock, asset root) are set. Each entry point keeps only what
// its platform does differently: the window or canvas, sound, the loop, where scripts come from.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "engine/automation/runner.hpp"

// A scene file of the asset folder ("Scenes/<name>.json"), or nothing when missing or unreadable
// (logged). The scene loader's source.
std::optional<nlohmann::ordered_json> ReadSceneFile(std::string_view name);

// The game's component types and hooks, the advert SDK (`adsOption` as the --ads option gives it;
// unknown or empty means adverts available), the save-all for scripts, and the scene and prefab
// sources. Before the first scene loads.
void InstallGame(const std::string& adsOption);

// Esc and the shortcut keys, the event dispatch and the layout pass as frame hooks. While
// `*layoutDeferred` is true (a scripted wait nobody watches) frames skip the layout pass.
void ConnectGameEvents(const bool* layoutDeferred);

// The script runner's hooks that are the same on every platform: frames, the open popups, pause,
// quit, save-all, and the unobserved flag written to `*layoutDeferred`. The caller adds the
// screenshot, which depends on its renderer.
engine::automation::Hooks CommonScriptHooks(bool* layoutDeferred);
