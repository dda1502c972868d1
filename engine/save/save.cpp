// The save library's file handling: name checks, parsing, merging a key into a file and the atomic
// replace (temporary file in the same folder, fsync, rename, fsync of the folder).
#include "engine/save/save.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include "engine/platform/app_info.hpp"

namespace engine::save {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

std::mutex& FileMutex() {
    static std::mutex m;
    return m;
}

std::optional<fs::path>& FolderOverride() {
    static std::optional<fs::path> folder;
    return folder;
}

// The last bytes this process read or wrote for each file and their parsed form: a save-all rewrites
// the same files every few seconds, and re-parsing an unchanged file would dominate its cost.
// Files are recognised by what stat says of them (device, inode, size, modification time), so an
// unchanged file is neither read again nor rewritten; anything else touching it makes it a stranger.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const FileId&) const = default;
};
struct CachedFile {
    std::string bytes;
    ordered_json doc;
    std::optional<FileId> id;  // the file as it was when these bytes were read or written
};

std::optional<FileId> IdOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino, st.st_size,
                  static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// Equal as stored: same JSON types throughout, numbers bit for bit (1 and 1.0, 0.0 and -0.0 are
// written differently), object keys in the same order.
bool SameStored(const ordered_json& a, const ordered_json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_number_float()) {
        double x = a.get<double>(), y = b.get<double>();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !SameStored(i.value(), j.value())) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!SameStored(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}
std::map<std::filesystem::path, CachedFile>& Cache() {
    static std::map<std::filesystem::path, CachedFile> cache;
    return cache;
}

std::string Quote(std::string_view s) {
    return "'" + std::string(s) + "'";
}

// A save file is a plain name inside the save folder: no separators, no way out of the folder.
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

std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The file's bytes, or nothing when the file does not exist. Throws when it exists but cannot be read.
std::optional<std::string> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ec;
        if (!fs::exists(path, ec) && !ec) return std::nullopt;
        throw SaveError("save: cannot open " + Quote(path.string()));
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw SaveError("save: cannot read " + Quote(path.string()));
    return std::move(bytes).str();
}

ordered_json ParseObject(const std::string& bytes, const fs::path& path) {
    ordered_json doc = ordered_json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) throw SaveError("save: " + Quote(path.string()) + " is not valid JSON");
    if (!doc.is_object()) throw SaveError("save: " + Quote(path.string()) + " does not hold a JSON object");
    return doc;
}

// The parsed file, from the cache when its bytes have not changed since this process last saw them.
// `id` is the file as stat saw it before its bytes were read.
const ordered_json& ParseCached(const fs::path& path, std::string&& bytes, std::optional<FileId> id) {
    auto it = Cache().find(path);
    if (it != Cache().end() && it->second.bytes == bytes) {
        it->second.id = id;
        return it->second.doc;
    }
    Cache().erase(path);
    ordered_json doc = ParseObject(bytes, path);
    return Cache().insert_or_assign(path, CachedFile{std::move(bytes), std::move(doc), id}).first->second.doc;
}

// JSON has no NaN or infinity; nlohmann would write them as null and the next load would fail.
void CheckFinite(const ordered_json& v, std::string& where) {
    if (v.is_number_float()) {
        if (!std::isfinite(v.get<double>())) throw SaveError("save: non-finite number at " + where);
    } else if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            size_t len = where.size();
            where += "/" + it.key();
            CheckFinite(it.value(), where);
            where.resize(len);
        }
    } else if (v.is_array()) {
        for (size_t i = 0; i < v.size(); ++i) {
            size_t len = where.size();
            where += "/" + std::to_string(i);
            CheckFinite(v[i], where);
            where.resize(len);
        }
    }
}

void WriteAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SaveError(Errno("save: write"));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void FsyncFolderNow(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the rename is done; a folder that cannot be opened for sync is not fatal
    ::fsync(fd);
    ::close(fd);
}

// Open SaveBatch scopes and the folders they still owe a sync (guarded by FileMutex).
int g_batchDepth = 0;
std::set<fs::path>& PendingFolders() {
    static std::set<fs::path> folders;
    return folders;
}

void FsyncFolder(const fs::path& folder) {
    if (g_batchDepth > 0) {
        PendingFolders().insert(folder);
    } else {
        FsyncFolderNow(folder);
    }
}

// A writer killed between creating its temporary file and the rename leaves ".<file>.tmp<pid>_<n>"
// behind. Once per folder and process, such files of processes that no longer run are removed.
void RemoveStaleTemporaries(const fs::path& folder) {
    static std::set<fs::path> cleaned;
    if (!cleaned.insert(folder).second) return;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        size_t tmp = name.rfind(".tmp");
        size_t under = name.rfind('_');
        if (name.empty() || name[0] != '.' || tmp == std::string::npos || under == std::string::npos ||
            under < tmp)
            continue;
        std::string pidText = name.substr(tmp + 4, under - tmp - 4);
        if (pidText.empty() || pidText.size() > 9 ||
            pidText.find_first_not_of("0123456789") != std::string::npos)
            continue;
        pid_t pid = static_cast<pid_t>(std::stol(pidText));
        if (pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH) {
            std::error_code rmEc;
            fs::remove(it->path(), rmEc);
        }
    }
}

// Replaces `path` by a file holding `bytes`: a reader or a crash sees the old file or the new one.
void AtomicReplace(const fs::path& path, const std::string& bytes) {
    static std::atomic<unsigned> counter{0};
    fs::path folder = path.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw SaveError("save: cannot create folder " + Quote(folder.string()) + ": " + ec.message());
    RemoveStaleTemporaries(folder);
    fs::path tmp = folder / ("." + path.filename().string() + ".tmp" + std::to_string(::getpid()) + "_" +
                             std::to_string(counter++));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw SaveError(Errno(("save: cannot create " + Quote(tmp.string())).c_str()));
    try {
        WriteAll(fd, bytes);
        if (::fsync(fd) != 0) throw SaveError(Errno("save: fsync"));
    } catch (...) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        ::unlink(tmp.c_str());
        throw SaveError(Errno("save: close"));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        throw SaveError(Errno(("save: cannot replace " + Quote(path.string())).c_str()));
    }
    FsyncFolder(folder);
}

}  // namespace

void SetFolder(const fs::path& folder) {
    std::lock_guard lock(FileMutex());
    FolderOverride() = folder;
}

const fs::path& Folder() {
    const auto& folder = FolderOverride();
    return folder ? *folder : engine::DataFolder();
}

bool KeyExists(std::string_view key, std::string_view file) {
    if (!IsPlainName(file)) return false;
    std::lock_guard lock(FileMutex());
    fs::path path = PathOf(file);
    try {
        std::optional<FileId> id = IdOf(path);
        std::optional<std::string> bytes = ReadBytes(path);
        if (!bytes) return false;
        return ParseCached(path, std::move(*bytes), id).contains(key);
    } catch (const SaveError&) {
        return true;  // damaged: let Load report it
    }
}

ordered_json LoadRaw(std::string_view key, std::string_view file) {
    std::lock_guard lock(FileMutex());
    fs::path path = PathOf(file);
    std::optional<FileId> id = IdOf(path);
    std::optional<std::string> bytes = ReadBytes(path);
    if (!bytes) throw SaveError("save: no file " + Quote(path.string()));
    const ordered_json& doc = ParseCached(path, std::move(*bytes), id);
    auto it = doc.find(key);
    if (it == doc.end()) throw SaveError("save: no key " + Quote(key) + " in " + Quote(path.string()));
    return *it;
}

void SaveRaw(std::string_view key, const ordered_json& value, std::string_view file) {
    std::string where = std::string(file) + ":" + std::string(key);
    CheckFinite(value, where);
    std::lock_guard lock(FileMutex());
    fs::path path = PathOf(file);
    ordered_json doc = ordered_json::object();
    bool existed = false;
    std::optional<std::string> old;
    // The file as this process last left it: a key saved with the value it already holds writes
    // nothing, any other key merges into the cached form without reading the file again.
    if (auto it = Cache().find(path); it != Cache().end() && it->second.id && it->second.id == IdOf(path)) {
        auto same = it->second.doc.find(key);
        if (same != it->second.doc.end() && SameStored(*same, value)) return;
        existed = true;
        old = std::move(it->second.bytes);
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
    } catch (const SaveError&) {
        // A damaged file cannot be merged into. Keep its bytes beside it for a later look, then
        // start the file afresh with this key.
        std::error_code ec;
        fs::path aside = path;
        aside += ".damaged";
        if (existed || fs::exists(path, ec))
            fs::copy_file(path, aside, fs::copy_options::overwrite_existing, ec);
        doc = ordered_json::object();
        old.reset();
    }
    doc[std::string(key)] = value;
    std::string bytes = doc.dump(2, ' ', false, ordered_json::error_handler_t::replace);
    bytes += '\n';
    if (!old || *old != bytes) AtomicReplace(path, bytes);  // an unchanged file is left as it is
    Cache().insert_or_assign(path, CachedFile{std::move(bytes), std::move(doc), IdOf(path)});
}

SaveBatch::SaveBatch() {
    std::lock_guard lock(FileMutex());
    ++g_batchDepth;
}

SaveBatch::~SaveBatch() {
    std::lock_guard lock(FileMutex());
    if (--g_batchDepth > 0) return;
    for (const auto& folder : PendingFolders()) FsyncFolderNow(folder);
    PendingFolders().clear();
}

void DropCache() {
    std::lock_guard lock(FileMutex());
    Cache().clear();
}

void KeepDamagedCopy(std::string_view file) {
    if (!IsPlainName(file)) return;
    std::lock_guard lock(FileMutex());
    fs::path path = PathOf(file);
    fs::path aside = path;
    aside += ".damaged";
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) fs::copy_file(path, aside, fs::copy_options::overwrite_existing, ec);
}

void DeleteFile(std::string_view file) {
    std::lock_guard lock(FileMutex());
    fs::path path = PathOf(file);
    Cache().erase(path);
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec)))
        throw SaveError("save: " + Quote(path.string()) + " is a folder, not a save file");
    bool removed = fs::remove(path, ec);
    if (ec) throw SaveError("save: cannot delete " + Quote(path.string()) + ": " + ec.message());
    if (removed) FsyncFolder(path.parent_path());  // a cleared save stays cleared after a power cut
}

}  // namespace engine::save
