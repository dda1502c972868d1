// A UI world for the panel and popup tests: the real templates from the assets folder, the canvas
// with its six layers, and frames driven by the real frame driver with a fixed step.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/assets/assets.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/audio/null_audio.hpp"
#include "engine/core/frame.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/log.hpp"
#include "engine/save/save.hpp"
#include "engine/time/frame_clock.hpp"
#include "engine/time/routine.hpp"
#include "engine/time/timers.hpp"
#include "engine/time/tween.hpp"
#include "engine/ui/layout.hpp"
#include "game/app/game_ui_setup.hpp"
#include "game/state/state_hooks.hpp"
#include "game/state/warehouse.hpp"
#include "game/ui/mod_pool.hpp"
#include "game/ui/ui_manager.hpp"
#include "tests/unit/engine/world_reset.hpp"
#include "tests/unit/numbers/notation_guard.hpp"
#include "tests/unit/state/state_fixture.hpp"

// The engine names the game's tests use throughout.
using engine::GameObject;
using engine::ui::Button;
using engine::ui::Text;

class UiTest : public ::testing::Test {
  protected:
    NotationGuard notation;  // the settings window switches the number notation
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
        engine_test::ResetWorld();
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
    static bool Logged(const std::string& part) { return engine_test::Logged(part); }
    static engine::GameObject* System() { return Mod_ui管理器::GetInstance().system.get(); }

    engine::GameObject* canvas = nullptr;
};

// A game world for the feature tests: the UI world plus a save folder of the test's own, the
// warehouse with its price table and nothing in stock, and the windows' parent at
// "Canvas/Bot/游戏首页/窗口大全", where the game looks its windows up.
class GameTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        folder = std::filesystem::temp_directory_path() /
                 ("gi_game_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        engine::save::SetFolder(folder);
        state_test::ResetManagers();  // every case starts from fresh managers, as in a process of its own
        auto& w = Date_仓库数据::GetInstance();
        w.Dict_仓库数据.clear();
        w.List_所有资源.clear();
        w.Fun_数据初始化();
        engine::GameObject* home =
            engine::GameObject::Create("游戏首页", Mod_ui管理器::GetInstance().bot.get());
        windows = engine::GameObject::Create("窗口大全", home);
    }
    void TearDown() override {
        UiTest::TearDown();
        std::filesystem::remove_all(folder);
    }
    static double Held(const std::string& name) {
        return static_cast<double>(Date_仓库数据::GetInstance().Fun_获取资源数量(name));
    }
    static void SetStock(const std::string& name, double amount) {
        auto& w = Date_仓库数据::GetInstance();
        w.Fun_资源减少(name, w.Fun_获取资源数量(name));
        w.Fun_资源增加(name, LNumber(amount));
    }
    // The text of the topmost open box on the System layer ("" when none is open).
    static std::string LastBox() {
        auto kids = Mod_ui管理器::GetInstance().system->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            if ((*it)->IsDestroying()) continue;
            if (engine::GameObject* t = (*it)->Find("**/Text_具体内容"))
                return t->GetComponent<engine::ui::Text>()->text();
        }
        return "";
    }
    // The text of the newest toast still shown ("" when none is).
    static std::string LastToast() {
        engine::GameObject* layer = Mod_ui管理器::GetInstance().toast.get();
        if (!layer) return "";
        std::string last;
        for (auto* t : layer->GetComponentsInChildren<engine::ui::Text>())
            if (t->gameObject().activeInHierarchy()) last = t->text();
        return last;
    }
    static std::string TextOf(engine::GameObject* root, const std::string& path) {
        engine::GameObject* o = root->Find(path);
        return o ? o->GetComponent<engine::ui::Text>()->text() : "<missing " + path + ">";
    }

    std::filesystem::path folder;
    engine::GameObject* windows = nullptr;
};
