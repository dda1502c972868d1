// Resource lookups in the assets folder. Asynchronous loads read on the calling thread (the files are
// small tables) and deliver through the main-thread queue on a later frame, as callers expect.
#include "engine/assets/assets.hpp"

#include <fstream>
#include <sstream>

#include "engine/platform/log.hpp"
#include "engine/platform/main_queue.hpp"

namespace engine::assets {
namespace fs = std::filesystem;

namespace {

// Turns resource names into files below one process-wide root and reads them as text or JSON.
// Every lookup goes through Resolve, which vets the name before touching the disk. The loaders
// then read the file it found and report a missing or unreadable one as an empty optional. Resolve
// reads the root on each call, so changing it affects later lookups only.
fs::path& RootPath() {
    static fs::path root = "assets";
    return root;
}

// char8_t makes the path decode the bytes as UTF-8; plain char would use the code page on Windows
// and garble Chinese names.
fs::path FromUtf8(std::string_view s) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}

bool IsSafeResourcePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find('\0') != std::string_view::npos)
        return false;
    // Whole components are compared: "a/../b" is refused, "a..b" passes.
    for (const auto& part : FromUtf8(path))
        if (part == "..") return false;
    return true;
}

std::optional<std::string> ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    // An empty file sets failbit on `bytes` only, so it yields an empty string, not nullopt.
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(bytes).str();
}

}  // namespace

void SetRoot(const fs::path& root) {
    RootPath() = root;
}
const fs::path& Root() {
    return RootPath();
}

std::optional<fs::path> Resolve(std::string_view path, std::initializer_list<std::string_view> exts) {
    if (!IsSafeResourcePath(path)) {
        Log(LogLevel::Warning, "assets: refused resource path '" + std::string(path) + "'");
        return std::nullopt;
    }
    fs::path base = Root() / "Resources" / FromUtf8(path);
    std::error_code ec;
    for (std::string_view ext : exts) {
        fs::path candidate = base;
        // += adds no separator and keeps dots in the name: "v1.2" becomes "v1.2.json".
        candidate += FromUtf8(ext);
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    // Tried last, so "a.json" is first looked up as "a.json.json".
    if (fs::is_regular_file(base, ec)) return base;
    return std::nullopt;
}

std::optional<std::string> LoadText(std::string_view path) {
    std::optional<fs::path> file = Resolve(path, {".json", ".txt"});
    // Silent here, unlike LoadJson, which logs a missing file.
    if (!file) return std::nullopt;
    std::optional<std::string> text = ReadFile(*file);
    if (!text) Log(LogLevel::Warning, "assets: cannot read " + file->string());
    return text;
}

void LoadTextAsync(std::string_view path, std::function<void(std::optional<std::string>)> done) {
    if (!done) return;
    std::optional<std::string> text = LoadText(path);
    // A failed load is delivered too, as nullopt, so `done` still runs.
    PostToMainNextFrame(
        [done = std::move(done), text = std::move(text)]() mutable { done(std::move(text)); });
}

std::optional<nlohmann::ordered_json> LoadJson(std::string_view path) {
    std::optional<fs::path> file = Resolve(path, {".json", ".txt"});
    if (!file) {
        Log(LogLevel::Warning, "assets: no resource '" + std::string(path) + "'");
        return std::nullopt;
    }
    std::optional<std::string> text = ReadFile(*file);
    if (!text) {
        Log(LogLevel::Warning, "assets: cannot read " + file->string());
        return std::nullopt;
    }
    try {
        return nlohmann::ordered_json::parse(*text);
    } catch (const nlohmann::json::exception& e) {
        Log(LogLevel::Warning, "assets: " + file->string() + ": " + e.what());
        return std::nullopt;
    }
}

std::optional<fs::path> ResolveAudio(std::string_view path) {
    return Resolve(path, {".ogg", ".wav"});
}

}  // namespace engine::assets
