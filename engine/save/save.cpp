// The save library's front: the save folder and its file names, the read of a file's bytes, and
// the key API over the cache, the writer and the disk steps of the other files (save_internal.hpp
// lists them).
#include "engine/save/save.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "engine/platform/app_info.hpp"
#include "engine/save/save_internal.hpp"

namespace engine::save {
namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace internal;

namespace {

std::optional<fs::path>& FolderOverride() {
    static std::optional<fs::path> folder;
    return folder;
}

[[noreturn]] void Unreadable(const fs::path& path, const std::string& why) {
    Held().insert(path);
    throw SaveUnreadable("save: cannot read " + Quote(path.string()) + ": " + why);
}

}  // namespace

namespace internal {

std::mutex& FileMutex() {
    static std::mutex m;
    return m;
}

std::string Quote(std::string_view s) {
    return "'" + std::string(s) + "'";
}

std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool IsPlainName(std::string_view file) {
    if (file.empty()) return false;
    if (file.find("..") != std::string_view::npos) return false;
    for (char c : file)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

fs::path PathOf(std::string_view file) {
    if (!IsPlainName(file)) throw SaveError("save: refused file name " + Quote(file));
    return Folder() / fs::path(std::u8string(reinterpret_cast<const char8_t*>(file.data()), file.size()));
}

std::set<fs::path>& Held() {
    static std::set<fs::path> held;
    return held;
}

std::function<int(const fs::path&)>& ReadFault() {
    static std::function<int(const fs::path&)> fault;
    return fault;
}

std::optional<std::string> ReadBytes(const fs::path& path) {
    if (ReadFault()) {
        if (int err = ReadFault()(path); err != 0) {
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
            Unreadable(path, std::strerror(err));
        }
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        int err = errno;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
        Unreadable(path, std::strerror(err));
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) Unreadable(path, "read error");
    return std::move(bytes).str();
}

}  // namespace internal

void SetFolder(const fs::path& folder) {
    WaitForWriterOrGoOn();
    std::lock_guard lock(FileMutex());
    FolderOverride() = folder;
}

const fs::path& Folder() {
    const auto& folder = FolderOverride();
    return folder ? *folder : engine::DataFolder();
}

bool KeyExists(std::string_view key, std::string_view file) {
    if (!IsPlainName(file)) return false;
    if (!WaitForWriterBounded()) return true;  // the Load that follows reports the disk
    std::lock_guard lock(FileMutex());
    fs::path path = PathOf(file);
    try {
        std::optional<FileId> id = IdOf(path);
        std::optional<std::string> bytes = ReadBytes(path);
        if (!bytes) return false;
        return ParseCached(path, std::move(*bytes), id).contains(key);
    } catch (const SaveError&) {
        return true;  // damaged or unreadable: let Load report it
    }
}

bool FileExists(std::string_view file) {
    if (!IsPlainName(file)) return false;
    // Never waits for the writer: a file it still has bytes for is there once they are written,
    // and the writer neither creates nor removes any other (a damaged copy has a name of its own).
    std::lock_guard lock(FileMutex());
    fs::path path = PathOf(file);
    auto it = Cache().find(path);
    if (g_background && it != Cache().end() && (it->second.pending != 0 || it->second.dirty)) return true;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsHeld(std::string_view file) {
    if (!IsPlainName(file)) return false;
    std::lock_guard lock(FileMutex());
    return Held().count(PathOf(file)) > 0;
}

ordered_json LoadRaw(std::string_view key, std::string_view file) {
    if (!WaitForWriterBounded()) {
        // Read later than the saves before it could leave it: held like a file that could not be
        // read, so that no default loaded in its place is ever saved over it.
        std::lock_guard lock(FileMutex());
        Held().insert(PathOf(file));
        throw SaveUnreadable(NoAnswer());
    }
    std::lock_guard lock(FileMutex());
    fs::path path = PathOf(file);
    std::optional<FileId> id = IdOf(path);
    std::optional<std::string> bytes = ReadBytes(path);
    if (!bytes) throw SaveError("save: no file " + Quote(path.string()));
    const ordered_json* doc = nullptr;
    try {
        doc = &ParseCached(path, std::move(*bytes), id);
    } catch (const SaveError&) {
        KeepDamagedCopyLocked(path);
        throw;
    }
    auto it = doc->find(key);
    if (it == doc->end()) {
        // The file is there and parses, but not with this key: damage (a flipped byte in the key's
        // name, or another record in its place), never a fresh start.
        KeepDamagedCopyLocked(path);
        throw SaveError("save: no key " + Quote(key) + " in " + Quote(path.string()));
    }
    return *it;
}

namespace {
// `movable`, when given, is `value` itself, which the file's cached form may take over.
void SaveRawImpl(std::string_view key, const ordered_json& value, ordered_json* movable,
                 std::string_view file) {
    // A save outside a batch does its own disk steps, after what the writer still has to do.
    if (g_batchDepth == 0) WaitForWriter();  // the batch depth only changes on this thread
    if (!AllFinite(value)) {
        std::string where = std::string(file) + ":" + std::string(key);
        CheckFinite(value, where);
    }
    std::lock_guard lock(FileMutex());
    fs::path path = PathOf(file);
    if (Held().count(path))
        throw SaveUnreadable("save: " + Quote(path.string()) + " could not be read; it is left as it is");
    ordered_json doc = ordered_json::object();
    bool existed = false;
    std::optional<std::string> old;
    unsigned long long pending = 0;  // a write of the cached bytes the writer has not finished
    // Inside a batch with the writer on, the disk steps go to the writer thread.
    const bool background = g_background && g_batchDepth > 0;
    // The file as this process last left it: a key saved with the value it already holds writes
    // nothing, any other key merges into the cached form without reading the file again. Bytes
    // still on their way to the disk are the file's truth.
    bool wasDirty = false;
    if (auto it = Cache().find(path);
        it != Cache().end() &&
        (it->second.pending != 0 || it->second.dirty || (it->second.id && it->second.id == IdOf(path)))) {
        auto same = it->second.doc.find(key);
        if (same != it->second.doc.end() && SameStored(*same, value)) return;
        existed = true;
        pending = it->second.pending;
        wasDirty = it->second.dirty;
        if (it->second.hasBytes) old = std::move(it->second.bytes);
        doc = std::move(it->second.doc);
        Cache().erase(it);
    }
    try {
        if (!existed) old = ReadBytes(path);
        if (old && !existed) {
            existed = true;
            auto it = Cache().find(path);
            if (it != Cache().end() && it->second.bytes == *old)
                doc = std::move(it->second.doc);  // taken out; put back below once written
            else
                doc = ParseObject(*old, path);
            Cache().erase(path);
        }
    } catch (const SaveUnreadable&) {
        throw;  // never replace what could not be read
    } catch (const SaveError&) {
        // A damaged file cannot be merged into. Keep its bytes beside it for a later look, then
        // start the file afresh with this key.
        if (background)
            SubmitDamagedCopy(path);
        else
            KeepDamagedCopyLocked(path);
        doc = ordered_json::object();
        old.reset();
    }
    if (movable)
        doc[std::string(key)] = std::move(*movable);
    else
        doc[std::string(key)] = value;
    if (background) {  // the bytes are built once per file when the batch ends
        CachedFile c{old.value_or(std::string()), std::move(doc), std::nullopt, pending};
        c.dirty = true;
        c.hasBytes = old.has_value();
        Cache().insert_or_assign(path, std::move(c));
        if (!wasDirty) DirtyFiles().emplace_back(path, std::string(file));
        return;
    }
    std::string bytes = doc.dump(2, ' ', false, ordered_json::error_handler_t::replace);
    bytes += '\n';
    if (old && *old == bytes) {  // an unchanged file is left as it is
        Cache().insert_or_assign(
            path, CachedFile{std::move(bytes), std::move(doc), pending ? std::nullopt : IdOf(path), pending});
        return;
    }
    AtomicReplace(path, bytes);
    Cache().insert_or_assign(path, CachedFile{std::move(bytes), std::move(doc), IdOf(path)});
}

}  // namespace

void SaveRaw(std::string_view key, const ordered_json& value, std::string_view file) {
    SaveRawImpl(key, value, nullptr, file);
}

void SaveRaw(std::string_view key, ordered_json&& value, std::string_view file) {
    SaveRawImpl(key, value, &value, file);
}

void DeleteFile(std::string_view file) {
    WaitForWriter();
    std::lock_guard lock(FileMutex());
    fs::path path = PathOf(file);
    Cache().erase(path);
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec)))
        throw SaveError("save: " + Quote(path.string()) + " is a folder, not a save file");
    bool removed = fs::remove(path, ec);
    if (ec) throw SaveError("save: cannot delete " + Quote(path.string()) + ": " + ec.message());
    Held().erase(path);
    if (removed) FsyncFolder(path.parent_path());  // a cleared save stays cleared after a power cut
}

std::optional<std::string> ReadFileBytes(std::string_view file) {
    WaitForWriter();
    std::lock_guard lock(FileMutex());
    return ReadBytes(PathOf(file));
}

void WriteFileAtomic(const fs::path& path, const std::string& bytes) {
    WaitForWriter();
    std::lock_guard lock(FileMutex());
    Cache().erase(path);
    AtomicReplace(path, bytes);
}

void SetReadFaultForTest(std::function<int(const fs::path&)> fault) {
    WaitForWriterOrGoOn();  // the writer's damaged copies read it
    std::lock_guard lock(FileMutex());
    ReadFault() = std::move(fault);
    Held().clear();
}

}  // namespace engine::save
