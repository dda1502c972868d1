// The exported save: one text that carries the ten save files from one installation (or build) to
// another. Its envelope (marker, format version, "文件", the FNV-1a "校验") is read and checked in
// game/save_text/export_text.hpp, shared with the server; here each file inside is checked with
// the game's strict readers too. The installation identifier, backups, damaged copies and the lock
// are never part of it.
#pragma once

#include <optional>
#include <string>

#include "game/save_text/export_text.hpp"
#include "game/state/backups.hpp"

inline constexpr const char* k导出文件名 = "银河放置存档.txt";

// The text for the current files on disk.
std::string Fun_导出存档文本(const Zdy_存档集& 存档, const std::string& 游戏版本);

// Checks a text completely; the files when every check holds, else nothing and `错误` holds the
// box text for the player (what is wrong; nothing was changed).
std::optional<Zdy_存档集> Fun_解析存档文本(const std::string& 文本, std::string* 错误);
