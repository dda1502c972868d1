// The key-value save library: typed values stored under keys in named files in the save folder.
// A file is one UTF-8 JSON object (key -> value); every write replaces the whole file atomically,
// so a crash at any instant leaves either the old or the new file on disk.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/save/same_stored.hpp"
#include "engine/save/strict_read.hpp"

namespace engine::save {

// Index: SaveError | limits | folder | raw access | batches and the writer thread | typed access |
//        delete | damaged copies | replacing a set of files | folder lock | test seam

// Raised by every operation that cannot do what it was asked: an unreadable or damaged file, a
// missing key, a value of the wrong shape, a bad file name, a non-finite number, a failed write.
struct SaveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file that exists but could not be read (no permission, an I/O error). Its bytes may still be
// good, so from then on this process never replaces it: every later SaveRaw of that file throws this
// too, until the file is deleted or replaced through ReplaceFiles. The next start tries again.
struct SaveUnreadable : SaveError {
    using SaveError::SaveError;
};

// What a save file may be before it is parsed at all: larger files, or JSON nested deeper (the save
// format needs five levels), are damage. The check runs over the bytes without recursion.
inline constexpr size_t kMaxFileBytes = 4u << 20;
inline constexpr int kMaxNesting = 32;

// Throws SaveError when `bytes` is not one JSON object within the limits above. Parsing is linear
// in the number of object members (nlohmann's ordered object searches its members on every insert).
// `maxBytes` raises the size limit for texts that hold several files.
nlohmann::ordered_json ParseSaveText(const std::string& bytes, const std::string& what,
                                     size_t maxBytes = kMaxFileBytes);

void SetFolder(const std::filesystem::path& folder);  // where bare file names live (created on first write)
const std::filesystem::path& Folder();                // defaults to the application's data folder

// True when `file` holds a value under `key`. A missing file is false. A file that exists but cannot
// be read or parsed is reported as holding the key, so that the following Load throws and the
// caller's repair path runs instead of treating a damaged save as a fresh install. A file name that
// is not a plain name (separators, "..") is false.
bool KeyExists(std::string_view key, std::string_view file);

nlohmann::ordered_json LoadRaw(std::string_view key, std::string_view file);  // throws SaveError
// Writes `value` under `key`, keeping the file's other keys. Throws SaveError when the value holds a
// NaN or an infinity (JSON cannot hold them) or when the write fails; the old file then stays as it was.
void SaveRaw(std::string_view key, const nlohmann::ordered_json& value, std::string_view file);
void SaveRaw(std::string_view key, nlohmann::ordered_json&& value, std::string_view file);  // moved in

// Forgets the parsed files kept in memory (they spare re-parsing an unchanged file on every save);
// the next access reads and parses from disk. For benchmarks and tests of cold loads.
void DropCache();

// A file of a batch that the writer thread could not write (see SetBackgroundWriter).
struct WriteFailure {
    std::string file;   // the save file's name, as given to SaveRaw
    std::string error;  // what failed, for the log
};

// While one is alive, replaced files still reach the disk before their rename, but the folder
// holding them is synced once when the last batch ends instead of after every file: a save of many
// files pays one folder sync. Each file stays atomic; only the point of durability moves to the end.
// With the background writer on, the batch's SaveRaw calls only build the bytes: the writer thread
// does the disk steps, and `done` then runs on the main thread (through the main queue) with the
// files it could not write. Without it, `done` runs when the batch ends, with none (a failed write
// has thrown from its SaveRaw).
class SaveBatch {
  public:
    explicit SaveBatch(std::function<void(std::vector<WriteFailure>)> done = {});
    ~SaveBatch();
    SaveBatch(const SaveBatch&) = delete;
    SaveBatch& operator=(const SaveBatch&) = delete;

  private:
    std::function<void(std::vector<WriteFailure>)> done_;
};

// The background writer: one thread that takes, in the order they were handed over, the disk steps
// of every SaveRaw inside a SaveBatch (write, fsync, rename of each file; the damaged copies met on
// the way; the folder syncs and the report at the batch's end). A file on disk is still always the
// old or the new whole. The queue holds at most one version of each file: a save of a file whose
// write is still waiting replaces its bytes, and the end of a batch that queued nothing new joins
// the batch end before it, so a disk that falls behind costs no memory beyond one save. Every other
// operation of this library first waits until the writer has finished, so it sees the disk as the
// saves before it left it, but never longer than a limit (2 s): then it throws SaveError (LoadRaw
// and Load throw SaveUnreadable and hold the file, so no default is saved over it; KeyExists says
// yes, for the Load that follows to report it). FileExists and KeepDamagedCopy never wait. Off by
// default (each call does its own disk steps); the game turns it on. A build without threads runs
// the same steps at once.
void SetBackgroundWriter(bool on);
// Waits until the writer has finished everything handed to it, at most `limit`; false when it had
// not (a disk that does not answer). True at once when the writer is off.
bool WaitForWrites(std::chrono::milliseconds limit);
// When the oldest batch handed to the writer and not yet on disk (its report not yet sent) was
// handed over; nothing when every batch is done.
std::optional<std::chrono::steady_clock::time_point> UnwrittenSince();
// Test seam: the longest any call waits for the writer (2 s by default).
void SetWaitLimitForTest(std::chrono::milliseconds limit);
// Test seam: runs on the writer thread before each file it writes (to hold it up, or to fail).
void SetBeforeWriteForTest(std::function<void(const std::filesystem::path&)> hook);

// True when anything exists under that name (also a damaged or unreadable file), or the writer
// still has a write of it. A manager whose file exists loads its key; a missing key in an existing
// file is then damage, not a fresh start.
bool FileExists(std::string_view file);

// True while the file is held after a failed read (see SaveUnreadable).
bool IsHeld(std::string_view file);

// Runs where a change of the save folder is made durable (once per outermost SaveBatch, or after a
// single write or delete outside one). A store that is not a plain disk hooks its own flush in
// here (the browser copies the folder into its database). Empty: nothing more happens.
void SetDurableHook(std::function<void()> hook);

// Removes the file; a missing file is fine. Throws SaveError on a bad name or a failed removal.
void DeleteFile(std::string_view file);

// Copies the file as it is to "<file>.damaged.<n>" (best effort, never throws; with the writer on,
// a job of the writer before any later write of the file): a value that cannot
// be loaded is about to be replaced by defaults at the next save, and its bytes are kept for a later
// look. Copies are numbered upwards and never overwritten; the newest five per file are kept, and a
// file whose bytes equal its newest copy is not copied again. Load, LoadRaw and SaveRaw call it on
// every damage they meet (unparseable, too large or deep, missing key, wrong shape).
void KeepDamagedCopy(std::string_view file);
inline constexpr int kDamagedCopiesKept = 5;
// The damaged copies of `file`, oldest first.
std::vector<std::filesystem::path> DamagedCopies(std::string_view file);

// Replaces several files of the folder as one step: each name gets the given bytes, or is removed
// when they are absent. The new files are first written into a staging folder and synced, then a
// list of the changes is written atomically (the point of no return), then the files are moved into
// place and the staging folder removed. A crash before the list leaves the old files; after it, the
// next RecoverReplace (the game calls it at start) finishes the move. Throws SaveError when the
// staging fails (nothing changed then); clears holds and cached forms of the named files.
using FileSet = std::vector<std::pair<std::string, std::optional<std::string>>>;
void ReplaceFiles(const FileSet& files);
// Finishes an interrupted ReplaceFiles of the folder, or throws away a staging it never committed.
// True when there was something to finish or undo.
bool RecoverReplace();

// Writes `bytes` to `path` (any path) with the same atomic rules as a save: temporary file in the
// same folder, fsync, rename, folder sync. Throws SaveError.
void WriteFileAtomic(const std::filesystem::path& path, const std::string& bytes);
// The bytes of a save file as they are on disk, nothing when it does not exist. Throws
// SaveUnreadable when it exists but cannot be read, SaveError for a bad name.
std::optional<std::string> ReadFileBytes(std::string_view file);

// One game per data folder: takes an exclusive flock on the folder itself and on
// "<folder>/.galaxy-idle.lock", both kept until the process ends (deleting the lock file under a
// running game keeps the folder locked). False when another process holds either (or the folder
// cannot be opened or hold a lock file).
bool LockFolder(const std::filesystem::path& folder);

// Test seam: when set, every read of a save file asks it first; a non-zero answer is taken as the
// errno of a failed open (as for a file without read permission). Empty to restore.
void SetReadFaultForTest(std::function<int(const std::filesystem::path&)> fault);

// The value last saved under `key`, converted through from_json (scalars, lists and text maps read
// strictly: no float into an int, no number into a flag, nothing out of range). Throws SaveError when
// the file is missing or damaged, the key is missing, or the value does not have the shape of T.
template <class T>
T Load(std::string_view key, std::string_view file) {
    nlohmann::ordered_json raw = LoadRaw(key, file);
    try {
        T value{};
        detail::ReadValue(raw, value);
        return value;
    } catch (const nlohmann::json::exception& e) {
        KeepDamagedCopy(file);
        throw SaveError("save: value of key '" + std::string(key) + "' in '" + std::string(file) +
                        "' has the wrong shape: " + e.what());
    }
}

// What a tolerant load found in a value: the fields and map entries that were missing, unknown or
// unreadable (each kept what it held before the load) and the whole numbers held to their range.
struct LoadReport {
    std::vector<std::string> damaged;
    std::vector<std::string> held;
    bool Damaged() const { return !damaged.empty(); }
};

// Reads the value under `key` into `value`, which holds what a field the file lacks or cannot give
// keeps (the caller fills it with its live state first). Throws SaveError as Load does when the
// file is missing, unreadable or damaged as a whole, the key is missing, or the value itself has
// the wrong shape. A damaged field or entry does not fail the rest: it is reported, and the file is
// kept as a numbered damaged copy before anything replaces it.
template <class T>
LoadReport LoadInto(std::string_view key, std::string_view file, T& value) {
    nlohmann::ordered_json raw = LoadRaw(key, file);
    detail::FieldReport report;
    {
        detail::ReportScope scope(report);
        try {
            detail::ReadValue(raw, value);
        } catch (const nlohmann::json::exception& e) {
            KeepDamagedCopy(file);
            throw SaveError("save: value of key '" + std::string(key) + "' in '" + std::string(file) +
                            "' has the wrong shape: " + e.what());
        }
    }
    if (!report.damaged.empty()) KeepDamagedCopy(file);
    return {std::move(report.damaged), std::move(report.held)};
}

namespace detail {
// The version of the cached form of `file` while it still stands for the file (on disk, or on its
// way there through the writer), 0 otherwise: any change of that form gives it a new version.
// Waits for the writer and throws for a held file exactly as a SaveRaw would.
std::uint64_t CachedVersion(std::string_view file);

// The value a Save<T> last wrote under a key of a file, and the version the file's cached form
// had right after.
template <class T>
struct LastSaved {
    std::string key, file;
    std::optional<T> value;
    std::uint64_t version = 0;  // 0: nothing known
};
template <class T>
LastSaved<T>& LastSavedOf(std::string_view key, std::string_view file) {
    constexpr std::size_t kKept = 32;
    thread_local std::vector<LastSaved<T>> all;
    for (auto& e : all)
        if (e.key == key && e.file == file) return e;
    if (all.size() >= kKept) all.erase(all.begin());
    all.push_back({std::string(key), std::string(file), std::nullopt, 0});
    return all.back();
}

template <class T>
void ConvertAndSave(std::string_view key, const T& value, std::string_view file) {
    nlohmann::ordered_json raw;
    try {
        raw = value;
    } catch (const nlohmann::json::exception& e) {
        throw SaveError("save: cannot convert value of key '" + std::string(key) + "': " + e.what());
    }
    SaveRaw(key, std::move(raw), file);
}
}  // namespace detail

// Converts `value` through to_json and writes it under `key` (see SaveRaw). A value stored the same
// as the one this call last saved there, while the file's cached form is unchanged since, is what
// the file holds already: it is neither converted nor compared as JSON again.
template <class T>
void Save(std::string_view key, const T& value, std::string_view file) {
    if constexpr (detail::Comparable<T>()) {
        detail::LastSaved<T>& last = detail::LastSavedOf<T>(key, file);
        if (last.version != 0 && detail::SameStored(*last.value, value) &&
            detail::CachedVersion(file) == last.version)
            return;
        last.version = 0;  // a save that throws leaves nothing known
        detail::ConvertAndSave(key, value, file);
        last.value = value;
        last.version = detail::CachedVersion(file);
    } else {
        detail::ConvertAndSave(key, value, file);
    }
}

}  // namespace engine::save
