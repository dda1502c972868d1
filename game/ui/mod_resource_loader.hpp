// Loading assets from the resource folder by path (no extension): object templates come back as a
// new instance placed in the scene, text and JSON as their content. The asynchronous form runs
// through the update hub and hands the result over on a later frame.
//
//   GameObject* row = Mod_资源加载::GetInstance().Fun_同步加载<engine::GameObject>("UI/仓库页面/仓库模板");
//   Mod_资源加载::GetInstance().异步加载<engine::GameObject>("常用/信息框", [](engine::GameObject* box)
//   {...});
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.hpp"
#include "game/services/singleton.hpp"

// What a load of T hands back: nothing (null, empty) when the asset is missing or of another kind.
template <class T>
struct LoadedAsset;
template <>
struct LoadedAsset<engine::GameObject> {
    using type = engine::GameObject*;  // a new root of the scene
};
template <>
struct LoadedAsset<std::string> {
    using type = std::optional<std::string>;  // a text asset
};
template <>
struct LoadedAsset<nlohmann::ordered_json> {
    using type = std::optional<nlohmann::ordered_json>;  // a text asset read as JSON
};
template <class T>
using LoadedAssetT = typename LoadedAsset<T>::type;

class Mod_资源加载 : public Mod_单例模式<Mod_资源加载> {
  public:
    template <class T>
    LoadedAssetT<T> Fun_同步加载(std::string_view name);
    template <class T>
    void 异步加载(std::string_view name, std::function<void(LoadedAssetT<T>)> callback);
};

template <>
engine::GameObject* Mod_资源加载::Fun_同步加载<engine::GameObject>(std::string_view name);
template <>
std::optional<std::string> Mod_资源加载::Fun_同步加载<std::string>(std::string_view name);
template <>
std::optional<nlohmann::ordered_json> Mod_资源加载::Fun_同步加载<nlohmann::ordered_json>(
    std::string_view name);
template <>
void Mod_资源加载::异步加载<engine::GameObject>(std::string_view name,
                                                std::function<void(engine::GameObject*)> callback);
template <>
void Mod_资源加载::异步加载<std::string>(std::string_view name,
                                         std::function<void(std::optional<std::string>)> callback);
template <>
void Mod_资源加载::异步加载<nlohmann::ordered_json>(
    std::string_view name, std::function<void(std::optional<nlohmann::ordered_json>)> callback);
