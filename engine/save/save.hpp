// The key-value save library: typed values stored under keys in named files in the save folder.
// A file is one UTF-8 JSON object (key -> value); every write replaces the whole file atomically,
// so a crash at any instant leaves either the old or the new file on disk.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/save/strict_read.hpp"

namespace engine::save {

// Index: SaveError | folder | raw access | typed access | delete

// Raised by every operation that cannot do what it was asked: an unreadable or damaged file, a
// missing key, a value of the wrong shape, a bad file name, a non-finite number, a failed write.
struct SaveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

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

// Forgets the parsed files kept in memory (they spare re-parsing an unchanged file on every save);
// the next access reads and parses from disk. For benchmarks and tests of cold loads.
void DropCache();

// While one is alive, replaced files still reach the disk before their rename, but the folder
// holding them is synced once when the last batch ends instead of after every file: a save of many
// files pays one folder sync. Each file stays atomic; only the point of durability moves to the end.
class SaveBatch {
  public:
    SaveBatch();
    ~SaveBatch();
    SaveBatch(const SaveBatch&) = delete;
    SaveBatch& operator=(const SaveBatch&) = delete;
};

// Removes the file; a missing file is fine. Throws SaveError on a bad name or a failed removal.
void DeleteFile(std::string_view file);

// Copies the file as it is to "<file>.damaged" (best effort, never throws): a value that cannot be
// loaded is about to be replaced by defaults at the next save, and its bytes are kept for a later look.
void KeepDamagedCopy(std::string_view file);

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

// Converts `value` through to_json and writes it under `key` (see SaveRaw).
template <class T>
void Save(std::string_view key, const T& value, std::string_view file) {
    nlohmann::ordered_json raw;
    try {
        raw = value;
    } catch (const nlohmann::json::exception& e) {
        throw SaveError("save: cannot convert value of key '" + std::string(key) + "': " + e.what());
    }
    SaveRaw(key, raw, file);
}

}  // namespace engine::save
