// A UI world for the panel and popup tests: the real templates from the assets folder, the canvas
// with its six layers, and frames driven by the real frame driver with a fixed step.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/assets/assets.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/audio/null_audio.hpp"
#include "engine/core/frame.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/log.hpp"
#include "engine/time/frame_clock.hpp"
#include "engine/time/routine.hpp"
#include "engine/time/timers.hpp"
#include "engine/time/tween.hpp"
#include "engine/ui/layout.hpp"
#include "game/state/state_hooks.hpp"
#include "game/ui/game_ui_setup.hpp"
#include "game/ui/mod_pool.hpp"
#include "game/ui/ui_manager.hpp"

class UiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Reset();
        engine::assets::SetRoot(GI_ASSET_DIR);
        engine::SetPrefabSource([](std::string_view name) { return engine::assets::LoadJson(name); });
        engine::ClearPrefabCache();
        RegisterGameUiComponents();
        InstallUiHooks();
        canvas = engine::Instantiate("UI/Canvas");
        ASSERT_NE(canvas, nullptr);
        Mod_ui管理器::GetInstance().Refresh();
        Mod_缓存池::GetInstance().Clear();
        engine::ClearLogHistory();
    }
    void TearDown() override { Reset(); }
    static void Reset() {
        engine::routines::Kit().Clear();
        engine::timers::Kit().Clear();
        engine::tweens::Kit().Clear();
        engine::ClearWorld();
        engine::Time::Reset();
        engine::audio::SetDevice(nullptr);
        ResetHooks();
    }
    static constexpr double kStep = 0.05;
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine::RunFrame(kStep);
            engine::ui::RunLayout();
            if (auto* n = dynamic_cast<engine::audio::NullAudio*>(&engine::audio::Device()))
                n->Advance(kStep);
        }
    }
    static void Seconds(double s) { Frames(static_cast<int>(s / kStep + 0.5)); }
    static bool Logged(const std::string& part) {
        for (const auto& line : engine::LogHistory())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    static engine::GameObject* System() { return Mod_ui管理器::GetInstance().system.get(); }

    engine::GameObject* canvas = nullptr;
};
