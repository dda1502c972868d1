// The ten save files of a run seen as one set: their names in load order, their keys, a check of a
// file's bytes with the managers' own strict readers (without touching the live state), and the
// version gate's move of an incompatible save into a dated folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct Zdy_存档文件 {
    std::string 文件;                 // "版本校验.qdat"
    std::string 主键;                 // must be present in the file
    std::vector<std::string> 附加键;  // may be absent (older saves)
    std::string 起始版本;             // empty: every build writes it; else the first game version that does
    // Reads every key present with its stored record type; throws on any damage.
    void (*校验)(const nlohmann::ordered_json& doc) = nullptr;
};

// The ten files in load order (the version gate first), from the managers' list
// (game/state/managers.hpp) with the strict check of each. The installation identifier is not one
// of them: it belongs to the installation, not to the progress.
const std::vector<Zdy_存档文件>& Fun_存档文件表();
const Zdy_存档文件* Fun_查找存档文件(const std::string& 文件);

// Empty when `bytes` is a good copy of `文件` (parses within the save limits, holds its main key,
// every key reads strictly); otherwise what is wrong, for the log.
std::string Fun_校验存档文件(const Zdy_存档文件& 文件, const std::string& bytes);

// "2026-12-24_21-30-05" in local time, for folder names that sort by time.
std::string Fun_时间文本(std::int64_t 时间戳);

// Moves the nine files other than the version record into "旧存档-<time>/" in the save folder
// (nothing is deleted); returns that folder, or nothing when there was nothing to move.
std::optional<std::filesystem::path> Fun_移走旧存档(std::int64_t 时间戳);
