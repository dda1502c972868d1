// A world for the scene tests: the game's component types and UI hooks, the real assets, a fresh
// save folder, every manager at its defaults and frames driven by the real frame driver.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/assets/assets.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/core/frame.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/app_info.hpp"
#include "engine/platform/log.hpp"
#include "engine/save/save.hpp"
#include "engine/time/frame_clock.hpp"
#include "engine/time/routine.hpp"
#include "engine/time/timers.hpp"
#include "engine/time/tween.hpp"
#include "engine/ui/layout.hpp"
#include "game/app/game_setup.hpp"
#include "game/ui/mod_pool.hpp"
#include "game/ui/ui_manager.hpp"
#include "tests/unit/engine/world_reset.hpp"
#include "tests/unit/state/state_fixture.hpp"

class SceneTest : public ::testing::Test {
  protected:
    // As a member it is built before SetUp and destroyed after TearDown, so it spans the whole
    // test.
    NotationGuard notation;  // the game's start loads the settings and applies their notation
    void SetUp() override {
        Reset();
        // The process id keeps test programs running side by side apart, and the counter separates
        // the tests within one. The folder is removed first in case an earlier process with the
        // same id left one behind.
        folder = std::filesystem::temp_directory_path() /
                 ("gi_scene_" + std::to_string(::getpid()) + "_" + std::to_string(++counter_));
        std::filesystem::remove_all(folder);
        engine::save::SetFolder(folder);
        engine::assets::SetRoot(GI_ASSET_DIR);
        engine::SetPrefabSource([](std::string_view name) { return engine::assets::LoadJson(name); });
        // A missing or empty scene file gives no scene, while malformed JSON throws from the
        // parser.
        engine::SetSceneSource([](std::string_view name) -> std::optional<nlohmann::ordered_json> {
            auto text =
                ReadFile(std::filesystem::path(GI_ASSET_DIR) / "Scenes" / (std::string(name) + ".json"));
            if (text.empty()) return std::nullopt;
            return nlohmann::ordered_json::parse(text);
        });
        // Prefabs cached by an earlier test must not stand in for what the source just set would
        // load.
        engine::ClearPrefabCache();
        engine::SetPlatformName("desktop");
        SetUpGame();
        state_test::ResetManagers();
        Mod_缓存池::GetInstance().Clear();
        // Comes last, so Logged reports only what the test itself caused, not messages from the
        // setup.
        engine::ClearLogHistory();
    }
    void TearDown() override {
        Reset();
        // The error code overload keeps a failed removal from throwing during teardown.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        // A test may have switched to another platform name, which would otherwise carry over to
        // the next one.
        engine::SetPlatformName("desktop");
    }
    static void Reset() {
        engine_test::ResetWorld();
        engine::audio::SetDevice(nullptr);
    }
    static std::string ReadFile(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        // A file that cannot be opened reads as an empty string, which the scene source above
        // relies on.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Loads a scene of the assets folder and lets the canvas and its layers be found again.
    static bool OpenScene(const std::string& name) {
        bool ok = engine::LoadScene(name);
        Mod_ui管理器::GetInstance().Refresh();
        return ok;
    }
    static constexpr double kStep = 0.05;
    // Layout runs after every frame, so rectangles read afterwards match the objects' latest
    // state.
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine::RunFrame(kStep);
            engine::ui::RunLayout();
        }
    }
    // Rounds to the nearest whole frame: 1.1 s / 0.05 is 22 frames, even if the division lands
    // just below 22.
    static void Seconds(double s) { Frames(static_cast<int>(s / kStep + 0.5)); }
    static bool Logged(const std::string& part) { return engine_test::Logged(part); }
    static engine::GameObject* Obj(const std::string& path) {
        return engine::GameObject::FindIncludingInactive(path);
    }

    std::filesystem::path folder;

  private:
    // Shared by all tests of the process, since each test gets a new fixture object.
    inline static int counter_ = 0;
};
