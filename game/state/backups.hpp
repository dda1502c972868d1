// Rolling backups of the save and the whole-save switch that restoring one (or importing an
// exported text) goes through.
//
// A backup is a snapshot of the ten save files in "备份/<time>/" in the save folder ("<time>" as
// 2026-12-24_21-30-05, local time). It is written into a hidden folder beside it first, every file
// by the atomic rules, and appears under its name in one rename, so a snapshot is whole or absent.
// Kept: the ten newest, plus the newest of each of the last seven days; the rest are removed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* k备份目录 = "备份";
inline constexpr int k备份最少间隔 = 600;  // seconds between the backups after save-alls
inline constexpr int k保留最新备份 = 10;
inline constexpr int k保留每日备份 = 7;

// File name → bytes of a whole save (a subset of the ten files; a missing one starts fresh).
using Zdy_存档集 = std::map<std::string, std::string>;

struct Zdy_备份信息 {
    std::string 名称;  // the folder's name
    std::string 时间;  // "2026-12-24 21:30:05"
    std::string 星系;  // the galaxy being colonised, empty when unknown
    std::string 能源;  // the energy in stock as the game prints it, empty when unknown
};

// The ten files as they are on disk now (missing and unreadable ones left out).
Zdy_存档集 Fun_读取当前存档();

// Writes a snapshot of the current files and thins the backups. The name, or nothing when there
// was nothing to keep or it failed (logged).
std::optional<std::string> Fun_创建备份(std::int64_t 时间戳);
// A snapshot after a save-all, when the last one is at least k备份最少间隔 old.
void Fun_定时备份(std::int64_t 时间戳);
// Removes the snapshots the keeping rule does not keep, and half-written ones.
void Fun_整理备份(std::int64_t 时间戳);

std::vector<Zdy_备份信息> Fun_列出备份();  // newest first
// A snapshot's files, every one checked with the game's strict readers; nothing when the snapshot
// is gone or any of its files is damaged (`错误` says which).
std::optional<Zdy_存档集> Fun_读取备份(const std::string& 名称, std::string* 错误);
// Galaxy and energy of a save, for the list.
void Fun_概要(const Zdy_存档集& 存档, Zdy_备份信息& 信息);

// Replaces the ten files by `存档` as one step (the files it lacks are removed), after a snapshot
// of the current ones. Throws std::runtime_error when the switch could not be staged; the old
// files then stand. The caller reloads the game from the new files.
void Fun_替换存档(const Zdy_存档集& 存档, std::int64_t 时间戳);

// Every data manager back to what its constructor builds, before a reload from new files.
void Fun_重置所有管理器();
