// The loader: templates through the scene builder, texts through the resource folder; the
// asynchronous forms are routines on the update hub.
#include "game/ui/mod_resource_loader.hpp"

#include <utility>

#include "engine/assets/assets.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/log.hpp"
#include "engine/time/routine.hpp"
#include "game/services/mod_coroutine.hpp"

namespace {

// Absent text and malformed text both give nullopt, but only the malformed case is logged here.
std::optional<nlohmann::ordered_json> ParseJson(std::string_view name,
                                                const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // The false argument turns parse exceptions off, so bad input yields a discarded value, tested
    // next. The text "null" is valid JSON and returns a filled optional holding a JSON null.
    auto json = nlohmann::ordered_json::parse(*text, nullptr, false);
    if (json.is_discarded()) {
        engine::Log("asset is not valid JSON: " + std::string(name));
        return std::nullopt;
    }
    return json;
}

engine::GameObject* InstantiateTemplate(std::string_view name) {
    engine::GameObject* object = engine::Instantiate(name, nullptr);
    if (!object) engine::Log("no template at " + std::string(name));
    return object;
}

// A template is read from disk by the scene builder; the wait keeps the promise of a later frame.
engine::Routine LoadTemplate(std::string name, std::function<void(engine::GameObject*)> callback) {
    co_await engine::NextFrame();
    engine::GameObject* object = InstantiateTemplate(name);
    // A missing template still reaches the callback, as null, so receivers must test the pointer.
    if (callback) callback(object);
}

// The parameters are taken by value because the coroutine keeps them across the wait; a reference
// or view could dangle by then.
engine::Routine LoadText(std::string name, std::function<void(std::optional<std::string>)> callback) {
    std::optional<std::string> text = co_await engine::LoadTextAsync(name);
    if (callback) callback(std::move(text));
}

}  // namespace

template <>
engine::GameObject* Mod_资源加载::Fun_同步加载<engine::GameObject>(std::string_view name) {
    return InstantiateTemplate(name);
}

template <>
std::optional<std::string> Mod_资源加载::Fun_同步加载<std::string>(std::string_view name) {
    return engine::assets::LoadText(name);
}

template <>
std::optional<nlohmann::ordered_json> Mod_资源加载::Fun_同步加载<nlohmann::ordered_json>(
    std::string_view name) {
    return ParseJson(name, engine::assets::LoadText(name));
}

template <>
void Mod_资源加载::异步加载<engine::GameObject>(std::string_view name,
                                                std::function<void(engine::GameObject*)> callback) {
    // The view is copied into a string here, since the caller's characters may be gone when the
    // routine resumes.
    Mod_协程::GetInstance().StartCoroutine(LoadTemplate(std::string(name), std::move(callback)));
}

template <>
void Mod_资源加载::异步加载<std::string>(std::string_view name,
                                         std::function<void(std::optional<std::string>)> callback) {
    Mod_协程::GetInstance().StartCoroutine(LoadText(std::string(name), std::move(callback)));
}

template <>
void Mod_资源加载::异步加载<nlohmann::ordered_json>(
    std::string_view name, std::function<void(std::optional<nlohmann::ordered_json>)> callback) {
    // One owned copy serves twice: LoadText takes the path to read, and the lambda keeps its own
    // for ParseJson's log message.
    std::string path(name);
    Mod_协程::GetInstance().StartCoroutine(
        LoadText(path, [path, callback = std::move(callback)](std::optional<std::string> text) {
            // LoadText's own check sees only this wrapper, which is never empty, so the caller's
            // callback is tested here; without one, the text is not parsed at all.
            if (callback) callback(ParseJson(path, text));
        }));
}
