/*
 * Joins the game to the engine in three steps that the entry point calls. InstallGame comes before
 * the first scene, as it supplies the component types and the sources scenes and prefabs are read
 * from. ConnectGameEvents and CommonScriptHooks then share one flag owned by the caller: the
 * script hooks write it and the layout hook reads it.
 */
#include "game/app/game_start.hpp"

#include <filesystem>
#include <fstream>

#include "engine/assets/assets.hpp"
#include "engine/core/frame.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/app_info.hpp"
#include "engine/platform/log.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/popup_layer.hpp"
#include "game/ads/ads_setup.hpp"
#include "game/app/game_setup.hpp"
#include "game/app/keyboard.hpp"
#include "game/app/main_behaviour.hpp"
#include "game/home/resource_bar.hpp"
#include "game/services/scene_paths.hpp"
#include "game/ui/popups.hpp"

namespace ui = engine::ui;

// The name "Game" gives Scenes/Game.json under the asset root. A file that cannot be opened
// returns nothing silently; only a parse error is logged.
std::optional<nlohmann::ordered_json> ReadSceneFile(std::string_view name) {
    std::filesystem::path file = engine::assets::Root() / "Scenes" / (std::string(name) + ".json");
    std::ifstream in(file);
    if (!in) return std::nullopt;
    try {
        return nlohmann::ordered_json::parse(in);
    } catch (const std::exception& e) {
        engine::Log("scene " + file.string() + ": " + e.what());
        return std::nullopt;
    }
}

void InstallGame(const std::string& adsOption) {
    SetUpGame();  // the toolkit's widgets, the game's panels and behaviours, Main, the UI hooks
    // "never" gives NeverAvailable, while an empty text parses to nothing and falls back to
    // Available. Off Android the mode has no effect, as no SDK is installed.
    InstallRewardSdk(ParseSimulatedAds(adsOption).value_or(SimulatedAds::Available));
    engine::automation::SetSaveAllHandler([] { Main::Fun_存储数据(); });
    engine::SetSceneSource(ReadSceneFile);
    engine::SetPrefabSource([](std::string_view path) { return engine::assets::LoadJson(path); });
}

void ConnectGameEvents(const bool* layoutDeferred) {
    auto& events = ui::EventSystem::Get();
    events.escapeHandler = CloseTopmostOnEscape;
    events.keyHandler = Fun_快捷键;
    engine::AddFrameHook(engine::FramePhase::UiDispatch, [&events] { events.Dispatch(); });
    // The pointer is captured and read on each frame, so a change takes effect at once and the
    // flag must outlive the hook.
    engine::AddFrameHook(engine::FramePhase::Layout, [layoutDeferred] {
        if (!*layoutDeferred) ui::RunLayout();
    });
}

engine::automation::Hooks CommonScriptHooks(bool* layoutDeferred) {
    engine::automation::Hooks hooks;
    hooks.runFrame = [](double step) { engine::RunFrame(step); };
    // The game's popups live on the canvas's System layer.
    hooks.popups = [] { return ui::OpenPopupTexts(engine::GameObject::FindInWorld(scene_path::系统层)); };
    hooks.pause = [](bool paused) { engine::NotifyApplicationPause(paused); };
    hooks.quit = [] { engine::RequestQuit(); };  // the quit notification follows in the entry point
    // A scripted wait is a fast-forward nobody watches: its frames skip the layout pass.
    hooks.unobserved = [layoutDeferred](bool on) {
        *layoutDeferred = on;
        Fun_下一步观看(!on);
    };
    hooks.save = [] {
        // The handler is looked up when the save is asked for, so these hooks may be built before
        // InstallGame sets it.
        if (const auto& saveAll = engine::automation::SaveAllHandler()) {
            saveAll();
        } else {
            engine::Log("save: the scene has no save-all");
        }
    };
    return hooks;
}
