// The cached parsed form of each save file, recognised by what stat says of the file.
#include "engine/save/save.hpp"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "engine/save/save_internal.hpp"

namespace engine::save {
namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace internal;

namespace internal {

// Counts up before returning, so the first version is 1 and 0 stays free as the "nothing known"
// answer of CachedVersion.
std::uint64_t NextVersion() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// Any stat failure gives nothing, not only a missing file. LoadRaw and KeyExists take the id
// before reading the bytes, so a file changed in between leaves an older id behind, which later
// fails to match.
std::optional<FileId> IdOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino, st.st_size,
                  static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// The type test comes first, so an integer 1 and a float 1.0 differ although == would call them
// equal.
bool SameStored(const ordered_json& a, const ordered_json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_number_float()) {
        double x = a.get<double>(), y = b.get<double>();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        // ordered_json iterates in insertion order, so the same members in another order are not
        // the same.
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

ordered_json ParseObject(const std::string& bytes, const fs::path& path) {
    return ParseSaveText(bytes, path.string());
}

// Needs FileMutex held. The returned reference points into the cache entry and lasts only until
// that entry is erased or replaced.
const ordered_json& ParseCached(const fs::path& path, std::string&& bytes, std::optional<FileId> id) {
    auto it = Cache().find(path);
    if (it != Cache().end() && it->second.bytes == bytes) {
        it->second.id = id;
        return it->second.doc;
    }
    // Dropped before parsing: if ParseObject throws, no form of the older bytes remains.
    Cache().erase(path);
    ordered_json doc = ParseObject(bytes, path);
    return Cache().insert_or_assign(path, CachedFile{std::move(bytes), std::move(doc), id}).first->second.doc;
}

}  // namespace internal

std::uint64_t detail::CachedVersion(std::string_view file) {
    if (g_batchDepth == 0) WaitForWriter();  // as SaveRaw does
    std::lock_guard lock(FileMutex());
    fs::path path = PathOf(file);
    if (Held().count(path))
        throw SaveUnreadable("save: " + Quote(path.string()) + " could not be read; it is left as it is");
    auto it = Cache().find(path);
    if (it == Cache().end()) return 0;
    const CachedFile& c = it->second;
    // A form still on its way to the disk counts without a stat. Otherwise the ids must match, and
    // the test of c.id keeps two absent ids from comparing equal when the file is gone.
    return c.pending != 0 || c.dirty || (c.id && c.id == IdOf(path)) ? c.version : 0;
}

void DropCache() {
    WaitForWriterOrGoOn();
    std::lock_guard lock(FileMutex());
    for (auto it = Cache().begin(); it != Cache().end();) {
        if (it->second.pending != 0 || it->second.dirty)
            ++it;  // still on its way to the disk: the file's truth until it is written
        else
            it = Cache().erase(it);
    }
}

}  // namespace engine::save
