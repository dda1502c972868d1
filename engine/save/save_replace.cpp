// A set of save files replaced as one step: staged in a folder of their own, a list written as
// the point of no return, then moved into place; RecoverReplace finishes or drops a swap a crash cut.
#include "engine/save/save.hpp"

#include <stdio.h>

#include <mutex>
#include <optional>
#include <string>

#include "engine/platform/utf8_path.hpp"
#include "engine/save/save_internal.hpp"

namespace engine::save {
namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace internal;

namespace {

constexpr const char* kStaging = ".换入";
constexpr const char* kStagingList = "清单.json";

// Moves the staged files of a committed list into place and removes those it names for removal,
// then the staging folder. Safe to run again after a crash at any point of it.
void ApplyStaged(const fs::path& folder, const ordered_json& list) {
    fs::path staging = folder / engine::Utf8Path(kStaging);
    for (const auto& name : list.at("放入")) {
        std::string n = name.get<std::string>();
        if (!IsPlainName(n)) continue;
        fs::path from = staging / engine::Utf8Path(n), to = folder / engine::Utf8Path(n);
        std::error_code ec;
        if (fs::exists(from, ec) && ::rename(from.c_str(), to.c_str()) != 0)
            throw SaveError(Errno(("save: cannot move " + Quote(from.string()) + " into place").c_str()));
        Cache().erase(to);
        Held().erase(to);
    }
    for (const auto& name : list.at("移除")) {
        std::string n = name.get<std::string>();
        if (!IsPlainName(n)) continue;
        fs::path gone = folder / engine::Utf8Path(n);
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(gone, ec))) fs::remove(gone, ec);
        Cache().erase(gone);
        Held().erase(gone);
    }
    FsyncFolderNow(folder);
    std::error_code ec;
    fs::remove(staging / engine::Utf8Path(kStagingList), ec);
    fs::remove_all(staging, ec);
    FsyncFolderNow(folder);
}

bool RecoverReplaceLocked(const fs::path& folder) {
    fs::path staging = folder / engine::Utf8Path(kStaging);
    std::error_code ec;
    if (!fs::exists(staging, ec)) return false;
    std::optional<ordered_json> list;
    try {
        if (std::optional<std::string> bytes = ReadBytes(staging / engine::Utf8Path(kStagingList)))
            list = ParseSaveText(*bytes, kStagingList);
        if (list && (!list->contains("放入") || !list->contains("移除"))) list.reset();
    } catch (const std::exception&) {
        list.reset();
    }
    if (list) {
        ApplyStaged(folder, *list);  // committed: finish it
    } else {
        fs::remove_all(staging, ec);  // never committed: the old files stand
        FsyncFolderNow(folder);
    }
    return true;
}

}  // namespace

bool RecoverReplace() {
    WaitForWriter();
    std::lock_guard lock(FileMutex());
    return RecoverReplaceLocked(Folder());
}

void ReplaceFiles(const FileSet& files) {
    WaitForWriter();
    std::lock_guard lock(FileMutex());
    const fs::path folder = Folder();
    for (const auto& [name, bytes] : files)
        if (!IsPlainName(name)) throw SaveError("save: refused file name " + Quote(name));
    RecoverReplaceLocked(folder);
    fs::path staging = folder / engine::Utf8Path(kStaging);
    std::error_code ec;
    fs::create_directories(staging, ec);
    if (ec) throw SaveError("save: cannot create " + Quote(staging.string()) + ": " + ec.message());
    ordered_json list = {{"放入", ordered_json::array()}, {"移除", ordered_json::array()}};
    try {
        for (const auto& [name, bytes] : files) {
            if (bytes) {
                AtomicReplace(staging / engine::Utf8Path(name), *bytes);
                list["放入"].push_back(name);
            } else {
                list["移除"].push_back(name);
            }
        }
        FsyncFolderNow(staging);
        AtomicReplace(staging / engine::Utf8Path(kStagingList), list.dump(2) + "\n");
        FsyncFolderNow(staging);
    } catch (...) {
        fs::remove_all(staging, ec);
        throw;
    }
    ApplyStaged(folder, list);
}

}  // namespace engine::save
