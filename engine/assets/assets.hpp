// The resource folder: text, JSON and audio files found by resource path ("Res/Json/价格配置",
// "Music/BK/休闲游戏背景音乐"), the way the game names its assets, without file extensions.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine::assets {

// Index: root | resolving | text and JSON | audio

void SetRoot(const std::filesystem::path& root);  // the assets folder; resources live in <root>/Resources
const std::filesystem::path& Root();              // default "assets" (relative to the working folder)

// The file for a resource path under <root>/Resources, trying each extension in turn and then the path
// as given. Nothing for a missing file or a path that is absolute or climbs out with "..".
std::optional<std::filesystem::path> Resolve(std::string_view path,
                                             std::initializer_list<std::string_view> exts);

std::optional<std::string> LoadText(std::string_view path);  // .json, then .txt, then exact
// Loads like LoadText; `done` runs on the main thread on a later frame than this call.
void LoadTextAsync(std::string_view path, std::function<void(std::optional<std::string>)> done);
// LoadText parsed as JSON; a missing file or a parse error is logged with the file name.
std::optional<nlohmann::ordered_json> LoadJson(std::string_view path);

std::optional<std::filesystem::path> ResolveAudio(std::string_view path);  // .ogg, then .wav, then exact

}  // namespace engine::assets
