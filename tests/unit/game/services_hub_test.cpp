// The update hub, the loader and the scene switcher: listeners per frame, routines on the hub's
// object across scene changes, synchronous and later-frame loads, and both ways to switch scenes.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/assets.hpp"
#include "game/services/mod_coroutine.hpp"
#include "game/ui/mod_resource_loader.hpp"
#include "game/ui/mod_scene.hpp"
#include "services_fixture.hpp"

using engine::GameObject;

namespace {
// Gives the one hub that all these tests share. It is a singleton, so listeners and registered
// routines belong to that instance and not to a single test.
Mod_协程& hub() {
    return Mod_协程::GetInstance();
}

// Waits before it counts, so starting the routine adds nothing and each later frame adds one. It
// never ends by itself, and it holds the counter by reference, so the counter must outlive the
// last resume.
engine::Routine CountFrames(int& frames) {
    for (;;) {
        co_await engine::NextFrame();
        ++frames;
    }
}
}  // namespace

class Hub : public ServicesTest {};

TEST_F(Hub, ListenersRunEveryFrameInOrderUntilRemoved) {
    std::vector<std::string> calls;
    // Declared ahead of the lambda because the lambda captures it by reference and reads the id
    // only when a frame runs, after the assignment below has filled it in.
    Mod_协程::ListenerId b = 0;
    auto a = hub().AddUpdateListener([&] { calls.push_back("a"); });
    b = hub().AddUpdateListener([&] {
        calls.push_back("b");
        hub().RemoveUpdateListener(b);  // removing itself while the round runs
    });
    auto c = hub().AddUpdateListener([&] { calls.push_back("c"); });
    Frames(1);
    Frames(1);
    // The first frame gives a, b, c: c still gets its turn although b left the list in the middle
    // of the round. The second frame gives a, c.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c", "a", "c"}));
    hub().RemoveUpdateListener(a);
    hub().RemoveUpdateListener(c);
    calls.clear();
    Frames(1);
    EXPECT_TRUE(calls.empty());
    // An empty function is refused with id 0, the value b also starts from, so 0 can stand for "no
    // listener".
    EXPECT_EQ(hub().AddUpdateListener(nullptr), 0u);
}

TEST_F(Hub, RoutinesRunOnTheHubObjectWhichOutlivesSceneChanges) {
    int frames = 0;
    engine::RoutineHandle h = hub().StartCoroutine(CountFrames(frames));
    Frames(2);
    EXPECT_EQ(frames, 2);
    ASSERT_TRUE(hub().controller);
    EXPECT_EQ(hub().controller->gameObject().name(), "MonoController");
    // Being kept on load is what lets the count go on from 2 to 3 after the scene switch below.
    EXPECT_TRUE(engine::IsKeptOnLoad(hub().controller->gameObject()));

    scenes["Game"] = {{"children", {{{"name", "Canvas"}}}}};
    Mod_场景::GetInstance().LoadScene("Game", nullptr);
    Frames(1);
    EXPECT_EQ(frames, 3);
    EXPECT_TRUE(engine::Find("Canvas"));

    hub().StopCoroutine(h);
    Frames(1);
    // One more frame has run since the stop, so a routine that was still alive would have made
    // this 4.
    EXPECT_EQ(frames, 3);
}

TEST_F(Hub, NamedRoutinesStartByNameAndUnknownNamesAreLogged) {
    int frames = 0;
    std::any seen;
    // The registered function is a factory: it gets the start argument and returns a fresh
    // routine. The argument travels as std::any, so the cast back must name the exact type that
    // was put in, here int.
    hub().RegisterCoroutine("计数", [&](const std::any& v) {
        seen = v;
        return CountFrames(frames);
    });
    EXPECT_TRUE(hub().StartCoroutine("计数", std::any(7)));
    EXPECT_EQ(std::any_cast<int>(seen), 7);
    Frames(1);
    EXPECT_EQ(frames, 1);
    // An unknown name gives a handle that tests false, and the name itself must appear in the log.
    EXPECT_FALSE(hub().StartCoroutine("没有"));
    EXPECT_TRUE(Logged("没有"));
}

TEST_F(Hub, TheHubSurvivesItsObjectBeingFreed) {
    Frames(1);
    ServicesTest::Reset();  // the world is cleared under the singleton
    int calls = 0;
    // Added after the reset, so both calls depend on the hub working again without the object it
    // had before.
    hub().AddUpdateListener([&] { ++calls; });
    Frames(2);
    EXPECT_EQ(calls, 2);
}

class Loader : public ServicesTest {
  protected:
    // Text and JSON are read from a real directory, while the prefab comes from the fixture's map.
    // The process id in the directory name keeps test processes running side by side from deleting
    // each other's files.
    void SetUp() override {
        ServicesTest::SetUp();
        root_ = std::filesystem::temp_directory_path() / ("gi_services_loader_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "Resources" / "Res" / "Json");
        std::ofstream(root_ / "Resources" / "Res" / "Json" / "价格配置.json")
            << R"({"能源": {"转化比列": 1}})";
        // Malformed on purpose, so that a parse failure is tested apart from a file that does not
        // exist.
        std::ofstream(root_ / "Resources" / "Res" / "坏.json") << "{ not json";
        engine::assets::SetRoot(root_);
        prefabs["UI/仓库页面/仓库模板"] = {{"name", "仓库模板"}, {"children", {{{"name", "Text_名称"}}}}};
    }
    void TearDown() override {
        ServicesTest::TearDown();
        std::filesystem::remove_all(root_);
    }
    static Mod_资源加载& loader() { return Mod_资源加载::GetInstance(); }
    std::filesystem::path root_;
};

TEST_F(Loader, SynchronousLoadsGiveAnInstanceOrTheContent) {
    GameObject* row = loader().Fun_同步加载<GameObject>("UI/仓库页面/仓库模板");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->parent(), nullptr);  // placed in the scene
    EXPECT_TRUE(row->Find("Text_名称"));
    // The first instance is still alive here, so a differing address proves a second object.
    EXPECT_NE(loader().Fun_同步加载<GameObject>("UI/仓库页面/仓库模板"), row);  // a new one each time

    auto table = loader().Fun_同步加载<nlohmann::ordered_json>("Res/Json/价格配置");
    ASSERT_TRUE(table);
    EXPECT_EQ((*table)["能源"]["转化比列"], 1);
    // The type argument picks the form of the result: the same path gives parsed JSON above and
    // the plain text here.
    EXPECT_TRUE(loader().Fun_同步加载<std::string>("Res/Json/价格配置"));

    EXPECT_EQ(loader().Fun_同步加载<GameObject>("UI/没有"), nullptr);
    EXPECT_FALSE(loader().Fun_同步加载<std::string>("Res/没有"));
    EXPECT_FALSE(loader().Fun_同步加载<nlohmann::ordered_json>("Res/坏"));
    EXPECT_TRUE(Logged("Res/坏"));
}

TEST_F(Loader, AsynchronousTemplateLoadArrivesOnALaterFrame) {
    GameObject* row = nullptr;
    // A non-null marker that is never dereferenced. Only a callback that really delivers null can
    // turn it into nullptr.
    GameObject* missing = reinterpret_cast<GameObject*>(1);
    int calls = 0;
    loader().异步加载<GameObject>("UI/仓库页面/仓库模板", [&](GameObject* o) { row = o, ++calls; });
    loader().异步加载<GameObject>("UI/没有", [&](GameObject* o) { missing = o, ++calls; });
    EXPECT_EQ(calls, 0);
    // Bounded, so a callback that never comes fails the count below instead of hanging the run.
    for (int i = 0; i < 10 && calls < 2; ++i) Frames(1);
    EXPECT_EQ(calls, 2);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->Find("Text_名称"));
    EXPECT_EQ(missing, nullptr);
}

TEST_F(Loader, AsynchronousTextAndJsonLoadsArriveOnALaterFrame) {
    // Only broken gets the initializer; table starts empty. broken holds a JSON null, which still
    // counts as a value, so the callback must clear it for the check at the end to pass.
    std::optional<nlohmann::ordered_json> table, broken = nlohmann::ordered_json{};
    std::optional<std::string> missing = "untouched";
    int calls = 0;
    loader().异步加载<nlohmann::ordered_json>(
        "Res/Json/价格配置", [&](std::optional<nlohmann::ordered_json> j) { table = j, ++calls; });
    loader().异步加载<nlohmann::ordered_json>(
        "Res/坏", [&](std::optional<nlohmann::ordered_json> j) { broken = j, ++calls; });
    loader().异步加载<std::string>("Res/没有", [&](std::optional<std::string> t) { missing = t, ++calls; });
    EXPECT_EQ(calls, 0);
    for (int i = 0; i < 10 && calls < 3; ++i) Frames(1);
    EXPECT_EQ(calls, 3);
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->contains("能源"));
    EXPECT_FALSE(broken);
    EXPECT_FALSE(missing);
}

class Scenes : public ServicesTest {
  protected:
    // Each test starts in a loaded scene with its own canvas, so a switch shows both by what
    // appears and by what is gone.
    void SetUp() override {
        ServicesTest::SetUp();
        scenes["入口"] = {{"children", {{{"name", "入口画布"}}}}};
        scenes["Game"] = {{"children", {{{"name", "Canvas"}}}}};
        ASSERT_TRUE(engine::LoadScene("入口"));
    }
};

TEST_F(Scenes, LoadSceneSwitchesThenCallsBackAndRefusesAMissingScene) {
    int called = 0;
    Mod_场景::GetInstance().LoadScene("Game", [&] {
        ++called;
        EXPECT_TRUE(engine::Find("Canvas"));  // outside a frame the switch is immediate
    });
    // Checked without running a frame: the callback has to come before LoadScene returns.
    EXPECT_EQ(called, 1);
    EXPECT_FALSE(engine::Find("入口画布"));

    Mod_场景::GetInstance().LoadScene("没有", [&] { ++called; });
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(engine::Find("Canvas"));  // the current scene stays
}

TEST_F(Scenes, LoadSceneAsynReportsProgressAndCallsBackOnceInPlace) {
    std::vector<float> progress;
    bool inPlace = false, started = false;
    // Started from inside a frame (a panel's handler), like the entry gate does.
    engine::AddFrameHook(engine::FramePhase::Updates, [&] {
        // The hook runs on every frame, so without this guard the three frames below would start
        // three loads.
        if (started) return;
        started = true;
        Mod_场景::GetInstance().LoadSceneAsyn(
            "Game", [&] { inPlace = engine::Find("Canvas") && !engine::Find("入口画布"); },
            [&](float p) { progress.push_back(p); });
    });
    Frames(3);
    // The hook captures locals of this test by reference, so it is removed before they go out of
    // scope.
    engine::ClearFrameHooks();
    EXPECT_TRUE(inPlace);
    // Fatal on failure, because front and back must not be read from an empty list. Two entries
    // also make the 0 and the 1 separate reports.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_FLOAT_EQ(progress.front(), 0.0f);
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
}
