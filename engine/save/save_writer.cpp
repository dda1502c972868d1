// The writer thread: the disk steps of batched saves in the order they were handed over, the
// SaveBatch that hands them over, and the bounded waits of every other call for the writer.
#include "engine/save/save.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/main_queue.hpp"
#include "engine/save/save_internal.hpp"

namespace engine::save {
namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace internal;

namespace {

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

}  // namespace

namespace internal {

std::atomic<bool> g_background{false};

std::vector<std::pair<fs::path, std::string>>& DirtyFiles() {
    static std::vector<std::pair<fs::path, std::string>> files;
    return files;
}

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

void WaitForWriter() {
    if (!WaitForWriterBounded()) throw SaveError(NoAnswer());
}

void WaitForWriterOrGoOn() {
    WaitForWriterBounded();
}

void SubmitDamagedCopy(const fs::path& path) {
    g_endIsLastJob = false;
    TheWriter().Submit([path] { KeepDamagedCopyOnWriter(path); });
}

}  // namespace internal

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

}  // namespace engine::save
