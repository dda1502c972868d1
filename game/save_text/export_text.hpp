// The exported save text's outer form, shared by the game (export and import) and its server
// (which takes a text for a transfer and keeps no junk). A JSON object:
//   {"格式": "银河放置存档", "格式版本": 1, "游戏版本": "1.2",
//    "文件": {"版本校验.qdat": "<the file's bytes>", ...}, "校验": "<16 hex digits>"}
// "校验" is the 64-bit FNV-1a hash of the compact form of "文件", so a text cut short or edited by
// hand is refused (it guards against accidents, not against a forger). What each file must hold
// is the game's own business (game/state/save_export.*); this layer checks only the envelope.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

inline constexpr const char* k导出格式 = "银河放置存档";
inline constexpr int k导出格式版本 = 1;
inline constexpr std::size_t k导出最大字节 = 16u << 20;

namespace save_text {

// The "校验" value for a "文件" object: 16 lowercase hex digits.
std::string Checksum(const nlohmann::ordered_json& files);

enum class Verdict {
    Ok,          // marker, a known format version, "文件" an object, the checksum matches
    TooLarge,    // longer than the limit given
    NotExport,   // not JSON of our kind at all (no marker, or no usable version)
    Incomplete,  // begins like ours but is cut short, lacks a part, or fails the checksum
    Newer,       // written by a later format version than this build reads
};

struct Checked {
    Verdict verdict = Verdict::NotExport;
    nlohmann::ordered_json doc;  // the whole text parsed, when it parsed
    std::string version;         // the "格式版本" as written, for Newer
};

// Parses and checks the envelope of an exported text no longer than `max_bytes`.
Checked CheckExportText(const std::string& text, std::size_t max_bytes = k导出最大字节);

}  // namespace save_text
