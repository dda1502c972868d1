// The ten data managers in their load order, with what each keeps on disk. Load-all, save-all and
// clearing the save walk this one list, and so do the tests and the bench: a new manager is added
// here and nowhere else.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DataManager {
    std::string_view name;               // the class name without "Date_" (also the log's name)
    std::string_view file;               // its save file in the data folder
    std::vector<std::string_view> keys;  // the keys it writes into that file, in writing order
    bool keptByClear;                    // clearing the save leaves this file (the version gate)
    void (*load)();                      // Fun_本地读取
    void (*save)();                      // Fun_本地保存
    void (*reset)();                     // back to what its constructor builds (tests, bench)
    // Empty: every build writes this file, so an exported save must hold it. A manager added
    // later gives the game version that first writes its file: exports of that version or older
    // may lack it (see save_export.hpp).
    std::string_view since = {};
};

// The managers: version gate first (it may clear the others before they load), daily reset
// last (it reads what the others loaded).
const std::vector<DataManager>& DataManagers();

// Fun_本地读取 of every manager in the load order.
void LoadAllData();
// Fun_本地保存 of every manager in the same order, unless Date_全局数据::G_保存存档 is false. A
// file that cannot be written is logged, keeps its previous contents, and the managers after it
// still save; the player is told once which files failed (again only after a save-all that fully
// succeeded). A file held after a failed read is left alone without that notice. True when every
// file was written or already held what it should.
bool SaveAllData();
// The wall-clock time (Unix seconds) of the last save-all whose files all reached the disk, or of
// the load-all when none has yet: progress since then is not saved.
std::int64_t Fun_最后存档完成时间();
// "21:30:05", the local time of Fun_最后存档完成时间 for the player.
std::string Fun_最后存档完成文本();
// Run every second: when a save-all handed to the writer thread has not reached the disk for
// k存档缓慢秒数, tells the player once (the save is slow, the disk may be full or failing, and the
// progress since the last save on disk is not yet saved); again only after the writer caught up.
void Fun_检查存档写入(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
inline constexpr int k存档缓慢秒数 = 5;

// Deletes the save files of every manager but the version gate; with 是否退出 it first blocks every
// later save-all and then asks the application to quit. A file that cannot be deleted is logged
// and the others still go.
void ClearSaveFiles(bool 是否退出);
