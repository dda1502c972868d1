// Rolling backups of the save and the whole-save switch that restoring one (or importing an
// exported text) goes through.
//
// A backup is a snapshot of the ten save files in "备份/<n>_<UTC time>/" in the save folder: <n> is
// a sequence number that only grows (the last one given is kept in "备份/序号", and is never below
// the highest folder's), and the time (20261224T133005Z) is UTC; the list shows local time. They
// are ordered by the number alone, so a clock or a time zone that goes back changes no order.
// Folders of older builds, named by local time ("2026-12-24_21-30-05", "-2" … for more in one
// second), are ordered by their names before every numbered one, and are listed, restored and
// thinned like them. A snapshot is written into a hidden folder beside it first, every file by the
// atomic rules, and appears under its name in one rename, so it is whole or absent.
//
// Kept (Fun_整理备份): every snapshot of the last hour, the newest of each hour of the last day, the
// newest of each day of the last week, and always the ten newest by number, whatever the clock
// says (so the snapshot taken before a switch survives the start that follows it). A start or a
// timed backup is taken only when the save differs from the newest snapshot.
//
// The version gate's "旧存档-<time>/" folders (beside 备份/) are listed after the snapshots and can
// be restored too; nothing here removes them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

inline constexpr const char* k备份目录 = "备份";
inline constexpr const char* k备份序号文件 = "序号";
inline constexpr const char* k旧存档前缀 = "旧存档-";
inline constexpr int k备份最少间隔 = 600;  // seconds between the backups after save-alls
inline constexpr int k保留最新备份 = 10;
inline constexpr std::int64_t k全部保留秒 = 3600;       // every snapshot younger than this
inline constexpr std::int64_t k每小时保留秒 = 86400;    // then one per hour
inline constexpr std::int64_t k每天保留秒 = 7 * 86400;  // then one per day

// File name → bytes of a whole save (a subset of the ten files; a missing one starts fresh).
using Zdy_存档集 = std::map<std::string, std::string>;

struct Zdy_备份信息 {
    std::string 名称;         // the folder's name (in 备份/, or the save folder's 旧存档-…)
    std::string 时间;         // local time, "2026-12-24 21:30:05"
    std::int64_t 时间戳 = 0;  // Unix time of the snapshot
    bool 旧存档 = false;      // a folder of the version gate
    std::string 星系;         // the galaxy being colonised, empty when unknown
    std::string 能源;         // the energy in stock as the game prints it, empty when unknown
};

// A whole-save switch that did not go ahead; what() is the box text (what to check). Nothing was
// changed.
struct Zdy_切换被拒 : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The ten files as they are on disk now (missing and unreadable ones left out).
Zdy_存档集 Fun_读取当前存档();

// Writes a snapshot of the current files and thins the backups. The name, or nothing when there
// was nothing to keep or it failed (logged).
std::optional<std::string> Fun_创建备份(std::int64_t 时间戳);
// The snapshot of a start: only when the save differs from the newest snapshot.
std::optional<std::string> Fun_启动备份(std::int64_t 时间戳);
// A snapshot after a save-all, when the last one is at least k备份最少间隔 old and the save
// changed since the newest snapshot.
void Fun_定时备份(std::int64_t 时间戳);
// Removes the snapshots the keeping rule does not keep, and half-written ones.
void Fun_整理备份(std::int64_t 时间戳);

std::vector<Zdy_备份信息> Fun_列出备份();  // snapshots newest first, then the 旧存档 folders
// "刚刚", "5 分钟前", "3 小时前", "2 天前"; empty for a time after 现在 (the clock went back).
std::string Fun_多久以前(std::int64_t 时间戳, std::int64_t 现在);
// A snapshot's (or a 旧存档 folder's) files, every one checked with the game's strict readers;
// nothing when it is gone or any of its files is damaged (`错误` says which). A 旧存档 folder lacks
// the version record: the current one is added, so the gate does not move the restored save again.
std::optional<Zdy_存档集> Fun_读取备份(const std::string& 名称, std::string* 错误);
// Galaxy and energy of a save, for the list.
void Fun_概要(const Zdy_存档集& 存档, Zdy_备份信息& 信息);

// Replaces the ten files by `存档` as one step (the files it lacks are removed), after a snapshot
// of the current ones. Refused (Zdy_切换被拒, nothing changed) while a save file is held
// unreadable, or when that snapshot cannot be written. Throws std::runtime_error when the switch
// could not be staged; the old files then stand. The caller reloads the game from the new files.
void Fun_替换存档(const Zdy_存档集& 存档, std::int64_t 时间戳);

// Every data manager back to what its constructor builds, before a reload from new files.
void Fun_重置所有管理器();
