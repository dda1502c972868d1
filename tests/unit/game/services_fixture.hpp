// A clean world for the engine-service tests: templates and scenes from memory, the time kits
// empty, frames driven by the real frame driver.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/frame.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/log.hpp"
#include "engine/time/frame_clock.hpp"
#include "engine/time/routine.hpp"
#include "engine/time/timers.hpp"
#include "engine/time/tween.hpp"
#include "tests/unit/engine/world_reset.hpp"

// Clears the engine world before and after each test, and answers prefab and scene lookups from
// two maps that the test fills. Both sources search their map at the moment of the call, so an
// entry added in the middle of a test is found by the next load. Tests move time on with Frames,
// which runs whole frames of 1/60 s.
class ServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Reset();
        // An absent name gives nullopt, which is how the tests stage a missing template.
        engine::SetPrefabSource([this](std::string_view name) -> std::optional<nlohmann::ordered_json> {
            auto it = prefabs.find(std::string(name));
            if (it == prefabs.end()) return std::nullopt;
            return it->second;
        });
        engine::SetSceneSource([this](std::string_view name) -> std::optional<nlohmann::ordered_json> {
            auto it = scenes.find(std::string(name));
            if (it == scenes.end()) return std::nullopt;
            return it->second;
        });
        // Cleared last, so a message from the set-up cannot satisfy a later Logged check.
        engine::ClearLogHistory();
    }
    void TearDown() override { Reset(); }
    static void Reset() { engine_test::ResetWorld(); }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::RunFrame(1.0 / 60);
    }
    static bool Logged(const std::string& part) { return engine_test::Logged(part); }

    std::map<std::string, nlohmann::ordered_json> prefabs;
    std::map<std::string, nlohmann::ordered_json> scenes;
};
