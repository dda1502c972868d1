// The save library's file handling: name checks, parsing, merging a key into a file and the atomic
// replace (temporary file in the same folder, fsync, rename, fsync of the folder).
#include "engine/save/save.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "engine/platform/app_info.hpp"
#include "engine/platform/main_queue.hpp"
#include "engine/platform/utf8_path.hpp"

namespace engine::save {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

std::mutex& FileMutex() {
    static std::mutex m;
    return m;
}

std::optional<fs::path>& FolderOverride() {
    static std::optional<fs::path> folder;
    return folder;
}

// The last bytes this process read or wrote for each file and their parsed form: a save-all rewrites
// the same files every few seconds, and re-parsing an unchanged file would dominate its cost.
// Files are recognised by what stat says of them (device, inode, size, modification time), so an
// unchanged file is neither read again nor rewritten; anything else touching it makes it a stranger.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const FileId&) const = default;
};
// Numbers the cached forms: every new or changed one gets the next.
std::uint64_t NextVersion() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}
struct CachedFile {
    std::string bytes;
    ordered_json doc;
    std::optional<FileId> id;  // the file as it was when these bytes were read or written
    // Non-zero while the writer thread still has these bytes to write (the number of that write):
    // the disk then shows an older state, and these bytes are the file's truth.
    unsigned long long pending = 0;
    // Inside a batch with the writer on: doc holds keys not yet turned into bytes (done once per
    // file when the batch ends); bytes are still those last written or read, if any (hasBytes).
    bool dirty = false;
    bool hasBytes = true;
    // Changes whenever doc does (a form is replaced, never edited in place, when a key changes).
    std::uint64_t version = NextVersion();
};

std::optional<FileId> IdOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino, st.st_size,
                  static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// Equal as stored: same JSON types throughout, numbers bit for bit (1 and 1.0, 0.0 and -0.0 are
// written differently), object keys in the same order.
bool SameStored(const ordered_json& a, const ordered_json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_number_float()) {
        double x = a.get<double>(), y = b.get<double>();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !SameStored(i.value(), j.value())) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!SameStored(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}
std::map<std::filesystem::path, CachedFile>& Cache() {
    static std::map<std::filesystem::path, CachedFile> cache;
    return cache;
}

std::string Quote(std::string_view s) {
    return "'" + std::string(s) + "'";
}

// Files whose read failed in this process: never written or replaced until deleted or switched.
std::set<fs::path>& Held() {
    static std::set<fs::path> held;
    return held;
}

std::function<int(const fs::path&)>& ReadFault() {
    static std::function<int(const fs::path&)> fault;
    return fault;
}

// Builds the document with each object's members appended in order; a repeated member name keeps
// its first place and takes the last value, as nlohmann's own parser does, but found through a
// hash index instead of a linear search.
class LinearBuilder {
  public:
    using J = ordered_json;
    bool null() { return Put(J(nullptr)); }
    bool boolean(bool v) { return Put(J(v)); }
    bool number_integer(J::number_integer_t v) { return Put(J(v)); }
    bool number_unsigned(J::number_unsigned_t v) { return Put(J(v)); }
    bool number_float(J::number_float_t v, const J::string_t&) { return Put(J(v)); }
    bool string(J::string_t& v) { return Put(J(std::move(v))); }
    bool binary(J::binary_t& v) { return Put(J::binary(std::move(v))); }
    bool start_object(size_t) { return Open(J::object()); }
    bool end_object() { return Close(); }
    bool start_array(size_t) { return Open(J::array()); }
    bool end_array() { return Close(); }
    bool key(J::string_t& k) {
        key_ = std::move(k);
        return true;
    }
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
        error_ = e.what();
        return false;
    }

    J root;
    std::string error_;

  private:
    struct Open_ {
        J* value;
        std::unordered_map<std::string, size_t> index;  // objects only
    };
    // Places `v` where the parser is and returns where it now lives.
    J* Place(J&& v) {
        if (open_.empty()) {
            root = std::move(v);
            return &root;
        }
        Open_& top = open_.back();
        if (top.value->is_array()) {
            auto& arr = top.value->get_ref<J::array_t&>();
            arr.push_back(std::move(v));
            return &arr.back();
        }
        auto& obj = top.value->get_ref<J::object_t&>();
        auto [it, fresh] = top.index.try_emplace(key_, obj.size());
        if (!fresh) {
            auto& member = (obj.begin() + static_cast<std::ptrdiff_t>(it->second))->second;
            member = std::move(v);
            return &member;
        }
        obj.emplace_back(std::move(key_), std::move(v));
        return &obj.back().second;
    }
    bool Put(J&& v) {
        Place(std::move(v));
        return true;
    }
    bool Open(J&& v) {
        open_.push_back(Open_{Place(std::move(v)), {}});
        return true;
    }
    bool Close() {
        open_.pop_back();
        return true;
    }
    std::vector<Open_> open_;
    std::string key_;
};

// Deepest nesting of objects and arrays in `bytes`, scanning outside strings; stops counting past
// `limit`. Malformed text is left to the parser.
int NestingDepth(const std::string& bytes, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > deepest) deepest = depth;
            if (deepest > limit) return deepest;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

// A save file is a plain name inside the save folder: no separators, no way out of the folder.
bool IsPlainName(std::string_view file) {
    if (file.empty()) return false;
    if (file.find("..") != std::string_view::npos) return false;
    for (char c : file)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

fs::path PathOf(std::string_view file) {
    if (!IsPlainName(file)) throw SaveError("save: refused file name " + Quote(file));
    return Folder() / fs::path(std::u8string(reinterpret_cast<const char8_t*>(file.data()), file.size()));
}

std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

[[noreturn]] void Unreadable(const fs::path& path, const std::string& why) {
    Held().insert(path);
    throw SaveUnreadable("save: cannot read " + Quote(path.string()) + ": " + why);
}

// The file's bytes, or nothing when the file does not exist. Throws SaveUnreadable (and holds the
// file) when it exists but cannot be read.
std::optional<std::string> ReadBytes(const fs::path& path) {
    if (ReadFault()) {
        if (int err = ReadFault()(path); err != 0) {
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
            Unreadable(path, std::strerror(err));
        }
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        int err = errno;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
        Unreadable(path, std::strerror(err));
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) Unreadable(path, "read error");
    return std::move(bytes).str();
}

ordered_json ParseObject(const std::string& bytes, const fs::path& path) {
    return ParseSaveText(bytes, path.string());
}

// The parsed file, from the cache when its bytes have not changed since this process last saw them.
// `id` is the file as stat saw it before its bytes were read.
const ordered_json& ParseCached(const fs::path& path, std::string&& bytes, std::optional<FileId> id) {
    auto it = Cache().find(path);
    if (it != Cache().end() && it->second.bytes == bytes) {
        it->second.id = id;
        return it->second.doc;
    }
    Cache().erase(path);
    ordered_json doc = ParseObject(bytes, path);
    return Cache().insert_or_assign(path, CachedFile{std::move(bytes), std::move(doc), id}).first->second.doc;
}

// JSON has no NaN or infinity; nlohmann would write them as null and the next load would fail.
// True when every number in v is finite: the walk of every save, without building paths.
bool AllFinite(const ordered_json& v) {
    if (v.is_number_float()) return std::isfinite(v.get_ref<const double&>());
    if (v.is_object() || v.is_array()) {
        for (const auto& e : v)
            if (!AllFinite(e)) return false;
    }
    return true;
}

// Throws with the path of the first non-finite number (only walked when there is one).
void CheckFinite(const ordered_json& v, std::string& where) {
    if (v.is_number_float()) {
        if (!std::isfinite(v.get<double>())) throw SaveError("save: non-finite number at " + where);
    } else if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            size_t len = where.size();
            where += "/" + it.key();
            CheckFinite(it.value(), where);
            where.resize(len);
        }
    } else if (v.is_array()) {
        for (size_t i = 0; i < v.size(); ++i) {
            size_t len = where.size();
            where += "/" + std::to_string(i);
            CheckFinite(v[i], where);
            where.resize(len);
        }
    }
}

void WriteAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SaveError(Errno("save: write"));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

std::function<void()>& DurableHook() {
    static std::function<void()> hook;
    return hook;
}

void FsyncFolderNow(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {  // the rename is done; a folder that cannot be opened for sync is not fatal
        ::fsync(fd);
        ::close(fd);
    }
    if (DurableHook()) DurableHook()();
}

// Open SaveBatch scopes and the folders they still owe a sync (guarded by FileMutex).
int g_batchDepth = 0;
std::set<fs::path>& PendingFolders() {
    static std::set<fs::path> folders;
    return folders;
}

void FsyncFolder(const fs::path& folder) {
    if (g_batchDepth > 0) {
        PendingFolders().insert(folder);
    } else {
        FsyncFolderNow(folder);
    }
}

// A writer killed between creating its temporary file and the rename leaves ".<file>.tmp<pid>_<n>"
// behind. Once per folder and process, such files of processes that no longer run are removed.
void RemoveStaleTemporaries(const fs::path& folder) {
    static std::mutex m;  // the writer thread and the main thread both replace files
    static std::set<fs::path> cleaned;
    std::lock_guard lock(m);
    if (!cleaned.insert(folder).second) return;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        size_t tmp = name.rfind(".tmp");
        size_t under = name.rfind('_');
        if (name.empty() || name[0] != '.' || tmp == std::string::npos || under == std::string::npos ||
            under < tmp)
            continue;
        std::string pidText = name.substr(tmp + 4, under - tmp - 4);
        if (pidText.empty() || pidText.size() > 9 ||
            pidText.find_first_not_of("0123456789") != std::string::npos)
            continue;
        pid_t pid = static_cast<pid_t>(std::stol(pidText));
        if (pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH) {
            std::error_code rmEc;
            fs::remove(it->path(), rmEc);
        }
    }
}

// Replaces `path` by a file holding `bytes`: a reader or a crash sees the old file or the new one.
// The folder's sync is left to the caller. Touches no state guarded by FileMutex.
void AtomicReplaceUnsynced(const fs::path& path, const std::string& bytes) {
    static std::atomic<unsigned> counter{0};
    fs::path folder = path.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw SaveError("save: cannot create folder " + Quote(folder.string()) + ": " + ec.message());
    RemoveStaleTemporaries(folder);
    fs::path tmp = folder / ("." + path.filename().string() + ".tmp" + std::to_string(::getpid()) + "_" +
                             std::to_string(counter++));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw SaveError(Errno(("save: cannot create " + Quote(tmp.string())).c_str()));
    try {
        WriteAll(fd, bytes);
        if (::fsync(fd) != 0) throw SaveError(Errno("save: fsync"));
    } catch (...) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        ::unlink(tmp.c_str());
        throw SaveError(Errno("save: close"));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        throw SaveError(Errno(("save: cannot replace " + Quote(path.string())).c_str()));
    }
}

void AtomicReplace(const fs::path& path, const std::string& bytes) {
    AtomicReplaceUnsynced(path, bytes);
    FsyncFolder(path.parent_path());
}

// ---- the writer thread ---------------------------------------------------------------------------
// One thread takes the disk steps of batched saves in the order they were handed over: each file's
// write, fsync and rename, the damaged copies met on the way, and at the end of a batch the sync of
// the folders it touched and the report of what failed. The main thread only builds the bytes.
class Writer {
  public:
    void Submit(std::function<void()> job) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
        job();  // no threads: the same steps in the same order, at once
#else
        bool wake = false;
        {
            std::lock_guard lock(m_);
            if (!started_) {
                // Waits for work for the process's life; never touches state that static
                // destruction takes down, as its own object is never destroyed.
                std::thread([this] { Loop(); }).detach();
                started_ = true;
            }
            jobs_.push_back(std::move(job));
            wake = deferred_ == 0;
        }
        // Woken after the lock is let go, so that the writer does not wake only to wait for it.
        if (wake) wake_.notify_one();
#endif
    }

    // Between the two, submitted jobs are only queued: the writer is woken once for all of them
    // (a batch hands over several files and its report) instead of racing the main thread for
    // each. Calls nest.
    void Defer() {
        std::lock_guard lock(m_);
        ++deferred_;
    }
    void Undefer() {
        bool wake = false;
        {
            std::lock_guard lock(m_);
            wake = --deferred_ == 0 && !jobs_.empty();
        }
        if (wake) wake_.notify_one();
    }

    bool WaitIdle(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_);
        return idle_.wait_for(lock, limit, [this] { return jobs_.empty() && !busy_; });
    }

    // Folders written since their last sync, and failures since the last batch report (writer only).
    std::set<fs::path> unsynced;
    std::vector<WriteFailure> failures;

  private:
    void Loop() {
        std::unique_lock lock(m_);
        for (;;) {
            wake_.wait(lock, [this] { return !jobs_.empty(); });
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            lock.unlock();
            job();
            lock.lock();
            busy_ = false;
            if (jobs_.empty()) idle_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    [[maybe_unused]] bool started_ = false;  // unused where there are no threads
    int deferred_ = 0;
};

Writer& TheWriter() {
    static Writer* writer = new Writer;  // never destroyed: its thread may outlive static destruction
    return *writer;
}

std::atomic<bool> g_background{false};       // SetBackgroundWriter
int g_copiesQueued = 0;                      // damaged copies handed to the writer, not yet made (FileMutex)
unsigned long long g_writeNumber = 0;        // numbers the writes handed to the writer (FileMutex)
std::atomic<long long> g_waitLimitMs{2000};  // the longest a call waits for the writer

// A file's write handed to the writer and not yet begun: a newer save of the file replaces its
// bytes there instead of queueing another, so the queue holds at most one version of each file
// however far the disk falls behind (FileMutex).
struct QueuedWrite {
    std::string bytes, name;
    unsigned long long number = 0;
};
std::map<fs::path, std::shared_ptr<QueuedWrite>>& QueuedWrites() {
    static std::map<fs::path, std::shared_ptr<QueuedWrite>> queued;
    return queued;
}
// The end of a batch handed to the writer (folder syncs, then the reports) and not yet done. The
// end of a later batch whose files all went into writes already queued before it merges into it.
struct QueuedEnd {
    bool last = false;
    bool begun = false;
    std::vector<std::function<void(std::vector<WriteFailure>)>> done;
    std::chrono::steady_clock::time_point handedAt;
};
std::deque<std::shared_ptr<QueuedEnd>>& QueuedEnds() {  // oldest first (FileMutex)
    static std::deque<std::shared_ptr<QueuedEnd>> ends;
    return ends;
}
// True when the newest batch end is the last job handed over: a batch ending now may join it.
bool g_endIsLastJob = false;  // FileMutex
std::function<void(const fs::path&)>& BeforeWriteHook() {
    static std::function<void(const fs::path&)> hook;
    return hook;
}

// Hands the writing of `bytes` to `path` to the writer; returns the write's number. A write of the
// file still waiting in the queue takes the new bytes instead. FileMutex held.
unsigned long long SubmitWrite(const fs::path& path, std::string bytes, std::string name) {
    const unsigned long long newest = ++g_writeNumber;
    std::shared_ptr<QueuedWrite>& slot = QueuedWrites()[path];
    if (slot) {
        slot->bytes = std::move(bytes);
        slot->name = std::move(name);
        slot->number = newest;
        return newest;
    }
    slot = std::make_shared<QueuedWrite>(QueuedWrite{std::move(bytes), std::move(name), newest});
    g_endIsLastJob = false;
    TheWriter().Submit([path, queued = slot] {
        std::string bytes, name;
        unsigned long long number = 0;
        {
            // Taken out of the queue: a save from now on queues a write of its own.
            std::lock_guard lock(FileMutex());
            bytes = std::move(queued->bytes);
            name = queued->name;
            number = queued->number;
            auto it = QueuedWrites().find(path);
            if (it != QueuedWrites().end() && it->second == queued) QueuedWrites().erase(it);
        }
        std::string error;
        std::optional<FileId> id;
        try {
            if (BeforeWriteHook()) BeforeWriteHook()(path);
            AtomicReplaceUnsynced(path, bytes);
            TheWriter().unsynced.insert(path.parent_path());
            id = IdOf(path);  // before the lock: only this thread writes save files meanwhile
        } catch (const std::exception& e) {
            error = e.what();
        }
        std::lock_guard lock(FileMutex());
        // The cached form learns that its bytes are on disk; after a failure it is dropped, so that
        // the next save starts again from what the disk holds (unless a later write carries it).
        if (auto it = Cache().find(path); it != Cache().end() && it->second.pending == number) {
            if (error.empty()) {
                it->second.id = id;
                it->second.pending = 0;
            } else if (!it->second.dirty) {
                Cache().erase(it);
            } else {
                it->second.pending = 0;  // keys merged since: their write follows with everything
                it->second.hasBytes = false;
            }
        }
        if (!error.empty()) TheWriter().failures.push_back({name, error});
    });
    return newest;
}

// Files of the open batch whose cached form holds keys not yet turned into bytes (FileMutex).
std::vector<std::pair<fs::path, std::string>>& DirtyFiles() {
    static std::vector<std::pair<fs::path, std::string>> files;
    return files;
}

// Turns every dirty file into its bytes, once, and hands those that changed to the writer.
void SubmitDirtyLocked() {
    for (auto& [path, name] : DirtyFiles()) {
        auto it = Cache().find(path);
        if (it == Cache().end() || !it->second.dirty) continue;
        CachedFile& c = it->second;
        c.dirty = false;
        std::string bytes = c.doc.dump(2, ' ', false, ordered_json::error_handler_t::replace);
        bytes += '\n';
        if (c.hasBytes && bytes == c.bytes) {  // an unchanged file is left as it is
            if (!c.pending) c.id = IdOf(path);
            continue;
        }
        c.pending = SubmitWrite(path, bytes, name);
        c.bytes = std::move(bytes);
        c.hasBytes = true;
        c.id.reset();
    }
    DirtyFiles().clear();
}

// Every operation other than a batched save first lets the writer finish what it was given, so it
// sees the disk as the saves before it left it. The wait is bounded: false when the writer had not
// finished by then (a disk that does not answer).
bool WaitForWriterBounded() {
    if (!g_background) return true;
    {
        std::lock_guard lock(FileMutex());
        SubmitDirtyLocked();
    }
    return TheWriter().WaitIdle(std::chrono::milliseconds(g_waitLimitMs.load()));
}
std::string NoAnswer() {
    return "save: the disk has not finished the earlier saves within " +
           std::to_string(g_waitLimitMs.load()) + " ms";
}
// For calls that need the disk as the saves left it: throws SaveError when the writer is late.
void WaitForWriter() {
    if (!WaitForWriterBounded()) throw SaveError(NoAnswer());
}
// For settings and tests: goes on after the bounded wait either way (each queued job carries its
// own path and bytes).
void WaitForWriterOrGoOn() {
    WaitForWriterBounded();
}

// "<file>.damaged.<n>" beside `path`, by rising n.
std::vector<fs::path> NumberedCopies(const fs::path& path) {
    std::vector<std::pair<long, fs::path>> found;
    const std::string prefix = path.filename().string() + ".damaged.";
    std::error_code ec;
    for (auto it = fs::directory_iterator(path.parent_path(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string digits = name.substr(prefix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        found.emplace_back(std::stol(digits), it->path());
    }
    std::sort(found.begin(), found.end());
    std::vector<fs::path> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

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
    for (size_t i = 0; i + kDamagedCopiesKept < copies.size(); ++i) fs::remove(copies[i], ec);
}

// The damaged copy made on the writer thread: the library's lock is taken only to read the test's
// read fault, never while the file is read, the copy written and synced, or old copies removed.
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
    FsyncFolderNow(path.parent_path());
    copies.push_back(aside);
    for (size_t i = 0; i + kDamagedCopiesKept < copies.size(); ++i) fs::remove(copies[i], ec);
}

// Hands a damaged copy of `path` to the writer, in order before any later write of it. FileMutex held.
void SubmitDamagedCopy(const fs::path& path) {
    ++g_copiesQueued;
    g_endIsLastJob = false;
    TheWriter().Submit([path] {
        KeepDamagedCopyOnWriter(path);
        std::lock_guard lock(FileMutex());
        --g_copiesQueued;
    });
}

}  // namespace

ordered_json ParseSaveText(const std::string& bytes, const std::string& what, size_t maxBytes) {
    if (bytes.size() > maxBytes)
        throw SaveError("save: " + Quote(what) + " is larger than " + std::to_string(maxBytes) + " bytes");
    if (NestingDepth(bytes, kMaxNesting) > kMaxNesting)
        throw SaveError("save: " + Quote(what) + " is nested deeper than " + std::to_string(kMaxNesting));
    LinearBuilder builder;
    bool ok = ordered_json::sax_parse(bytes, &builder, ordered_json::input_format_t::json, /*strict=*/true);
    if (!ok) throw SaveError("save: " + Quote(what) + " is not valid JSON: " + builder.error_);
    if (!builder.root.is_object()) throw SaveError("save: " + Quote(what) + " does not hold a JSON object");
    return std::move(builder.root);
}

void SetFolder(const fs::path& folder) {
    WaitForWriterOrGoOn();
    std::lock_guard lock(FileMutex());
    FolderOverride() = folder;
}

const fs::path& Folder() {
    const auto& folder = FolderOverride();
    return folder ? *folder : engine::DataFolder();
}

bool KeyExists(std::string_view key, std::string_view file) {
    if (!IsPlainName(file)) return false;
    if (!WaitForWriterBounded()) return true;  // the Load that follows reports the disk
    std::lock_guard lock(FileMutex());
    fs::path path = PathOf(file);
    try {
        std::optional<FileId> id = IdOf(path);
        std::optional<std::string> bytes = ReadBytes(path);
        if (!bytes) return false;
        return ParseCached(path, std::move(*bytes), id).contains(key);
    } catch (const SaveError&) {
        return true;  // damaged or unreadable: let Load report it
    }
}

bool FileExists(std::string_view file) {
    if (!IsPlainName(file)) return false;
    // Never waits for the writer: a file it still has bytes for is there once they are written,
    // and the writer neither creates nor removes any other (a damaged copy has a name of its own).
    std::lock_guard lock(FileMutex());
    fs::path path = PathOf(file);
    auto it = Cache().find(path);
    if (g_background && it != Cache().end() && (it->second.pending != 0 || it->second.dirty)) return true;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsHeld(std::string_view file) {
    if (!IsPlainName(file)) return false;
    std::lock_guard lock(FileMutex());
    return Held().count(PathOf(file)) > 0;
}

ordered_json LoadRaw(std::string_view key, std::string_view file) {
    if (!WaitForWriterBounded()) {
        // Read later than the saves before it could leave it: held like a file that could not be
        // read, so that no default loaded in its place is ever saved over it.
        std::lock_guard lock(FileMutex());
        Held().insert(PathOf(file));
        throw SaveUnreadable(NoAnswer());
    }
    std::lock_guard lock(FileMutex());
    fs::path path = PathOf(file);
    std::optional<FileId> id = IdOf(path);
    std::optional<std::string> bytes = ReadBytes(path);
    if (!bytes) throw SaveError("save: no file " + Quote(path.string()));
    const ordered_json* doc = nullptr;
    try {
        doc = &ParseCached(path, std::move(*bytes), id);
    } catch (const SaveError&) {
        KeepDamagedCopyLocked(path);
        throw;
    }
    auto it = doc->find(key);
    if (it == doc->end()) {
        // The file is there and parses, but not with this key: damage (a flipped byte in the key's
        // name, or another record in its place), never a fresh start.
        KeepDamagedCopyLocked(path);
        throw SaveError("save: no key " + Quote(key) + " in " + Quote(path.string()));
    }
    return *it;
}

namespace {
// `movable`, when given, is `value` itself, which the file's cached form may take over.
void SaveRawImpl(std::string_view key, const ordered_json& value, ordered_json* movable,
                 std::string_view file) {
    // A save outside a batch does its own disk steps, after what the writer still has to do.
    if (g_batchDepth == 0) WaitForWriter();  // the batch depth only changes on this thread
    if (!AllFinite(value)) {
        std::string where = std::string(file) + ":" + std::string(key);
        CheckFinite(value, where);
    }
    std::lock_guard lock(FileMutex());
    fs::path path = PathOf(file);
    if (Held().count(path))
        throw SaveUnreadable("save: " + Quote(path.string()) + " could not be read; it is left as it is");
    ordered_json doc = ordered_json::object();
    bool existed = false;
    std::optional<std::string> old;
    unsigned long long pending = 0;  // a write of the cached bytes the writer has not finished
    // Inside a batch with the writer on, the disk steps go to the writer thread.
    const bool background = g_background && g_batchDepth > 0;
    // The file as this process last left it: a key saved with the value it already holds writes
    // nothing, any other key merges into the cached form without reading the file again. Bytes
    // still on their way to the disk are the file's truth.
    bool wasDirty = false;
    if (auto it = Cache().find(path);
        it != Cache().end() &&
        (it->second.pending != 0 || it->second.dirty || (it->second.id && it->second.id == IdOf(path)))) {
        auto same = it->second.doc.find(key);
        if (same != it->second.doc.end() && SameStored(*same, value)) return;
        existed = true;
        pending = it->second.pending;
        wasDirty = it->second.dirty;
        if (it->second.hasBytes) old = std::move(it->second.bytes);
        doc = std::move(it->second.doc);
        Cache().erase(it);
    }
    try {
        if (!existed) old = ReadBytes(path);
        if (old && !existed) {
            existed = true;
            auto it = Cache().find(path);
            if (it != Cache().end() && it->second.bytes == *old)
                doc = std::move(it->second.doc);  // taken out; put back below once written
            else
                doc = ParseObject(*old, path);
            Cache().erase(path);
        }
    } catch (const SaveUnreadable&) {
        throw;  // never replace what could not be read
    } catch (const SaveError&) {
        // A damaged file cannot be merged into. Keep its bytes beside it for a later look, then
        // start the file afresh with this key.
        if (background)
            SubmitDamagedCopy(path);
        else
            KeepDamagedCopyLocked(path);
        doc = ordered_json::object();
        old.reset();
    }
    if (movable)
        doc[std::string(key)] = std::move(*movable);
    else
        doc[std::string(key)] = value;
    if (background) {  // the bytes are built once per file when the batch ends
        CachedFile c{old.value_or(std::string()), std::move(doc), std::nullopt, pending};
        c.dirty = true;
        c.hasBytes = old.has_value();
        Cache().insert_or_assign(path, std::move(c));
        if (!wasDirty) DirtyFiles().emplace_back(path, std::string(file));
        return;
    }
    std::string bytes = doc.dump(2, ' ', false, ordered_json::error_handler_t::replace);
    bytes += '\n';
    if (old && *old == bytes) {  // an unchanged file is left as it is
        Cache().insert_or_assign(
            path, CachedFile{std::move(bytes), std::move(doc), pending ? std::nullopt : IdOf(path), pending});
        return;
    }
    AtomicReplace(path, bytes);
    Cache().insert_or_assign(path, CachedFile{std::move(bytes), std::move(doc), IdOf(path)});
}

}  // namespace

void SaveRaw(std::string_view key, const ordered_json& value, std::string_view file) {
    SaveRawImpl(key, value, nullptr, file);
}

void SaveRaw(std::string_view key, ordered_json&& value, std::string_view file) {
    SaveRawImpl(key, value, &value, file);
}

std::uint64_t detail::CachedVersion(std::string_view file) {
    if (g_batchDepth == 0) WaitForWriter();  // as SaveRaw does
    std::lock_guard lock(FileMutex());
    fs::path path = PathOf(file);
    if (Held().count(path))
        throw SaveUnreadable("save: " + Quote(path.string()) + " could not be read; it is left as it is");
    auto it = Cache().find(path);
    if (it == Cache().end()) return 0;
    const CachedFile& c = it->second;
    return c.pending != 0 || c.dirty || (c.id && c.id == IdOf(path)) ? c.version : 0;
}

void SetDurableHook(std::function<void()> hook) {
    WaitForWriterOrGoOn();
    std::lock_guard lock(FileMutex());
    DurableHook() = std::move(hook);
}

SaveBatch::SaveBatch(std::function<void(std::vector<WriteFailure>)> done) : done_(std::move(done)) {
    std::lock_guard lock(FileMutex());
    ++g_batchDepth;
}

SaveBatch::~SaveBatch() {
    std::unique_lock lock(FileMutex());
    const bool last = --g_batchDepth == 0;
    if (last) {
        for (const auto& folder : PendingFolders()) FsyncFolderNow(folder);
        PendingFolders().clear();
    }
    if (!g_background) {
        lock.unlock();
        if (done_) done_({});  // every failure was thrown by its SaveRaw already
        return;
    }
    TheWriter().Defer();
    if (last) SubmitDirtyLocked();
    // After the batch's writes: the folder syncs, then the report on the main thread. A batch
    // whose files all joined writes queued before the last batch end joins that end too.
    if (g_endIsLastJob && !QueuedEnds().empty() && !QueuedEnds().back()->begun) {
        QueuedEnd& end = *QueuedEnds().back();
        end.last = end.last || last;
        if (done_) end.done.push_back(std::move(done_));
    } else {
        auto end = std::make_shared<QueuedEnd>();
        end->last = last;
        if (done_) end->done.push_back(std::move(done_));
        end->handedAt = std::chrono::steady_clock::now();
        QueuedEnds().push_back(end);
        g_endIsLastJob = true;
        TheWriter().Submit([end] {
            bool syncFolders = false;
            std::vector<std::function<void(std::vector<WriteFailure>)>> done;
            {
                std::lock_guard lock(FileMutex());
                end->begun = true;
                syncFolders = end->last;
                done.swap(end->done);
            }
            Writer& w = TheWriter();
            if (syncFolders) {
                for (const auto& folder : w.unsynced) FsyncFolderNow(folder);
                w.unsynced.clear();
            }
            std::vector<WriteFailure> failures;
            failures.swap(w.failures);
            for (auto& d : done) PostToMain([d = std::move(d), failures] { d(failures); });
            std::lock_guard lock(FileMutex());
            auto& ends = QueuedEnds();
            ends.erase(std::remove(ends.begin(), ends.end(), end), ends.end());
        });
    }
    TheWriter().Undefer();
}

void SetBackgroundWriter(bool on) {
    WaitForWriterOrGoOn();
    g_background = on;
}

bool WaitForWrites(std::chrono::milliseconds limit) {
    return !g_background || TheWriter().WaitIdle(limit);
}

std::optional<std::chrono::steady_clock::time_point> UnwrittenSince() {
    std::lock_guard lock(FileMutex());
    if (QueuedEnds().empty()) return std::nullopt;
    return QueuedEnds().front()->handedAt;
}

void SetWaitLimitForTest(std::chrono::milliseconds limit) {
    g_waitLimitMs = limit.count();
}

void SetBeforeWriteForTest(std::function<void(const fs::path&)> hook) {
    WaitForWriterOrGoOn();
    BeforeWriteHook() = std::move(hook);
}

void DropCache() {
    WaitForWriterOrGoOn();
    std::lock_guard lock(FileMutex());
    for (auto it = Cache().begin(); it != Cache().end();) {
        if (it->second.pending != 0 || it->second.dirty)
            ++it;  // still on its way to the disk: the file's truth until it is written
        else
            it = Cache().erase(it);
    }
}

void KeepDamagedCopy(std::string_view file) {
    if (!IsPlainName(file)) return;
    std::lock_guard lock(FileMutex());
    // With the writer on, the copy is a job before any later write of the file: nothing waits.
    if (g_background)
        SubmitDamagedCopy(PathOf(file));
    else
        KeepDamagedCopyLocked(PathOf(file));
}

std::vector<fs::path> DamagedCopies(std::string_view file) {
    WaitForWriter();
    std::lock_guard lock(FileMutex());
    return NumberedCopies(PathOf(file));
}

void DeleteFile(std::string_view file) {
    WaitForWriter();
    std::lock_guard lock(FileMutex());
    fs::path path = PathOf(file);
    Cache().erase(path);
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec)))
        throw SaveError("save: " + Quote(path.string()) + " is a folder, not a save file");
    bool removed = fs::remove(path, ec);
    if (ec) throw SaveError("save: cannot delete " + Quote(path.string()) + ": " + ec.message());
    Held().erase(path);
    if (removed) FsyncFolder(path.parent_path());  // a cleared save stays cleared after a power cut
}

std::optional<std::string> ReadFileBytes(std::string_view file) {
    WaitForWriter();
    std::lock_guard lock(FileMutex());
    return ReadBytes(PathOf(file));
}

void WriteFileAtomic(const fs::path& path, const std::string& bytes) {
    WaitForWriter();
    std::lock_guard lock(FileMutex());
    Cache().erase(path);
    AtomicReplace(path, bytes);
}

namespace {

constexpr const char* kStaging = ".换入";
constexpr const char* kStagingList = "清单.json";

// Moves the staged files of a committed list into place and removes those it names for removal,
// then the staging folder. Safe to run again after a crash at any point of it.
void ApplyStaged(const fs::path& folder, const ordered_json& list) {
    fs::path staging = folder / engine::Utf8Path(kStaging);
    for (const auto& name : list.at("放入")) {
        std::string n = name.get<std::string>();
        if (!IsPlainName(n)) continue;
        fs::path from = staging / engine::Utf8Path(n), to = folder / engine::Utf8Path(n);
        std::error_code ec;
        if (fs::exists(from, ec) && ::rename(from.c_str(), to.c_str()) != 0)
            throw SaveError(Errno(("save: cannot move " + Quote(from.string()) + " into place").c_str()));
        Cache().erase(to);
        Held().erase(to);
    }
    for (const auto& name : list.at("移除")) {
        std::string n = name.get<std::string>();
        if (!IsPlainName(n)) continue;
        fs::path gone = folder / engine::Utf8Path(n);
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(gone, ec))) fs::remove(gone, ec);
        Cache().erase(gone);
        Held().erase(gone);
    }
    FsyncFolderNow(folder);
    std::error_code ec;
    fs::remove(staging / engine::Utf8Path(kStagingList), ec);
    fs::remove_all(staging, ec);
    FsyncFolderNow(folder);
}

bool RecoverReplaceLocked(const fs::path& folder) {
    fs::path staging = folder / engine::Utf8Path(kStaging);
    std::error_code ec;
    if (!fs::exists(staging, ec)) return false;
    std::optional<ordered_json> list;
    try {
        if (std::optional<std::string> bytes = ReadBytes(staging / engine::Utf8Path(kStagingList)))
            list = ParseSaveText(*bytes, kStagingList);
        if (list && (!list->contains("放入") || !list->contains("移除"))) list.reset();
    } catch (const std::exception&) {
        list.reset();
    }
    if (list) {
        ApplyStaged(folder, *list);  // committed: finish it
    } else {
        fs::remove_all(staging, ec);  // never committed: the old files stand
        FsyncFolderNow(folder);
    }
    return true;
}

}  // namespace

bool RecoverReplace() {
    WaitForWriter();
    std::lock_guard lock(FileMutex());
    return RecoverReplaceLocked(Folder());
}

void ReplaceFiles(const FileSet& files) {
    WaitForWriter();
    std::lock_guard lock(FileMutex());
    const fs::path folder = Folder();
    for (const auto& [name, bytes] : files)
        if (!IsPlainName(name)) throw SaveError("save: refused file name " + Quote(name));
    RecoverReplaceLocked(folder);
    fs::path staging = folder / engine::Utf8Path(kStaging);
    std::error_code ec;
    fs::create_directories(staging, ec);
    if (ec) throw SaveError("save: cannot create " + Quote(staging.string()) + ": " + ec.message());
    ordered_json list = {{"放入", ordered_json::array()}, {"移除", ordered_json::array()}};
    try {
        for (const auto& [name, bytes] : files) {
            if (bytes) {
                AtomicReplace(staging / engine::Utf8Path(name), *bytes);
                list["放入"].push_back(name);
            } else {
                list["移除"].push_back(name);
            }
        }
        FsyncFolderNow(staging);
        AtomicReplace(staging / engine::Utf8Path(kStagingList), list.dump(2) + "\n");
        FsyncFolderNow(staging);
    } catch (...) {
        fs::remove_all(staging, ec);
        throw;
    }
    ApplyStaged(folder, list);
}

bool LockFolder(const fs::path& folder) {
    static std::map<fs::path, std::pair<int, int>> locks;  // kept open for the process's life
    if (locks.count(folder)) return true;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The folder itself is locked: it cannot be deleted or replaced under a running game the way
    // the lock file can (a second game would then lock a new file beside the first). The lock file
    // is locked too, so a game of an earlier build, which locks only the file, is kept out as well.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    if (::flock(dirFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(dirFd);
        return false;
    }
    fs::path file = folder / ".galaxy-idle.lock";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0) ::close(fd);
        ::close(dirFd);
        return false;
    }
    locks[folder] = {dirFd, fd};
    return true;
}

void SetReadFaultForTest(std::function<int(const fs::path&)> fault) {
    WaitForWriterOrGoOn();  // the writer's damaged copies read it
    std::lock_guard lock(FileMutex());
    ReadFault() = std::move(fault);
    Held().clear();
}

}  // namespace engine::save
