// Shared fixture of the state tests: a fresh save folder per test, the real configuration assets,
// every manager back at its constructor defaults, hooks that record what a player would see, and a
// frozen wall clock.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/assets/assets.hpp"
#include "engine/platform/log.hpp"
#include "engine/save/save.hpp"
#include "engine/time/wall_clock.hpp"
#include "game/state/ad_data.hpp"
#include "game/state/colonization.hpp"
#include "game/state/daily_reset.hpp"
#include "game/state/global_data.hpp"
#include "game/state/lottery.hpp"
#include "game/state/managers.hpp"
#include "game/state/offline.hpp"
#include "game/state/plunder.hpp"
#include "game/state/repair.hpp"
#include "game/state/resources.hpp"
#include "game/state/settings.hpp"
#include "game/state/state_hooks.hpp"
#include "game/state/version_check.hpp"
#include "game/state/warehouse.hpp"
#include "tests/unit/numbers/notation_guard.hpp"

namespace state_test {

namespace fs = std::filesystem;

inline constexpr double kStart = 1'700'000'000;  // frozen wall-clock time of every test

// Puts every singleton back to what its constructor builds.
inline void ResetManagers() {
    Date_全局数据::GetInstance() = Date_全局数据();
    for (const DataManager& m : DataManagers()) m.reset();
}

// A file's bytes as they are on disk (empty when it cannot be opened).
inline std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The ten save files, in the load order.
inline const std::vector<std::string> kAllFiles = [] {
    std::vector<std::string> files;
    for (const DataManager& m : DataManagers()) files.emplace_back(m.file);
    return files;
}();

class StateTest : public ::testing::Test {
  protected:
    NotationGuard notation;  // loading a settings file applies its number notation
    void SetUp() override {
        static std::atomic<int> counter{0};
        dir = fs::temp_directory_path() /
              ("gi_state_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(dir);
        fs::create_directories(dir);
        engine::save::SetFolder(dir);
        engine::assets::SetRoot(GI_ASSET_DIR);
        engine::WallClock::Reset();
        engine::WallClock::Freeze(kStart);
        ResetManagers();
        ResetHooks();
        Hooks().信息框_自动销毁 = [this](const std::string& text, int seconds) {
            repairBoxes.push_back(text);
            repairSeconds = seconds;
        };
        Hooks().信息框_普通 = [this](const std::string& text) { infoBoxes.push_back(text); };
        Hooks().设置对象激活 = [this](std::string_view path, bool on) {
            if (on) activated.emplace_back(path);
        };
        Hooks().改变背景大小 = [this](int v) { musicVolume = v; };
        Hooks().改变音效大小 = [this](int v) { soundVolume = v; };
        engine::ClearLogHistory();
    }
    void TearDown() override {
        ResetHooks();
        engine::WallClock::Reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Writes raw bytes as a save file.
    void WriteFile(const std::string& name, const std::string& bytes) {
        std::FILE* f = std::fopen((dir / name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    bool Exists(const std::string& name) const { return fs::exists(dir / name); }
    bool LogHas(const std::string& line) const {
        for (const auto& l : engine::LogHistory())
            if (l == line) return true;
        return false;
    }
    bool LogContains(const std::string& part) const {
        for (const auto& l : engine::LogHistory())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    fs::path dir;
    std::vector<std::string> repairBoxes;
    int repairSeconds = 0;
    std::vector<std::string> infoBoxes;
    std::vector<std::string> activated;
    int musicVolume = -1;
    int soundVolume = -1;
};

}  // namespace state_test
