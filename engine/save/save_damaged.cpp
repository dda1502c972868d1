// Damaged files kept for a later look: "<file>.damaged.<n>" beside the file, numbered upwards,
// the newest kDamagedCopiesKept kept, the same bytes never copied twice.
#include "engine/save/save.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/save/save_internal.hpp"

namespace engine::save {
namespace fs = std::filesystem;
using namespace internal;

namespace {

// "<file>.damaged.<n>" beside `path`, by rising n.
std::vector<fs::path> NumberedCopies(const fs::path& path) {
    std::vector<std::pair<long, fs::path>> found;
    const std::string prefix = path.filename().string() + ".damaged.";
    std::error_code ec;
    // The error_code forms end the loop instead of throwing, so a missing folder simply gives an
    // empty list.
    for (auto it = fs::directory_iterator(path.parent_path(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string digits = name.substr(prefix.size());
        // At most nine digits keeps stol in range even for a 32-bit long: 999999999 is below
        // 2147483647.
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        found.emplace_back(std::stol(digits), it->path());
    }
    // Sorted by number, not by name, so copy 10 comes after copy 9 and back() is the newest.
    std::sort(found.begin(), found.end());
    std::vector<fs::path> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

}  // namespace

namespace internal {

// The caller holds FileMutex, since ReadBytes uses the shared read fault and, when the read fails,
// adds the path to Held.
void KeepDamagedCopyLocked(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return;
    std::optional<std::string> bytes;
    try {
        bytes = ReadBytes(path);
    } catch (const SaveError&) {
        return;
    }
    if (!bytes) return;
    std::vector<fs::path> copies = NumberedCopies(path);
    long next = 1;
    if (!copies.empty()) {
        std::ifstream in(copies.back(), std::ios::binary);
        std::string newest{std::istreambuf_iterator<char>(in), {}};
        if (newest == *bytes) return;  // this damage is already kept
        std::string name = copies.back().filename().string();
        // The number follows the last dot: a newest copy ending in ".damaged.7" makes the next one
        // 8. Counting on from the highest number, not from how many copies there are, avoids
        // reusing a name after old ones were removed.
        next = std::stol(name.substr(name.rfind('.') + 1)) + 1;
    }
    fs::path aside = path;
    aside += ".damaged." + std::to_string(next);
    try {
        AtomicReplace(aside, *bytes);
    } catch (const SaveError&) {
        return;  // best effort: the caller's repair goes on
    }
    copies.push_back(aside);
    // Removes from the oldest end: with six copies, 0 + 5 < 6 removes the first and 1 + 5 < 6
    // stops the loop.
    for (size_t i = 0; i + kDamagedCopiesKept < copies.size(); ++i) fs::remove(copies[i], ec);
}

// The writer's variant takes FileMutex only to copy the read fault, then does its disk work
// unlocked so that other calls need not wait for it. That is why it reads the file itself instead
// of through ReadBytes, and a failed read here just ends the job without holding the file.
void KeepDamagedCopyOnWriter(const fs::path& path) {
    std::function<int(const fs::path&)> fault;
    {
        std::lock_guard lock(FileMutex());
        fault = ReadFault();
    }
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return;
    if (fault && fault(path) != 0) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (in.bad()) return;
    std::vector<fs::path> copies = NumberedCopies(path);
    long next = 1;
    if (!copies.empty()) {
        std::ifstream last(copies.back(), std::ios::binary);
        std::string newest{std::istreambuf_iterator<char>(last), {}};
        if (newest == bytes) return;  // this damage is already kept
        std::string name = copies.back().filename().string();
        next = std::stol(name.substr(name.rfind('.') + 1)) + 1;
    }
    fs::path aside = path;
    aside += ".damaged." + std::to_string(next);
    try {
        AtomicReplaceUnsynced(aside, bytes);
    } catch (const SaveError&) {
        return;  // best effort
    }
    // Comes before the removals below, so the new copy's name is synced before older copies go.
    FsyncFolderNow(path.parent_path());
    copies.push_back(aside);
    for (size_t i = 0; i + kDamagedCopiesKept < copies.size(); ++i) fs::remove(copies[i], ec);
}

}  // namespace internal

void KeepDamagedCopy(std::string_view file) {
    // A bad name is ignored here because PathOf would throw, and this call must not.
    if (!IsPlainName(file)) return;
    std::lock_guard lock(FileMutex());
    // With the writer on, the copy is a job before any later write of the file: nothing waits.
    if (g_background)
        SubmitDamagedCopy(PathOf(file));
    else
        KeepDamagedCopyLocked(PathOf(file));
}

std::vector<fs::path> DamagedCopies(std::string_view file) {
    // Waits first so that copies still queued are in the list, and before taking the lock, because
    // the writer's copy job needs FileMutex itself.
    WaitForWriter();
    std::lock_guard lock(FileMutex());
    return NumberedCopies(PathOf(file));
}

}  // namespace engine::save
