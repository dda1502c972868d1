// Snapshots in 备份/, their thinning and listing, and the whole-save switch.
#include "game/state/backups.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <system_error>

#include "engine/platform/log.hpp"
#include "engine/platform/utf8_path.hpp"
#include "engine/save/save.hpp"
#include "game/numbers/lnumber_json.hpp"
#include "game/state/colonization.hpp"
#include "game/state/global_data.hpp"
#include "game/state/managers.hpp"
#include "game/state/save_files.hpp"

namespace fs = std::filesystem;

namespace {
// Time of the last successful snapshot in this run, 0 when there is none yet. It is not saved, so
// the first timed call after a start is not held back by the interval.
std::int64_t g_上次备份 = 0;

fs::path Root() {
    return engine::save::Folder() / engine::Utf8Path(k备份目录);
}

// A rename is a change to the parent folder, so the folder itself must be synced for the new name
// to survive a power loss. Failures are ignored because the snapshot already stands under its
// name.
void SyncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A snapshot's folder name is its time text, with "-2", "-3" … for more in the same second.
bool IsSnapshotName(const std::string& name) {
    // 19 is the length of "2026-12-24_21-30-05"; testing it first keeps the indexes in range.
    // Staging folders start with a dot and fail the digit test, so they are never listed as
    // snapshots.
    return name.size() >= 19 && name[0] >= '0' && name[0] <= '9' && name[4] == '-' && name[10] == '_';
}

std::vector<std::string> SnapshotNames() {  // oldest first
    std::vector<std::string> names;
    // With an error code, a backup folder that does not exist yet gives an empty list instead of
    // an exception.
    std::error_code ec;
    for (auto it = fs::directory_iterator(Root(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (IsSnapshotName(name) && it->is_directory(ec)) names.push_back(name);
    }
    // "…-05" before "…-05-2": shorter first within the same second.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // The first 19 characters are zero-padded from year to second, so text order is time
        // order. Comparing lengths next puts "-9" before "-10", which plain text order would
        // reverse.
        std::string x = a.substr(0, 19), y = b.substr(0, 19);
        if (x != y) return x < y;
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;
    });
    return names;
}
}  // namespace

Zdy_存档集 Fun_读取当前存档() {
    Zdy_存档集 out;
    for (const auto& f : Fun_存档文件表()) {
        try {
            if (auto bytes = engine::save::ReadFileBytes(f.文件)) out[f.文件] = std::move(*bytes);
        } catch (const std::exception& e) {
            // A file that throws costs only itself; the remaining files are still collected, so
            // the set may be partial.
            engine::Log("备份 跳过 " + f.文件 + ": " + e.what());
        }
    }
    return out;
}

std::optional<std::string> Fun_创建备份(std::int64_t 时间戳) {
    try {
        Zdy_存档集 files = Fun_读取当前存档();
        // Returns before any folder is created, so a game without save files leaves no empty
        // snapshot.
        if (files.empty()) return std::nullopt;
        const fs::path root = Root();
        std::error_code ec;
        fs::create_directories(root, ec);
        if (ec) throw std::runtime_error(ec.message());
        std::string name = Fun_时间文本(时间戳);
        // The first free name wins: a second snapshot in the same second gets "-2", a third "-3".
        for (int n = 2; fs::exists(root / name, ec); ++n)
            name = Fun_时间文本(时间戳) + "-" + std::to_string(n);
        // Staging lies in the same folder as the final name, so the rename below stays within one
        // file system. Clearing it first keeps leftovers of an interrupted attempt from being
        // mixed into this snapshot.
        const fs::path staging = root / ("." + name + ".tmp");
        fs::remove_all(staging, ec);
        fs::create_directories(staging, ec);
        if (ec) throw std::runtime_error(ec.message());
        for (const auto& [file, bytes] : files)
            engine::save::WriteFileAtomic(staging / engine::Utf8Path(file), bytes);
        // This is the point where the snapshot comes into being, so it must follow the last file
        // write. If it fails, the staging folder is removed and the throw ends in the handler
        // below, which logs it and returns nothing.
        fs::rename(staging, root / name, ec);
        if (ec) {
            fs::remove_all(staging, ec);
            throw std::runtime_error("rename: " + ec.message());
        }
        SyncFolder(root);
        // Set only after the rename, so a failed attempt does not start the waiting time and the
        // next timed call tries again.
        g_上次备份 = 时间戳;
        Fun_整理备份(时间戳);
        return name;
    } catch (const std::exception& e) {
        engine::Log(std::string("备份失败: ") + e.what());
        return std::nullopt;
    }
}

void Fun_定时备份(std::int64_t 时间戳) {
    // With the last snapshot at 1000, a call at 1599 is skipped and one at 1600 makes a snapshot.
    // A time before the last one, after the clock was set back, also makes one instead of waiting
    // for the clock to catch up.
    if (g_上次备份 != 0 && 时间戳 - g_上次备份 < k备份最少间隔 && 时间戳 >= g_上次备份) return;
    Fun_创建备份(时间戳);
}

void Fun_整理备份(std::int64_t 时间戳) {
    std::vector<std::string> names = SnapshotNames();
    std::set<std::string> keep;
    // The size test avoids an unsigned subtraction below zero: 13 names start at index 3, ten or
    // fewer at 0.
    for (size_t i = names.size() > k保留最新备份 ? names.size() - k保留最新备份 : 0; i < names.size(); ++i)
        keep.insert(names[i]);
    // Day 0 is the date of 时间戳 itself. Scanning from the newest end finds each day's last
    // snapshot, and a day without one adds nothing. The set merges this with the newest ten, so
    // overlaps do no harm.
    for (int day = 0; day < k保留每日备份; ++day) {
        const std::string date = Fun_时间文本(时间戳 - std::int64_t{day} * 86400).substr(0, 10);
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            if (it->compare(0, 10, date) == 0) {
                keep.insert(*it);
                break;
            }
    }
    // Removal errors are ignored; a folder that could not be deleted is met again at the next
    // thinning.
    std::error_code ec;
    for (const auto& name : names)
        if (!keep.count(name)) fs::remove_all(Root() / name, ec);
    // Half-written snapshots of an earlier run.
    for (auto it = fs::directory_iterator(Root(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        // The length test keeps the subtraction in range and demands some text between the dot and
        // ".tmp".
        if (name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0 &&
            name != "." + Fun_时间文本(时间戳) + ".tmp") {
            std::error_code rm;
            fs::remove_all(it->path(), rm);
        }
    }
}

// The two parts have separate handlers, so a damaged colony file leaves only the galaxy empty and
// the energy is still read.
void Fun_概要(const Zdy_存档集& 存档, Zdy_备份信息& 信息) {
    try {
        if (auto it = 存档.find("殖民数据.qdat"); it != 存档.end()) {
            auto doc = engine::save::ParseSaveText(it->second, it->first);
            int id = doc.at("殖民数据").value("殖民ID", 0);
            const auto& all = Date_殖民数据::GetInstance().List_所有星系;
            // The clamp keeps a damaged index inside the list: with its 26 names, 30 shows the
            // last galaxy and -1 the first.
            信息.星系 = all[static_cast<size_t>(std::clamp(id, 0, static_cast<int>(all.size()) - 1))];
        } else {
            // A save without this file starts colonisation afresh, which means index 0.
            信息.星系 = Date_殖民数据::GetInstance().List_所有星系.front();
        }
    } catch (const std::exception&) {
    }
    try {
        LNumber energy;
        if (auto it = 存档.find("库存数据.qdat"); it != 存档.end()) {
            auto doc = engine::save::ParseSaveText(it->second, it->first);
            const auto& stock = doc.at("库存数据");
            if (auto e = stock.find("能源"); e != stock.end())
                lnumber_json_detail::Read(e->at("当前库存"), energy);
        }
        信息.能源 = energy.ToString();
    } catch (const std::exception&) {
    }
}

std::vector<Zdy_备份信息> Fun_列出备份() {
    std::vector<Zdy_备份信息> out;
    std::vector<std::string> names = SnapshotNames();
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        Zdy_备份信息 info;
        info.名称 = *it;
        // From "2026-12-24_21-30-05-2" this takes the date and "21-30-05", dropping the suffix.
        // The replacement starts at index 11, so the dashes of the date stay.
        info.时间 = it->substr(0, 10) + " " + it->substr(11, 8);
        std::replace(info.时间.begin() + 11, info.时间.end(), '-', ':');
        std::string ignored;
        // A snapshot that fails its checks is still listed, with galaxy and energy empty. Each
        // listing reads and checks the files of every snapshot, so its cost grows with their
        // number.
        if (auto files = Fun_读取备份(*it, &ignored)) Fun_概要(*files, info);
        out.push_back(std::move(info));
    }
    return out;
}

std::optional<Zdy_存档集> Fun_读取备份(const std::string& 名称, std::string* 错误) {
    // The name becomes part of a path, so one that could lead out of the backup folder is refused
    // before the path is built.
    if (!IsSnapshotName(名称) || 名称.find('/') != std::string::npos ||
        名称.find("..") != std::string::npos) {
        if (错误) *错误 = "no such backup";
        return std::nullopt;
    }
    const fs::path folder = Root() / 名称;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        if (错误) *错误 = "no such backup";
        return std::nullopt;
    }
    Zdy_存档集 out;
    for (const auto& f : Fun_存档文件表()) {
        fs::path path = folder / engine::Utf8Path(f.文件);
        // A file absent from the snapshot is no error; it is left out of the result, and Fun_替换存档
        // takes that as a file to remove.
        if (!fs::exists(path, ec)) continue;
        std::ifstream in(path, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (in.bad()) {
            if (错误) *错误 = f.文件 + ": cannot read";
            return std::nullopt;
        }
        // One damaged file rejects the whole snapshot, so a caller never gets a mix of good files
        // and gaps caused by damage.
        if (std::string why = Fun_校验存档文件(f, bytes); !why.empty()) {
            if (错误) *错误 = why;
            return std::nullopt;
        }
        out[f.文件] = std::move(bytes);
    }
    return out;
}

// 存档 holds the bytes in memory, so the thinning done by the snapshot below may delete the very
// folder they were read from without affecting the switch.
void Fun_替换存档(const Zdy_存档集& 存档, std::int64_t 时间戳) {
    Fun_创建备份(时间戳);  // the current files first, so the switch itself can be undone
    // A file of the table becomes a write, or a removal when its value is nullopt; a held file
    // missing from 存档 stays out of the set and is not touched.
    engine::save::FileSet set;
    for (const auto& f : Fun_存档文件表()) {
        auto it = 存档.find(f.文件);
        if (it != 存档.end())
            set.emplace_back(f.文件, it->second);
        else if (!engine::save::IsHeld(f.文件))  // a file that could not be read is never removed
            set.emplace_back(f.文件, std::nullopt);
    }
    try {
        engine::save::ReplaceFiles(set);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("存档切换失败: ") + e.what());
    }
    engine::Log("存档已整体替换");
}

void Fun_重置所有管理器() {
    // Assigning into the existing instance keeps its address, so references to the singleton stay
    // valid.
    Date_全局数据::GetInstance() = Date_全局数据();
    for (const DataManager& m : DataManagers()) m.reset();
}
