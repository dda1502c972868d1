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
#include "game/state/save_files.hpp"

inline constexpr const char* k导出文件名 = "银河放置存档.txt";

// Every save file of this build as it is on disk, for an export: nothing when one cannot be read or
// is missing, and `错误` then holds the box text naming it (an export never leaves a file out).
std::optional<Zdy_存档集> Fun_读取导出存档(std::string* 错误);

// The text for the current files on disk.
std::string Fun_导出存档文本(const Zdy_存档集& 存档, const std::string& 游戏版本);

// True when a text written by game version `文本版本` must hold `文件`: a file every build writes,
// or one first written by an older version than the text's ("1.10" is newer than "1.9"; a version
// that is not numbers counts as the oldest). A file added in the text's own version may be missing,
// for builds of that version before it.
bool Fun_导出必需(const Zdy_存档文件& 文件, const std::string& 文本版本);

// Checks a text completely; the files when every check holds, else nothing and `错误` holds the
// box text for the player (what is wrong; nothing was changed). Every file the text's game version
// wrote must be there (Fun_导出必需); each file's records are read strictly (a required field
// missing or a field no build knows is damage).
std::optional<Zdy_存档集> Fun_解析存档文本(const std::string& 文本, std::string* 错误);
