// What the save library's own files share; callers include engine/save/save.hpp only.
//
// The library, one file a concern:
//   save.cpp          names and reading: the folder, the name check, the read of a file's bytes,
//                     the files held after a failed read, and the key API (KeyExists, LoadRaw,
//                     SaveRaw, FileExists, DeleteFile, ...)
//   save_parse.cpp    the text: ParseSaveText (nesting limit, linear-time objects), finite numbers
//   save_cache.cpp    the cached parsed form of each file and its stat identity, DropCache
//   save_disk.cpp     one file's atomic replace (temporary file, fsync, rename) and folder syncs
//   save_writer.cpp   the writer thread, SaveBatch and the waits for the writer
//   save_damaged.cpp  the numbered copies of damaged files
//   save_replace.cpp  the replace of a set of files as one step, and its recovery
//   save_lock.cpp     the folder lock that keeps one game per folder
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine::save::internal {

// The library's lock: it guards the cache, the held files, the writer's queues, the batch depth and
// the folders the open batches still owe a sync.
std::mutex& FileMutex();

// ---- names and reading (save.cpp) -----------------------------------------------------------------
std::string Quote(std::string_view s);
std::string Errno(const char* what);  // `what` and the text of errno
// A save file is a plain name inside the save folder: no separators, no way out of the folder.
bool IsPlainName(std::string_view file);
// The file's path in the save folder; throws SaveError for a name that is not plain.
std::filesystem::path PathOf(std::string_view file);
// Files whose read failed in this process: never written or replaced until deleted or switched.
std::set<std::filesystem::path>& Held();
std::function<int(const std::filesystem::path&)>& ReadFault();  // the test's read fault
// The file's bytes, or nothing when the file does not exist. Throws SaveUnreadable (and holds the
// file) when it exists but cannot be read.
std::optional<std::string> ReadBytes(const std::filesystem::path& path);

// ---- the text (save_parse.cpp) --------------------------------------------------------------------
// JSON has no NaN or infinity; nlohmann would write them as null and the next load would fail.
// True when every number in v is finite: the walk of every save, without building paths.
bool AllFinite(const nlohmann::ordered_json& v);
// Throws with the path of the first non-finite number (only walked when there is one).
void CheckFinite(const nlohmann::ordered_json& v, std::string& where);

// ---- the cache (save_cache.cpp) -------------------------------------------------------------------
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
// Numbers the cached forms: every new or changed one gets the next.
std::uint64_t NextVersion();
struct CachedFile {
    std::string bytes;
    nlohmann::ordered_json doc;
    std::optional<FileId> id;  // the file as it was when these bytes were read or written
    // Non-zero while the writer thread still has these bytes to write (the number of that write):
    // the disk then shows an older state, and these bytes are the file's truth.
    unsigned long long pending = 0;
    // Inside a batch with the writer on: doc holds keys not yet turned into bytes (done once per
    // file when the batch ends); bytes are still those last written or read, if any (hasBytes).
    bool dirty = false;
    bool hasBytes = true;
    // Changes whenever doc does (a form is replaced, never edited in place, when a key changes).
    std::uint64_t version = NextVersion();
};
std::optional<FileId> IdOf(const std::filesystem::path& path);
// Equal as stored: same JSON types throughout, numbers bit for bit (1 and 1.0, 0.0 and -0.0 are
// written differently), object keys in the same order.
bool SameStored(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);
std::map<std::filesystem::path, CachedFile>& Cache();  // FileMutex
nlohmann::ordered_json ParseObject(const std::string& bytes, const std::filesystem::path& path);
// The parsed file, from the cache when its bytes have not changed since this process last saw them.
// `id` is the file as stat saw it before its bytes were read.
const nlohmann::ordered_json& ParseCached(const std::filesystem::path& path, std::string&& bytes,
                                          std::optional<FileId> id);

// ---- one file on disk (save_disk.cpp) -------------------------------------------------------------
std::function<void()>& DurableHook();
// Syncs the folder now, then runs the durable hook.
void FsyncFolderNow(const std::filesystem::path& folder);
// Open SaveBatch scopes and the folders they still owe a sync (guarded by FileMutex).
extern int g_batchDepth;
std::set<std::filesystem::path>& PendingFolders();
// Syncs the folder now, or at the end of the open batch.
void FsyncFolder(const std::filesystem::path& folder);
// Replaces `path` by a file holding `bytes`: a reader or a crash sees the old file or the new one.
// The folder's sync is left to the caller. Touches no state guarded by FileMutex.
void AtomicReplaceUnsynced(const std::filesystem::path& path, const std::string& bytes);
void AtomicReplace(const std::filesystem::path& path, const std::string& bytes);

// ---- the writer thread (save_writer.cpp) ----------------------------------------------------------
extern std::atomic<bool> g_background;  // SetBackgroundWriter
// Files of the open batch whose cached form holds keys not yet turned into bytes (FileMutex).
std::vector<std::pair<std::filesystem::path, std::string>>& DirtyFiles();
// Turns every dirty file into its bytes, once, and hands those that changed to the writer.
void SubmitDirtyLocked();
// Hands a damaged copy of `path` to the writer, in order before any later write of it. FileMutex held.
void SubmitDamagedCopy(const std::filesystem::path& path);
// Every operation other than a batched save first lets the writer finish what it was given, so it
// sees the disk as the saves before it left it. The wait is bounded: false when the writer had not
// finished by then (a disk that does not answer).
bool WaitForWriterBounded();
std::string NoAnswer();  // the error of a wait that ran out
// For calls that need the disk as the saves left it: throws SaveError when the writer is late.
void WaitForWriter();
// For settings and tests: goes on after the bounded wait either way (each queued job carries its
// own path and bytes).
void WaitForWriterOrGoOn();

// ---- damaged copies (save_damaged.cpp) ------------------------------------------------------------
// Copies the file's bytes to the next "<file>.damaged.<n>" unless the newest copy holds them.
void KeepDamagedCopyLocked(const std::filesystem::path& path);  // FileMutex held
// The damaged copy made on the writer thread: the library's lock is taken only to read the test's
// read fault, never while the file is read, the copy written and synced, or old copies removed.
void KeepDamagedCopyOnWriter(const std::filesystem::path& path);

}  // namespace engine::save::internal
