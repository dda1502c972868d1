// The exported save: one text that carries the ten save files from one installation (or build) to
// another. A JSON object:
//   {"格式": "银河放置存档", "格式版本": 1, "游戏版本": "1.2",
//    "文件": {"版本校验.qdat": "<the file's bytes>", ...}, "校验": "<16 hex digits>"}
// "校验" is the 64-bit FNV-1a hash of the compact form of "文件", so a text cut short or edited by
// hand is refused (it guards against accidents, not against a forger). The installation identifier,
// backups, damaged copies and the lock are never part of it.
#pragma once

#include <optional>
#include <string>

#include "game/state/backups.hpp"

inline constexpr const char* k导出格式 = "银河放置存档";
inline constexpr int k导出格式版本 = 1;
inline constexpr size_t k导出最大字节 = 16u << 20;
inline constexpr const char* k导出文件名 = "银河放置存档.txt";

// The text for the current files on disk.
std::string Fun_导出存档文本(const Zdy_存档集& 存档, const std::string& 游戏版本);

// Checks a text completely; the files when every check holds, else nothing and `错误` holds the
// box text for the player (what is wrong; nothing was changed).
std::optional<Zdy_存档集> Fun_解析存档文本(const std::string& 文本, std::string* 错误);
