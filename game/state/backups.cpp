// Snapshots in 备份/, their thinning and listing, and the whole-save switch.
#include "game/state/backups.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/platform/log.hpp"
#include "engine/platform/utf8_path.hpp"
#include "engine/save/save.hpp"
#include "game/numbers/lnumber_json.hpp"
#include "game/numbers/text_format.hpp"
#include "game/state/colonization.hpp"
#include "game/state/global_data.hpp"
#include "game/state/managers.hpp"
#include "game/state/save_files.hpp"
#include "game/state/version_check.hpp"

namespace fs = std::filesystem;

namespace {
// Stamp of the last snapshot written, or of the last timed check that found nothing new. It starts
// at 0 in each run, which Fun_定时备份 takes as "not yet", so the first timed call is not held back by
// the interval.
std::int64_t g_上次备份 = 0;

// Fun_替换存档 fills {0} with the file's name; the text below has no placeholder and is thrown as it
// stands.
constexpr std::string_view k无法读取不切换 =
    "存档文件<color=red>{0}</color>现在无法读取。为了不让它在没有备份的情况下被替换，这次没有替换存档，"
    "当前存档没有改变。请检查存档位置里这个文件的权限和磁盘是否正常，然后重新启动游戏再试。";
constexpr std::string_view k备份失败不切换 =
    "当前存档的备份失败了。为了替换以后还能找回现在的存档，这次没有替换存档，当前存档没有改变。"
    "请检查存档位置里的「备份」文件夹是否可以写入、磁盘是否还有空间，然后再试。";

fs::path Root() {
    return engine::save::Folder() / engine::Utf8Path(k备份目录);
}

// A rename is on disk for certain only once the folder that holds it is synced. A folder that
// cannot be opened is passed over, since the snapshot already stands under its name by then.
void SyncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The length test comes first, so s[i] stays inside the string. The name checks below build on
// this, and the number conversions rely on them: std::stoi and std::stoull throw on text without
// digits.
bool Digits(const std::string& s, size_t from, size_t n) {
    if (s.size() < from + n) return false;
    for (size_t i = from; i < from + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// "00000042_20261224T133005Z": the sequence number and the UTC time.
constexpr size_t kSeqDigits = 8;
bool IsNumberedName(const std::string& name) {
    // 25 characters in all: digits at 0 to 7, '_' at 8, the date at 9 to 16, 'T' at 17, the time
    // at 18 to 23 and 'Z' at 24. The size test goes first because the others index by position.
    return name.size() == kSeqDigits + 17 && Digits(name, 0, kSeqDigits) && name[kSeqDigits] == '_' &&
           Digits(name, kSeqDigits + 1, 8) && name[kSeqDigits + 9] == 'T' &&
           Digits(name, kSeqDigits + 10, 6) && name.back() == 'Z';
}

// An older build's name: the local time "2026-12-24_21-30-05", "-2" … for more in one second.
bool IsLocalTimeName(const std::string& name) {
    if (name.size() < 19 || !Digits(name, 0, 4) || name[4] != '-' || !Digits(name, 5, 2) || name[7] != '-' ||
        !Digits(name, 8, 2) || name[10] != '_' || !Digits(name, 11, 2) || name[13] != '-' ||
        !Digits(name, 14, 2) || name[16] != '-' || !Digits(name, 17, 2))
        return false;
    if (name.size() == 19) return true;
    // One to six digits may follow the second '-', so "…-05-2" has 21 characters and the longest
    // name 26.
    return name[19] == '-' && name.size() > 20 && name.size() <= 26 && Digits(name, 20, name.size() - 20);
}

// The filter for listing, thinning and restoring. The 序号 file and the hidden staging folders match
// neither form, so they are not taken for snapshots.
bool IsSnapshotName(const std::string& name) {
    return IsNumberedName(name) || IsLocalTimeName(name);
}

bool IsOldSaveName(const std::string& name) {
    const std::string prefix = k旧存档前缀;
    // A name shorter than the prefix just compares unequal, so substr runs only when the whole
    // prefix is there. The prefix length counts UTF-8 bytes, not characters.
    return name.compare(0, prefix.size(), prefix) == 0 && IsLocalTimeName(name.substr(prefix.size()));
}

std::uint64_t SequenceOf(const std::string& name) {
    // For names that passed IsNumberedName only. Leading zeros do no harm: "00000042" gives 42.
    return std::stoull(name.substr(0, kSeqDigits));
}

// Unix time of "2026-12-24_21-30-05" read as local time; 0 when it is no time.
std::int64_t FromLocalText(const std::string& text) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0. Only the first 19 characters are read, so
    // a "-2" suffix does not change the time.
    t.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    t.tm_mon = std::stoi(text.substr(5, 2)) - 1;
    t.tm_mday = std::stoi(text.substr(8, 2));
    t.tm_hour = std::stoi(text.substr(11, 2));
    t.tm_min = std::stoi(text.substr(14, 2));
    t.tm_sec = std::stoi(text.substr(17, 2));
    // -1 lets mktime work out whether daylight saving time applied on that date.
    t.tm_isdst = -1;
    const std::time_t v = std::mktime(&t);
    return v == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(v);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at its end. 2026-12-24 keeps 2026 and gives era 5, yoe 26, doy 298 and doe 9794,
    // hence 730485 + 9794 - 719468 = 20811 days.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February month 11; (153 * month + 2) / 5 is the number of days
    // before that month, 31 for April.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::string UtcText(std::int64_t stamp) {  // "20261224T133005Z"
    const std::time_t t = static_cast<std::time_t>(stamp);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

std::int64_t FromUtcText(const std::string& s) {  // of "20261224T133005Z"
    // Character 8 is the 'T' and the final 'Z' is not read. "20261224T133005Z" is 20811 days and
    // 48605 seconds, 1798119005. No time zone enters, so the result is the same wherever the game
    // runs.
    const std::int64_t days =
        DaysFromCivil(std::stoll(s.substr(0, 4)), static_cast<unsigned>(std::stoi(s.substr(4, 2))),
                      static_cast<unsigned>(std::stoi(s.substr(6, 2))));
    return days * 86400 + std::stoll(s.substr(9, 2)) * 3600 + std::stoll(s.substr(11, 2)) * 60 +
           std::stoll(s.substr(13, 2));
}

// The time comes from the name, not from the folder's file times, so copying a save folder does
// not change the age of its backups. A name of no known form gives 0.
std::int64_t TimeOf(const std::string& name) {
    if (IsNumberedName(name)) return FromUtcText(name.substr(kSeqDigits + 1));
    if (IsLocalTimeName(name)) return FromLocalText(name);
    if (IsOldSaveName(name)) return FromLocalText(name.substr(std::string(k旧存档前缀).size()));
    return 0;
}

std::string ShownTime(std::int64_t stamp) {  // "2026-12-24 21:30:05", local time
    std::string text = Fun_时间文本(stamp);
    // Positions 10, 13 and 16 hold the separators before the hour, the minute and the second, so
    // the text must keep that fixed layout.
    text[10] = ' ';
    text[13] = text[16] = ':';
    return text;
}

std::vector<std::string> FoldersIn(const fs::path& folder, bool (*wanted)(const std::string&)) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing; the list then ends
    // with what was found so far, possibly nothing. Directory order is unspecified, so callers
    // sort the names themselves.
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code dir;
        // The name is tested first, so only matching entries are looked up on disk. A failed
        // lookup has its own error code and skips that entry without ending the loop.
        if (wanted(name) && it->is_directory(dir)) names.push_back(name);
    }
    return names;
}

// Oldest first: the local-time names of older builds by their names ("…-05" before "…-05-2"),
// then the numbered ones by their numbers.
std::vector<std::string> SnapshotNames() {
    std::vector<std::string> names = FoldersIn(Root(), IsSnapshotName);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const bool an = IsNumberedName(a), bn = IsNumberedName(b);
        // With one name of each kind, a goes first exactly when b is the numbered one.
        if (an != bn) return bn;
        if (an) return SequenceOf(a) < SequenceOf(b);
        std::string x = a.substr(0, 19), y = b.substr(0, 19);
        if (x != y) return x < y;
        // Within one second the shorter name is the earlier one: "-2" comes before "-10", which
        // plain text order would turn round.
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;
    });
    return names;
}

// The next sequence number: above the one kept in 备份/序号 and above every numbered folder (a
// lost or older 序号 file never makes a number twice).
std::uint64_t NextSequence(const std::vector<std::string>& names) {
    std::uint64_t last = 0;
    std::ifstream in(Root() / engine::Utf8Path(k备份序号文件));
    unsigned long long stored = 0;
    // A missing file, or one that does not start with a number, leaves last at 0, and the folder
    // names decide alone. With 41 stored and a folder 00000043 the next number is 44.
    if (in >> stored) last = stored;
    for (const auto& name : names)
        if (IsNumberedName(name)) last = std::max<std::uint64_t>(last, SequenceOf(name));
    return last + 1;
}

// The files of a snapshot folder as they are, without checks (to compare with the save).
std::optional<Zdy_存档集> RawFiles(const fs::path& folder) {
    Zdy_存档集 out;
    std::error_code ec;
    for (const auto& f : Fun_存档文件表()) {
        fs::path path = folder / engine::Utf8Path(f.文件);
        if (!fs::exists(path, ec)) continue;
        std::ifstream in(path, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), {}};
        // SameAsNewest treats nothing as "different", so a snapshot that cannot be read leads to a
        // new one being taken.
        if (in.bad()) return std::nullopt;
        out[f.文件] = std::move(bytes);
    }
    return out;
}

// The current files for a snapshot: strict ones fail on a file that cannot be read.
Zdy_存档集 ReadCurrent(bool strict) {
    Zdy_存档集 out;
    for (const auto& f : Fun_存档文件表()) {
        try {
            // A missing file is no error in either mode: it yields no bytes and is left out. Only
            // a read that throws is treated differently by the two modes.
            if (auto bytes = engine::save::ReadFileBytes(f.文件)) out[f.文件] = std::move(*bytes);
        } catch (const std::exception& e) {
            if (strict) throw std::runtime_error(f.文件 + ": " + e.what());
            engine::Log("备份 跳过 " + f.文件 + ": " + e.what());
        }
    }
    return out;
}

// Writes the snapshot; its name, or nothing when there are no files. Throws on failure.
std::optional<std::string> WriteSnapshot(const Zdy_存档集& files, std::int64_t 时间戳) {
    // Returning here creates no folder and uses up no number.
    if (files.empty()) return std::nullopt;
    const fs::path root = Root();
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) throw std::runtime_error(ec.message());
    const std::uint64_t seq = NextSequence(SnapshotNames());
    std::string number = std::to_string(seq);
    // IsNumberedName wants exactly eight digits, so 42 has to become "00000042" or the folder
    // would not be listed again.
    if (number.size() < kSeqDigits) number.insert(0, kSeqDigits - number.size(), '0');
    const std::string name = number + "_" + UtcText(时间戳);
    // The leading dot and ".tmp" keep the folder out of SnapshotNames while it is being filled,
    // and let Fun_整理备份 recognise it as a leftover if the run stops or a write throws.
    const fs::path staging = root / ("." + name + ".tmp");
    // Files left by an interrupted attempt under the same name must not mix with the new ones. The
    // error code is overwritten by the next call, which is the one that counts.
    fs::remove_all(staging, ec);
    fs::create_directories(staging, ec);
    if (ec) throw std::runtime_error(ec.message());
    for (const auto& [file, bytes] : files)
        engine::save::WriteFileAtomic(staging / engine::Utf8Path(file), bytes);
    // Staging lies in the same folder as the final name, so the rename stays on one file system
    // and does not turn into a copy.
    fs::rename(staging, root / name, ec);
    if (ec) {
        std::error_code rm;
        fs::remove_all(staging, rm);
        throw std::runtime_error("rename: " + ec.message());
    }
    SyncFolder(root);
    // The snapshot is complete by now, so failing to store the number must not make it count as
    // failed.
    try {
        engine::save::WriteFileAtomic(root / engine::Utf8Path(k备份序号文件), std::to_string(seq) + "\n");
    } catch (const std::exception& e) {
        engine::Log(std::string("备份序号 未写入: ") + e.what());  // the folder names carry it
    }
    // Set only after success, so a failed attempt does not make Fun_定时备份 wait out the interval.
    g_上次备份 = 时间戳;
    // The new snapshot has the highest number and is therefore among the ten newest, so this
    // thinning cannot remove it.
    Fun_整理备份(时间戳);
    return name;
}

// Turns a failure into a log line so that play goes on. The caller cannot tell a failure from an
// empty save; Fun_替换存档 needs to, so it calls WriteSnapshot directly.
std::optional<std::string> SnapshotLogged(const Zdy_存档集& files, std::int64_t 时间戳) {
    try {
        return WriteSnapshot(files, 时间戳);
    } catch (const std::exception& e) {
        engine::Log(std::string("备份失败: ") + e.what());
        return std::nullopt;
    }
}

// Fields that only follow the clock: the quit time (written by every quit and pause) and the
// daily countdown. A save that differs from a snapshot in these alone holds no new progress.
struct ClockField {
    const char* file;
    const char* key;
    const char* field;
};
// A field added here no longer causes an automatic snapshot by changing alone. The file names must
// be spelled as in Fun_存档文件表, since they are compared as text.
constexpr ClockField kClockFields[] = {{"离线数据.qdat", "离线数据", "下线时间戳"},
                                       {"一日刷新.qdat", "一日刷新", "剩余时间"}};

// A file's bytes for the comparison: without the clock fields (as they are when it does not parse).
std::string Comparable(const std::string& file, const std::string& bytes) {
    bool clocked = false;
    for (const ClockField& c : kClockFields) clocked |= file == c.file;
    if (!clocked) return bytes;
    try {
        nlohmann::ordered_json doc = engine::save::ParseSaveText(bytes, file);
        for (const ClockField& c : kClockFields)
            if (file == c.file)
                if (auto it = doc.find(c.key); it != doc.end() && it->is_object()) it->erase(c.field);
        // Writing the document out again also evens out whitespace, while ordered_json keeps the
        // key order, so a different order still counts as a change.
        return doc.dump();
    } catch (const std::exception&) {
        return bytes;
    }
}

// True when the newest snapshot holds these files, up to the clock fields.
bool SameAsNewest(const Zdy_存档集& files) {
    std::vector<std::string> names = SnapshotNames();
    if (names.empty()) return false;
    std::optional<Zdy_存档集> newest = RawFiles(Root() / names.back());
    // Equal counts, together with every file being found below, mean that both sets hold the same
    // names; a file added or removed counts as a change.
    if (!newest || newest->size() != files.size()) return false;
    for (const auto& [file, bytes] : files) {
        auto it = newest->find(file);
        if (it == newest->end() || Comparable(file, it->second) != Comparable(file, bytes)) return false;
    }
    return true;
}
}  // namespace

Zdy_存档集 Fun_读取当前存档() {
    return ReadCurrent(false);
}

std::optional<std::string> Fun_创建备份(std::int64_t 时间戳) {
    // No comparison with the newest snapshot here: a backup asked for is written even when nothing
    // changed.
    return SnapshotLogged(ReadCurrent(false), 时间戳);
}

std::optional<std::string> Fun_启动备份(std::int64_t 时间戳) {
    // Read once, so the bytes compared are the very bytes that get written.
    Zdy_存档集 files = ReadCurrent(false);
    if (SameAsNewest(files)) return std::nullopt;
    return SnapshotLogged(files, 时间戳);
}

void Fun_定时备份(std::int64_t 时间戳) {
    // After a backup at 1000, a call at 1599 returns and one at 1600 goes on. The last condition
    // lets a call at 900 through: when the clock was set back, backups would otherwise stop until
    // it caught up.
    if (g_上次备份 != 0 && 时间戳 - g_上次备份 < k备份最少间隔 && 时间戳 >= g_上次备份) return;
    Zdy_存档集 files = ReadCurrent(false);
    if (SameAsNewest(files)) {
        // An unchanged save restarts the interval too, which spares reading and comparing all
        // files at every save-all.
        g_上次备份 = 时间戳;
        return;
    }
    SnapshotLogged(files, 时间戳);
}

void Fun_整理备份(std::int64_t 时间戳) {
    const std::vector<std::string> names = SnapshotNames();  // oldest first
    std::set<std::string> keep;
    // The sizes are unsigned, so the subtraction is done only when it cannot wrap. With 13 names
    // the loop starts at 3 and keeps the last ten.
    for (size_t i = names.size() > k保留最新备份 ? names.size() - k保留最新备份 : 0; i < names.size(); ++i)
        keep.insert(names[i]);
    // By age, newest first: all of the last hour, then the newest of each hour and each day. A time
    // after now (the clock went back since) counts as new.
    std::set<std::int64_t> hours, days;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        const std::int64_t t = TimeOf(*it);
        const std::int64_t age = 时间戳 - t;
        if (age < k全部保留秒) {
            keep.insert(*it);
        } else if (age < k每小时保留秒) {
            // Going from newest to oldest, the first snapshot to claim an hour is that hour's
            // newest. Hours are whole UTC hours, not counted back from now: 7300 and 10700 both
            // fall in hour 2, and 10700 is kept.
            if (hours.insert(t / 3600).second) keep.insert(*it);
        } else if (age < k每天保留秒) {
            // Days are UTC days with a set of their own, so a snapshot kept for its hour does not
            // use up its day. Anything older than a week stays only as one of the ten newest.
            if (days.insert(t / 86400).second) keep.insert(*it);
        }
    }
    std::error_code ec;
    for (const auto& name : names)
        if (!keep.count(name)) fs::remove_all(Root() / name, ec);
    // Half-written snapshots of an earlier run.
    for (auto it = fs::directory_iterator(Root(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0) {
            std::error_code rm;
            fs::remove_all(it->path(), rm);
        }
    }
}

void Fun_概要(const Zdy_存档集& 存档, Zdy_备份信息& 信息) {
    // Each half has its own try, so a damaged file leaves only its own text empty and the other is
    // still shown.
    try {
        if (auto it = 存档.find("殖民数据.qdat"); it != 存档.end()) {
            auto doc = engine::save::ParseSaveText(it->second, it->first);
            int id = doc.at("殖民数据").value("殖民ID", 0);
            const auto& all = Date_殖民数据::GetInstance().List_所有星系;
            // The stored ID may be one past the last galaxy, so it is clamped before indexing: 26
            // reads entry 25.
            信息.星系 = all[static_cast<size_t>(std::clamp(id, 0, static_cast<int>(all.size()) - 1))];
        } else {
            // A save without this file starts afresh, which means the first galaxy.
            信息.星系 = Date_殖民数据::GetInstance().List_所有星系.front();
        }
    } catch (const std::exception&) {
    }
    try {
        // A save with no warehouse file or no 能源 entry shows the default value of LNumber; only
        // damaged data leaves the text empty.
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
    auto add = [&out](const std::string& name, bool old) {
        Zdy_备份信息 info;
        info.名称 = name;
        info.旧存档 = old;
        info.时间戳 = TimeOf(name);
        info.时间 = ShownTime(info.时间戳);
        std::string ignored;
        // A damaged backup still gets its row with name and time, only without galaxy and energy.
        // Every file of every backup is read and checked here, so the cost grows with their
        // number.
        if (auto files = Fun_读取备份(name, &ignored)) Fun_概要(*files, info);
        out.push_back(std::move(info));
    };
    std::vector<std::string> names = SnapshotNames();
    for (auto it = names.rbegin(); it != names.rend(); ++it) add(*it, false);
    std::vector<std::string> old = FoldersIn(engine::save::Folder(), IsOldSaveName);
    std::sort(old.begin(), old.end(), [](const std::string& a, const std::string& b) {
        const std::int64_t x = TimeOf(a), y = TimeOf(b);
        // These folders have no sequence number, so time decides, newest first, and the name
        // settles equal times to keep the order strict.
        return x != y ? x > y : a > b;
    });
    for (const auto& name : old) add(name, true);
    return out;
}

std::string Fun_多久以前(std::int64_t 时间戳, std::int64_t 现在) {
    const std::int64_t age = 现在 - 时间戳;
    if (age < 0) return {};
    // Units are cut down, not rounded: 3599 seconds is 59 minutes and 3600 is 1 hour.
    if (age < 60) return "刚刚";
    if (age < 3600) return std::to_string(age / 60) + " 分钟前";
    if (age < 86400) return std::to_string(age / 3600) + " 小时前";
    return std::to_string(age / 86400) + " 天前";
}

std::optional<Zdy_存档集> Fun_读取备份(const std::string& 名称, std::string* 错误) {
    const bool old = IsOldSaveName(名称);
    // The name is checked before a path is built from it, so only a folder name of a known form is
    // ever joined to the save folder.
    if (!old && !IsSnapshotName(名称)) {
        if (错误) *错误 = "no such backup";
        return std::nullopt;
    }
    const fs::path folder = (old ? engine::save::Folder() : Root()) / engine::Utf8Path(名称);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        if (错误) *错误 = "no such backup";
        return std::nullopt;
    }
    Zdy_存档集 out;
    for (const auto& f : Fun_存档文件表()) {
        fs::path path = folder / engine::Utf8Path(f.文件);
        // A missing file is allowed and stays out of the set; Fun_替换存档 then removes the current
        // one.
        if (!fs::exists(path, ec)) continue;
        std::ifstream in(path, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (!in.is_open() || in.bad()) {
            if (错误) *错误 = f.文件 + ": cannot read";
            return std::nullopt;
        }
        // One damaged file refuses the whole backup, so a restore does not mix good files with
        // missing progress.
        if (std::string why = Fun_校验存档文件(f, bytes); !why.empty()) {
            if (错误) *错误 = why;
            return std::nullopt;
        }
        out[f.文件] = std::move(bytes);
    }
    // The gate moved these files without their version record: the restored save carries this
    // build's, or the next start's gate would move it aside again.
    if (old && !out.count("版本校验.qdat")) {
        nlohmann::ordered_json doc;
        doc["版本校验"]["校验版本号"] = k当前存档版本;
        out["版本校验.qdat"] = doc.dump(2) + "\n";
    }
    return out;
}

void Fun_替换存档(const Zdy_存档集& 存档, std::int64_t 时间戳) {
    // A file held after a failed read has no copy anywhere: the switch would replace it unseen.
    for (const auto& f : Fun_存档文件表())
        if (engine::save::IsHeld(f.文件)) {
            engine::Log("存档切换被拒: " + f.文件 + " 无法读取");
            throw Zdy_切换被拒(TextFormat(k无法读取不切换, f.文件));
        }
    // The current files first, every one of them, so the switch itself can be undone.
    try {
        // With no current files at all WriteSnapshot returns without throwing, and the switch goes
        // ahead, as there is nothing to lose.
        WriteSnapshot(ReadCurrent(true), 时间戳);
    } catch (const std::exception& e) {
        engine::Log(std::string("备份失败: ") + e.what());
        engine::Log("存档切换被拒: 当前存档的备份失败");
        // Zdy_切换被拒 derives from std::runtime_error, which the failed switch below throws, so a
        // caller that treats them differently has to catch this type first.
        throw Zdy_切换被拒(std::string(k备份失败不切换));
    }
    engine::save::FileSet set;
    // Every file of the table gets an entry, an empty one where 存档 has none. Leaving it out would
    // let an old file stay among the new ones.
    for (const auto& f : Fun_存档文件表()) {
        auto it = 存档.find(f.文件);
        if (it != 存档.end())
            set.emplace_back(f.文件, it->second);
        else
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
    // Assigning over the instance keeps its address, so references to it held elsewhere stay valid
    // and see the fresh values.
    Date_全局数据::GetInstance() = Date_全局数据();
    for (const DataManager& m : DataManagers()) m.reset();
}
