// Building object trees from scene and prefab descriptions, and switching scenes.
#include "engine/core/scene.hpp"

#include <exception>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "engine/assets/assets.hpp"
#include "engine/core/frame.hpp"
#include "engine/platform/log.hpp"

namespace engine {

namespace {

using json = nlohmann::ordered_json;

constexpr int kMaxPrefabDepth = 32;  // a prefab that (indirectly) contains itself stops here

// Scenes live in <assets>/Scenes/<name>.json, beside the resource folder.
std::optional<json> ReadSceneFile(std::string_view name) {
    // A scene name is one bare file name: an empty one, or one with a slash, a backslash or "..",
    // gives nullopt before any file is opened, so "Menu/Main" ends as an unreadable scene in
    // LoadScene.
    if (name.empty() || name.find('/') != std::string_view::npos ||
        name.find('\\') != std::string_view::npos || name.find("..") != std::string_view::npos)
        return std::nullopt;
    std::ifstream in(assets::Root() / "Scenes" / (std::string(name) + ".json"), std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    // The false turns parse exceptions off: bad text gives a discarded value, which is tested
    // next.
    json doc = json::parse(text.str(), nullptr, false);
    if (doc.is_discarded()) {
        Log(fmt::format("加载错误 Scenes/{}.json: 不是有效的 JSON", name));
        return std::nullopt;
    }
    return doc;
}

std::optional<json> ReadPrefabFile(std::string_view path) {
    return assets::LoadJson(path);
}

// The state behind all the free functions here: the type registry, the two file sources, the
// prefab cache and the progress of a scene switch. std::less<> lets the registry be searched with
// a string_view without building a string.
struct Loader {
    std::map<std::string, ComponentFactory, std::less<>> types;
    JsonSource prefabs = ReadPrefabFile;
    JsonSource scenes = ReadSceneFile;
    // Shared pointers, because components keep pointers into these documents: clearing the cache
    // frees only the ones no component still holds.
    std::unordered_map<std::string, std::shared_ptr<const json>> cache;
    std::string activeScene;
    // One slot, not a queue: a later request overwrites an earlier one that has not been applied
    // yet.
    std::optional<json> pendingScene;
    std::string pendingName;
    bool switching = false;  // a scene's roots are being attached (their hooks are running)
    int waits = 0;           // live SceneLoadsWait
    std::function<void()> switchHook;
};

// Built on first use, so a registration made during static initialisation in another file finds it
// ready.
Loader& L() {
    static Loader l;
    return l;
}

void Fault(std::string_view file, std::string_view path, std::string_view what) {
    Log(fmt::format("加载错误 {} [{}]: {}", file.empty() ? "(内存)" : file, path, what));
}

// Gives the cached document, or reads and caches it. Failures are not cached, so a prefab that was
// missing is looked for again at the next call. A source that throws is logged and counts as
// missing.
std::shared_ptr<const json> ReadPrefab(std::string_view path) {
    Loader& l = L();
    auto it = l.cache.find(std::string(path));
    if (it != l.cache.end()) return it->second;
    if (!l.prefabs) return nullptr;
    std::optional<json> doc;
    try {
        doc = l.prefabs(path);
    } catch (const std::exception& e) {
        Fault(path, "", e.what());
        return nullptr;
    }
    if (!doc) return nullptr;
    auto shared = std::make_shared<const json>(std::move(*doc));
    l.cache.emplace(std::string(path), shared);
    return shared;
}

// Builds the objects of one document. A nested prefab gets a Builder of its own, so that Share
// ties its components to the prefab's document and faults name the prefab's file. `file` is only a
// view: its text must outlive the builder.
struct Builder {
    std::string_view file;
    int depth = 0;
    std::shared_ptr<const json> doc;  // owns every description this builder reads

    // The properties as a pointer sharing the document's life, kept by the component.
    std::shared_ptr<const json> Share(const json& node) const {
        // The aliasing constructor: the result points at node but counts as an owner of doc. The
        // node must therefore lie inside *doc; one from elsewhere could be freed while a component
        // still holds it.
        return std::shared_ptr<const json>(doc, &node);
    }

    // Builds one object and, by recursion, its children, all detached from the world. For a prefab
    // entry the prefab's tree is built first and the entry's own keys are then applied on top.
    // Null means this object is dropped; a parent that was building it as a child goes on with the
    // next one.
    std::unique_ptr<GameObject> Build(const json& desc, const std::string& parentPath) {
        if (!desc.is_object()) {
            Fault(file, parentPath, "对象描述不是 JSON 对象");
            return nullptr;
        }
        std::string name = "GameObject";
        if (auto it = desc.find("name"); it != desc.end()) {
            if (it->is_string())
                name = it->get<std::string>();
            else
                Fault(file, parentPath, "\"name\" 不是文本");
        }
        std::string path = parentPath.empty() ? name : parentPath + "/" + name;

        std::unique_ptr<GameObject> obj;
        if (auto it = desc.find("prefab"); it != desc.end()) {
            if (!it->is_string()) {
                Fault(file, path, "\"prefab\" 不是文本");
                return nullptr;
            }
            std::string prefab = it->get<std::string>();
            // Depth counts the documents already entered. A scene starts at 0 and BuildPrefab at
            // 1, its own document being the first, so either way 32 nested prefabs are built and
            // the 33rd is refused.
            if (depth >= kMaxPrefabDepth) {
                Fault(file, path, fmt::format("预制体 {} 嵌套过深（可能引用了自身）", prefab));
                return nullptr;
            }
            auto doc = ReadPrefab(prefab);
            if (!doc) {
                Fault(file, path, fmt::format("找不到预制体 {}", prefab));
                return nullptr;
            }
            Builder inner{prefab, depth + 1, doc};
            obj = inner.Build(*doc, "");
            if (!obj) {
                Fault(file, path, fmt::format("预制体 {} 无法使用", prefab));
                return nullptr;
            }
            // Without a "name" here the prefab root keeps its own, although fault paths for this
            // entry then say "GameObject".
            if (desc.contains("name")) obj->SetName(name);
        } else {
            obj = GameObject::CreateDetached(name);
        }

        if (auto it = desc.find("active"); it != desc.end()) {
            if (it->is_boolean())
                obj->SetActive(it->get<bool>());
            else
                Fault(file, path, "\"active\" 不是布尔值");
        }
        // On a prefab entry this is a second load onto a transform the prefab may already have set
        // up. An object with no transform skips its "rect" silently.
        if (auto it = desc.find("rect"); it != desc.end() && obj->transform()) {
            Guard(path, "rect", [&] { obj->transform()->LoadAndKeep(Share(*it)); });
        }
        // These are added to the components a prefab brought along; an entry here does not look
        // for an existing one of the same type.
        if (auto it = desc.find("components"); it != desc.end()) {
            if (!it->is_array()) {
                Fault(file, path, "\"components\" 不是数组");
            } else {
                for (const json& entry : *it) AddOne(*obj, entry, path);
            }
        }
        if (auto it = desc.find("children"); it != desc.end()) {
            if (!it->is_array()) {
                Fault(file, path, "\"children\" 不是数组");
            } else {
                for (const json& child : *it)
                    if (auto built = Build(child, path)) GameObject::Attach(std::move(built), obj.get());
            }
        }
        return obj;
    }

    void AddOne(GameObject& obj, const json& entry, const std::string& path) {
        auto type = entry.is_object() ? entry.find("type") : entry.end();
        if (!entry.is_object() || type == entry.end() || !type->is_string()) {
            Fault(file, path, "组件描述缺少文本 \"type\"");
            return;
        }
        std::string name = type->get<std::string>();
        Component* c = AddComponentByName(obj, name);
        if (!c) {
            Fault(file, path, fmt::format("未知组件类型 {}", name));
            return;
        }
        // The component is on the object before its properties are read, so one whose load throws
        // stays there with whatever it had set by then.
        Guard(path, name, [&] { c->LoadAndKeep(Share(entry)); });
    }

    template <class F>
    void Guard(const std::string& path, std::string_view what, F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            Fault(file, path, fmt::format("{} 的属性有误：{}", what, e.what()));
        }
    }
};

}  // namespace

void RegisterComponentType(std::string name, ComponentFactory factory) {
    L().types[std::move(name)] = std::move(factory);
}

bool IsComponentTypeRegistered(std::string_view name) {
    return L().types.find(name) != L().types.end();
}

Component* AddComponentByName(GameObject& object, std::string_view type) {
    auto it = L().types.find(type);
    // An empty factory counts as unknown, since calling it would throw std::bad_function_call.
    if (it == L().types.end() || !it->second) return nullptr;
    return it->second(object);
}

void SetPrefabSource(JsonSource source) {
    // The cached documents came from the previous source, so they go with it; otherwise a path
    // already read would never reach the new one.
    L().prefabs = source ? std::move(source) : JsonSource(ReadPrefabFile);
    L().cache.clear();
}

// No cache to clear here: LoadScene asks the source anew each time.
void SetSceneSource(JsonSource source) {
    L().scenes = source ? std::move(source) : JsonSource(ReadSceneFile);
}

void ClearPrefabCache() {
    L().cache.clear();
}

std::unique_ptr<GameObject> BuildJson(const json& desc, std::string_view file) {
    // The description is copied because components keep pointers into it, while the caller's JSON
    // may be gone after the call.
    Builder b{file, 0, std::make_shared<const json>(desc)};
    return b.Build(*b.doc, "");
}

std::unique_ptr<GameObject> BuildPrefab(std::string_view prefab) {
    auto doc = ReadPrefab(prefab);
    if (!doc) {
        Fault(prefab, "", "找不到预制体");
        return nullptr;
    }
    Builder b{prefab, 1, doc};
    return b.Build(*doc, "");
}

GameObject* InstantiateJson(const json& desc, GameObject* parent, std::string_view file) {
    return GameObject::Attach(BuildJson(desc, file), parent);
}

GameObject* Instantiate(std::string_view prefab, GameObject* parent) {
    return GameObject::Attach(BuildPrefab(prefab), parent);
}

namespace {

void SwitchTo(std::shared_ptr<const json> scene, const std::string& name) {
    // The old scene goes first, hooks included, so the new one starts in an empty world.
    for (GameObject* root : Roots())
        if (!IsKeptOnLoad(*root)) Destroy(root);
    RunPendingDestroys();
    // A throwing hook is only logged: the old scene is already destroyed, so the switch has to go
    // on.
    if (L().switchHook) {
        try {
            L().switchHook();
        } catch (const std::exception& e) {
            Fault(name, "", e.what());
        }
    }
    // Every root is built before the first is attached, so no hook runs while part of the scene is
    // still undescribed objects. Without a "children" array the switch still completes, leaving
    // just the kept roots.
    std::vector<std::unique_ptr<GameObject>> roots;
    if (auto it = scene->find("children"); it != scene->end() && it->is_array()) {
        Builder b{name, 0, scene};
        for (const json& desc : *it)
            if (auto built = b.Build(desc, "")) roots.push_back(std::move(built));
    } else {
        Fault(name, "", "场景缺少 \"children\" 数组");
    }
    // Set before attaching, so the new roots' hooks already read the new name; `switching` makes a
    // LoadScene from those hooks wait instead of nesting a second switch inside AttachAll.
    L().activeScene = name;
    L().switching = true;
    GameObject::AttachAll(std::move(roots), nullptr);
    L().switching = false;
}

}  // namespace

bool LoadScene(std::string_view name) {
    Loader& l = L();
    std::optional<json> doc;
    if (l.scenes) {
        try {
            doc = l.scenes(name);
        } catch (const std::exception& e) {
            Fault(name, "", e.what());
        }
    }
    // The file is read now even when the switch will wait, so the caller learns at once of an
    // unreadable scene and nothing has been torn down.
    if (!doc || !doc->is_object()) {
        Fault(name, "", "无法读取场景");
        return false;
    }
    // Inside a frame, from a hook of a scene being attached, or from an input handler (whose
    // objects are still on the call stack), the switch waits: the frame applies it in its destroy
    // phase, a switch at the end of the one in progress.
    if (InFrame() || l.switching || l.waits > 0) {
        l.pendingScene = std::move(doc);
        l.pendingName = std::string(name);
    } else {
        // An immediate load replaces a request still waiting, for instance one made under a
        // SceneLoadsWait that has since ended.
        l.pendingScene.reset();
        SwitchTo(std::make_shared<const json>(std::move(*doc)), std::string(name));
        // Switches asked for by the new scene's own hooks; a scene that keeps asking stops here.
        for (int chained = 0; l.pendingScene && chained < 8; ++chained) ApplyPendingSceneLoad();
        if (l.pendingScene) {
            Fault(l.pendingName, "", "场景在加载时不断切换，已停止");
            l.pendingScene.reset();
        }
    }
    return true;
}

// A count rather than a flag, so waits may overlap. The last one ending does not start the switch;
// the request stays until ApplyPendingSceneLoad runs.
SceneLoadsWait::SceneLoadsWait() {
    ++L().waits;
}

SceneLoadsWait::~SceneLoadsWait() {
    --L().waits;
}

void SetSceneSwitchHook(std::function<void()> hook) {
    L().switchHook = std::move(hook);
}

// Empty until the first switch. The reference is to the live value, so copy it to compare across a
// switch.
const std::string& ActiveSceneName() {
    return L().activeScene;
}

bool IsSceneLoadPending() {
    return L().pendingScene.has_value();
}

void ApplyPendingSceneLoad() {
    Loader& l = L();
    if (!l.pendingScene) return;
    auto scene = std::make_shared<const json>(std::move(*l.pendingScene));
    // Emptied before the switch, because the new scene's hooks may store another request there; a
    // reset afterwards would lose it.
    l.pendingScene.reset();
    SwitchTo(scene, l.pendingName);
}

}  // namespace engine
