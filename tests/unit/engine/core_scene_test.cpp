// Scene and prefab files: what they build, how faults are reported, and switching scenes.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/assets/assets.hpp"
#include "engine/core/frame.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/log.hpp"

namespace {

using engine::GameObject;
using json = nlohmann::ordered_json;

// Hook calls in the order they happened, appended to by Probe and Opener. Tests compare the whole
// list, so SetUp empties it and some tests empty it again midway to drop entries from their
// preparation.
std::vector<std::string> g_hooks;

// A behaviour with one property; on Awake it notes whether the scene's "Canvas" can be found.
struct Probe : engine::Behaviour {
    int value = 0;
    void Load(const json& props) override {
        Behaviour::Load(props);
        // get<int>() throws when "value" is not a number, so {"value": "x"} leaves Load by an
        // exception. The fault table below relies on that being logged while the object itself is
        // still built.
        if (props.contains("value")) value = props.at("value").get<int>();
    }
    void Awake() override {
        // The suffix records what the world looked like at this very moment: "Main.Awake+canvas"
        // means Canvas was already in place when Main woke, a plain "Main.Awake" that it was not.
        g_hooks.push_back(gameObject().name() + (engine::Find("Canvas") ? ".Awake+canvas" : ".Awake"));
    }
    void Start() override { g_hooks.push_back(gameObject().name() + ".Start"); }
    void OnDestroy() override { g_hooks.push_back(gameObject().name() + ".OnDestroy"); }
};

// Stands in for the UI's rectangle transform: keeps what the files said about the rect.
struct Rect : engine::Component {
    // One entry per Load call, in order. Overwriting instead of appending would hide whether a
    // prefab's rect or the reference's override was applied first.
    json seen = json::array();
    void Load(const json& props) override { seen.push_back(props); }
};

// Copyable, with a reference into its own subtree and one outside it.
struct Linked : engine::Behaviour {
    // Never read from properties, so a copy can only receive it through the registered cloner.
    int runtime = 0;
    engine::Handle<GameObject> inside, outside;
    // A copied handle still points at the template's tree. Remap redirects those whose target was
    // copied too and leaves the others, so "inside" moves to the new child and "outside" stays on
    // the same object.
    void OnCloned(const engine::CloneMap& map) override {
        Remap(inside, map);
        Remap(outside, map);
    }
};
// Has neither a registered name nor a cloner, so copying an object that carries it has to report
// it and go on without it.
struct Unregistered : engine::Component {};

// On Awake, asks for the scene named in its property (a gate that opens the next scene at once).
struct Opener : engine::Behaviour {
    std::string next;
    void Load(const json& props) override {
        Behaviour::Load(props);
        // A missing "next" gives an empty name, while one that is not text makes value() throw.
        next = props.value("next", "");
    }
    void Awake() override {
        g_hooks.push_back(gameObject().name() + ".Awake");
        // True means the request was accepted, not that the switch has happened.
        EXPECT_TRUE(engine::LoadScene(next));
        g_hooks.push_back(gameObject().name() + ".after");  // still alive: the switch waited
    }
    void OnDestroy() override { g_hooks.push_back(gameObject().name() + ".OnDestroy"); }
};

// Puts the engine's global state into a known form and serves prefabs and scenes from two maps, so
// a test adds a "file" by assigning JSON under the path the engine will ask for.
class Scenes : public ::testing::Test {
  protected:
    std::map<std::string, json> prefabs, scenes;
    // Counts each call of the prefab source, misses included, which tells a remembered prefab from
    // one read again.
    int prefabReads = 0;
    engine::TransformFactory previousFactory;

    void SetUp() override {
        // The world goes first, so whatever its teardown writes to the log or the hook list is
        // dropped by the next two lines.
        engine::ClearWorld();
        engine::ClearLogHistory();
        g_hooks.clear();
        // Ties the "type" text in the JSON to a class. The registrations stay after a test, so
        // repeating them within one process must be harmless.
        engine::RegisterComponentType<Probe>("Probe");
        engine::RegisterComponentType<Linked>("Linked");
        engine::RegisterComponentType<Opener>("Opener");
        // Probe deliberately gets no cloner: the cloning test needs one type copied with its
        // runtime state and one rebuilt from its properties.
        engine::RegisterComponentCloner<Linked>();
        // Every object now gets a Rect as its transform, which is what makes the casts of
        // transform() to Rect valid.
        previousFactory = engine::SetTransformFactory(
            [](GameObject& o) -> engine::Component* { return o.AddComponent<Rect>(); });
        // The lambda captures the fixture, so it must not stay installed after the test. An
        // unknown path answers nullopt, which the engine reports as a prefab not found.
        engine::SetPrefabSource([this](std::string_view p) -> std::optional<json> {
            ++prefabReads;
            auto it = prefabs.find(std::string(p));
            if (it == prefabs.end()) return std::nullopt;
            return it->second;
        });
        engine::SetSceneSource([this](std::string_view p) -> std::optional<json> {
            auto it = scenes.find(std::string(p));
            if (it == scenes.end()) return std::nullopt;
            return it->second;
        });
    }
    void TearDown() override {
        // Objects are cleared while this fixture's setup still applies. The empty functions then
        // bring back the default sources and drop the lambdas that hold "this".
        engine::ClearWorld();
        engine::SetTransformFactory(previousFactory);
        engine::SetPrefabSource({});
        engine::SetSceneSource({});
    }
    // Each entry ends in a newline, so an empty result means that nothing at all was logged.
    static std::string Log() {
        std::string all;
        for (auto& l : engine::LogHistory()) all += l + "\n";
        return all;
    }
};

TEST_F(Scenes, PrefabBuildsItsTreeWithOverridesAndComponents) {
    prefabs["常用/信息框"] = json::parse(R"({"name": "信息框", "rect": {"w": 600},
        "components": [{"type": "Probe", "value": 7}],
        "children": [{"name": "Text_信息", "active": false}, {"name": "Button_确定"}]})");
    // Both children use the same prefab: the first is renamed to "box" and adds to the rect, the
    // second keeps the prefab's name and is switched off.
    json desc = json::parse(R"({"name": "root", "components": [{"type": "Probe", "enabled": false}],
        "children": [{"prefab": "常用/信息框", "name": "box", "rect": {"x": 5}},
                     {"prefab": "常用/信息框", "active": false}]})");
    GameObject* root = engine::InstantiateJson(desc, nullptr, "test.json");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Log(), "");
    EXPECT_FALSE(root->GetComponent<Probe>()->enabled());
    GameObject* box = root->Find("box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetComponent<Probe>()->value, 7);
    EXPECT_FALSE(box->Find("Text_信息")->activeSelf());
    EXPECT_NE(box->Find("Button_确定"), nullptr);
    // The prefab's own rect first, then the reference's override.
    EXPECT_EQ(static_cast<Rect*>(box->transform())->seen, json::parse(R"([{"w": 600}, {"x": 5}])"));
    GameObject* second = root->Find("信息框");
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->activeSelf());
    EXPECT_EQ(prefabReads, 1);  // read once, then kept
    // Hooks: the disabled and the inactive ones still wake only when active.
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"root.Awake", "box.Awake"}));
    // Instantiating by path from code resolves the same names; an unknown one yields null rather
    // than an empty object.
    EXPECT_NE(engine::Instantiate("常用/信息框", box), nullptr);
    EXPECT_EQ(engine::Instantiate("常用/没有", box), nullptr);
}

TEST_F(Scenes, FaultsNameFileAndObjectPathAndTheRestStillLoads) {
    // Contains itself, so expanding it would never end without a depth limit.
    prefabs["自己"] = json::parse(R"({"name": "loop", "children": [{"prefab": "自己"}]})");
    struct Case {
        const char* child;   // one child of "root" in file "f.json"
        const char* logged;  // part of the error line
        bool childBuilt;     // whether "root" ends up with a child
    };
    // A bad field costs only that field and the child is still built; a child that is not an
    // object, or whose prefab cannot be resolved, is dropped. A fault in "name" is logged under
    // the parent, [root], as there is no usable name to add to the path.
    const Case cases[] = {
        {R"(42)", "加载错误 f.json [root]", false},
        {R"({"name": 5})", "加载错误 f.json [root]: \"name\" 不是文本", true},
        {R"({"name": "c", "active": "yes"})", "[root/c]: \"active\" 不是布尔值", true},
        {R"({"name": "c", "components": {}})", "[root/c]: \"components\" 不是数组", true},
        {R"({"name": "c", "components": [{"value": 1}]})", "[root/c]: 组件描述缺少文本 \"type\"", true},
        {R"({"name": "c", "components": [{"type": "Nope"}]})", "[root/c]: 未知组件类型 Nope", true},
        {R"({"name": "c", "components": [{"type": "Probe", "value": "x"}]})", "[root/c]: Probe 的属性有误",
         true},
        {R"({"name": "c", "children": [1]})", "[root/c]: 对象描述不是 JSON 对象", true},
        {R"({"name": "c", "prefab": "缺失"})", "[root/c]: 找不到预制体 缺失", false},
        {R"({"name": "c", "prefab": 3})", "[root/c]: \"prefab\" 不是文本", false},
        {R"({"name": "c", "prefab": "自己"})", "嵌套过深", true},
    };
    for (const Case& c : cases) {
        // Without this, a message left by an earlier case could satisfy the search.
        engine::ClearLogHistory();
        // The explicit json::array keeps "children" a one-element list whatever the child is, even
        // the bare 42.
        json desc = {{"name", "root"}, {"children", json::array({json::parse(c.child)})}};
        GameObject* root = engine::InstantiateJson(desc, nullptr, "f.json");
        ASSERT_NE(root, nullptr) << c.child;
        EXPECT_NE(Log().find(c.logged), std::string::npos) << c.child << "\n" << Log();
        EXPECT_EQ(root->childCount(), c.childBuilt ? 1u : 0u) << c.child;
        // Destruction is completed by running a frame, here one of zero length, so the next case
        // starts without this root.
        engine::Destroy(root);
        engine::RunFrame(0);
    }
    // At the top level there is no parent to keep, so a description that is not an object gives
    // null.
    EXPECT_EQ(engine::InstantiateJson(json::array(), nullptr, "f.json"), nullptr);
}

TEST_F(Scenes, SwitchingReplacesTheSceneButKeepsMarkedRoots) {
    scenes["Entry"] = json::parse(R"({"children": [{"name": "Gate", "components": [{"type": "Probe"}]}]})");
    scenes["Game"] = json::parse(R"({"children": [
        {"name": "Main", "components": [{"type": "Probe"}]},
        {"name": "Canvas", "children": [{"name": "Bot", "components": [{"type": "Probe"}]}]}]})");
    // Outside a frame the switch is done before the call returns, so the name can be checked at
    // once.
    ASSERT_TRUE(engine::LoadScene("Entry"));
    EXPECT_EQ(engine::ActiveSceneName(), "Entry");
    GameObject* hub = GameObject::Create("MonoController");
    engine::DontDestroyOnLoad(hub);
    // Gets the entries of Gate's first frame out of the way, so that the list compared later
    // starts with the switch.
    engine::RunFrame(0.1);
    g_hooks.clear();

    // Asked for inside a frame: the switch waits for the end of that frame.
    engine::AddFrameHook(engine::FramePhase::Updates, [&] {
        // The pending check limits this to one request, should the hook run again before the name
        // changes. Gate can still be found right after the call because nothing has been torn down
        // yet.
        if (engine::ActiveSceneName() == "Entry" && !engine::IsSceneLoadPending()) {
            EXPECT_TRUE(engine::LoadScene("Game"));
            EXPECT_NE(engine::Find("Gate"), nullptr);
        }
    });
    engine::RunFrame(0.1);
    // The hook must not outlive the test, and later frames here should run without it.
    engine::ClearFrameHooks();
    EXPECT_EQ(engine::ActiveSceneName(), "Game");
    EXPECT_EQ(engine::Find("Gate"), nullptr);
    EXPECT_NE(engine::Find("MonoController"), nullptr);
    // Every root of the new scene is in place before the first Awake: Main already sees Canvas.
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"Gate.OnDestroy", "Main.Awake+canvas", "Bot.Awake+canvas"}));
    engine::RunFrame(0.1);
    // Awake came with the switch, Start only with the following frame. Bot comes after Main in the
    // tree, so its entry is the last.
    EXPECT_EQ(g_hooks.back(), "Bot.Start");

    // A refused request leaves the current scene and its objects untouched.
    EXPECT_FALSE(engine::LoadScene("无此场景"));
    EXPECT_FALSE(engine::LoadScene("../Game"));
    EXPECT_EQ(engine::ActiveSceneName(), "Game");
    EXPECT_NE(engine::Find("Main"), nullptr);
}

TEST_F(Scenes, SceneAskedForWhileAnotherAttachesOpensOnceThatAttachEnds) {
    scenes["Entry"] = json::parse(R"({"children": [
        {"name": "Gate", "components": [{"type": "Opener", "next": "Game"}]}, {"name": "Sibling"}]})");
    scenes["Game"] = json::parse(R"({"children": [{"name": "Main", "components": [{"type": "Probe"}]}]})");
    // Both switches happen inside this one call: Entry attaches, Gate asks for Game, and Game is
    // already active on return. The result still answers for Entry.
    ASSERT_TRUE(engine::LoadScene("Entry"));  // outside a frame
    EXPECT_EQ(engine::ActiveSceneName(), "Game");
    EXPECT_EQ(g_hooks,
              (std::vector<std::string>{"Gate.Awake", "Gate.after", "Gate.OnDestroy", "Main.Awake"}));
    EXPECT_EQ(engine::Find("Sibling"), nullptr);
    EXPECT_FALSE(engine::IsSceneLoadPending());

    // A scene that keeps opening itself is stopped, logged, and the game goes on with it.
    scenes["Loop"] = json::parse(
        R"({"children": [{"name": "Again", "components": [{"type": "Opener", "next": "Loop"}]}]})");
    // Each Awake asks for the same scene again, so only a limit on successive switches lets this
    // call return.
    ASSERT_TRUE(engine::LoadScene("Loop"));
    EXPECT_EQ(engine::ActiveSceneName(), "Loop");
    EXPECT_FALSE(engine::IsSceneLoadPending());
    EXPECT_NE(Log().find("不断切换"), std::string::npos) << Log();
    // A request left over from the loop would show up in this frame.
    engine::RunFrame(0.1);
    EXPECT_NE(engine::Find("Again"), nullptr);
}

TEST_F(Scenes, CloningCopiesTheTreeAndPointsReferencesIntoTheCopy) {
    json desc = json::parse(R"({"name": "模板", "rect": {"h": 80}, "active": false,
        "components": [{"type": "Probe", "value": 3}, {"type": "Linked"}],
        "children": [{"name": "Text", "active": false}, {"name": "Icon"}]})");
    GameObject* holder = GameObject::Create("holder");
    // Built under holder, which makes holder an object outside the copied tree. The template is
    // inactive, so its Probe has not woken.
    GameObject* tpl = engine::InstantiateJson(desc, holder, "t.json");
    tpl->GetComponent<Probe>()->value = 99;  // runtime state of a type without a cloner is not copied
    auto* link = tpl->GetComponent<Linked>();
    link->runtime = 5;
    link->inside = tpl->Find("Icon");
    link->outside = holder;
    tpl->AddComponent<Unregistered>();
    // From here on the log and the hook list show the effects of copying alone.
    engine::ClearLogHistory();
    g_hooks.clear();

    GameObject* copy = engine::Instantiate(tpl, holder);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(Log().find("无法复制组件"), std::string::npos);
    EXPECT_EQ(copy->name(), "模板");
    EXPECT_FALSE(copy->activeSelf());
    ASSERT_EQ(copy->childCount(), 2u);
    EXPECT_FALSE(copy->Find("Text")->activeSelf());
    EXPECT_EQ(copy->GetComponent<Probe>()->value, 3);  // loaded again from the file's properties
    EXPECT_EQ(copy->GetComponent<Unregistered>(), nullptr);
    auto* linkCopy = copy->GetComponent<Linked>();
    // The value 5 was set in code after loading, so it can only have come through the cloner.
    EXPECT_EQ(linkCopy->runtime, 5);
    EXPECT_EQ(linkCopy->inside.get(), copy->Find("Icon"));
    EXPECT_EQ(linkCopy->outside.get(), holder);
    // A single entry: the copy's rect was loaded once, from the same description as the
    // template's.
    EXPECT_EQ(static_cast<Rect*>(copy->transform())->seen, json::parse(R"([{"h": 80}])"));
    EXPECT_EQ(copy->components().size(), 3u);  // transform, Probe, Linked
    EXPECT_TRUE(g_hooks.empty());              // inactive like its template
    copy->SetActive(true);
    // The copy wakes on activation, and the one entry shows that the template stayed asleep.
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"模板.Awake"}));
    // The cast picks the overload taking an object, since Instantiate also accepts a path.
    EXPECT_EQ(engine::Instantiate(static_cast<const GameObject*>(nullptr)), nullptr);
}

TEST_F(Scenes, DefaultSourcesReadTheAssetsFolder) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folder.
    fs::path root = fs::temp_directory_path() / ("core_scene_assets_" + std::to_string(::getpid()));
    fs::create_directories(root / "Scenes");
    fs::create_directories(root / "Resources" / "常用");
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before anything reads it.
    std::ofstream(root / "Scenes" / "Game.json") << R"({"children": [{"name": "Canvas",
        "children": [{"prefab": "常用/toast"}]}]})";
    // The file exists but does not parse, a different failure from a missing one.
    std::ofstream(root / "Scenes" / "Broken.json") << "{";
    std::ofstream(root / "Resources" / "常用" / "toast.json") << R"({"name": "toast"})";
    fs::path oldRoot = engine::assets::Root();
    engine::assets::SetRoot(root);
    // Replaces the maps from SetUp: with empty functions, scenes are read from Scenes and prefabs
    // from Resources below the root, with ".json" added to the name.
    engine::SetPrefabSource({});
    engine::SetSceneSource({});

    EXPECT_TRUE(engine::LoadScene("Game"));
    EXPECT_NE(engine::Find("Canvas/toast"), nullptr);
    EXPECT_FALSE(engine::LoadScene("Broken"));
    // "../Scenes/Game" would lead back to the valid Scenes/Game.json, so it must be refused for
    // its form and not for a missing file.
    for (const char* bad : {"../Scenes/Game", "Scenes/../Game", "", "/etc/passwd"})
        EXPECT_FALSE(engine::LoadScene(bad)) << bad;
    EXPECT_EQ(engine::ActiveSceneName(), "Game");

    // The root is global and would otherwise keep pointing at a deleted folder.
    engine::assets::SetRoot(oldRoot);
    fs::remove_all(root);
}

}  // namespace
