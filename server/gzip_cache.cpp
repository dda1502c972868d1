// The compressing thread and the bounded store of copies.
#include "server/gzip_cache.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <utility>

namespace server {

namespace {

// The whole file through one gzip stream; empty when reading or compressing fails.
std::string Compress(int fd, std::size_t size) {
    std::string in(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, in.data() + got, size - got, static_cast<off_t>(got));
        if (n <= 0) return {};
        got += static_cast<std::size_t>(n);
    }
    z_stream z{};
    // 15 window bits + 16: a gzip header and trailer around the deflate data.
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&z, static_cast<uLong>(size)), '\0');
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

}  // namespace

GzipCache::GzipCache(Limits limits) : limits_(limits), worker_([this] { Work(); }) {}

GzipCache::~GzipCache() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
    for (const Job& job : waiting_) ::close(job.fd);
}

std::shared_ptr<const std::string> GzipCache::Find(int fd, const struct stat& st) {
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size < limits_.min_file_bytes || size > limits_.max_file_bytes) return nullptr;
    const Key key{
        static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), size,
        static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000ull + static_cast<uint64_t>(st.st_mtim.tv_nsec)};
    std::lock_guard lock(mutex_);
    if (auto it = kept_.find(key); it != kept_.end()) {
        used_.splice(used_.begin(), used_, it->second.used);
        return it->second.gz;
    }
    if (queued_.count(key) || waiting_.size() >= limits_.max_waiting) return nullptr;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return nullptr;
    waiting_.push_back({key, copy});
    queued_.insert(key);
    wake_.notify_one();
    return nullptr;
}

std::size_t GzipCache::bytes() {
    std::lock_guard lock(mutex_);
    return total_;
}

void GzipCache::Keep(const Key& key, std::shared_ptr<const std::string> gz) {
    // A small charge for every entry, so that even "not smaller" notes cannot grow without end.
    const std::size_t cost = (gz ? gz->size() : 0) + 256;
    if (cost > limits_.max_total_bytes) return;
    while (total_ + cost > limits_.max_total_bytes && !used_.empty()) {
        auto it = kept_.find(used_.back());
        total_ -= it->second.cost;
        kept_.erase(it);
        used_.pop_back();
    }
    used_.push_front(key);
    kept_[key] = Entry{std::move(gz), used_.begin(), cost};
    total_ += cost;
}

void GzipCache::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
        if (stop_) return;
        const Job job = waiting_.front();
        waiting_.pop_front();
        lock.unlock();
        std::string gz = Compress(job.fd, job.key.size);
        // Kept only for the version it was made from: the file must not have changed meanwhile.
        struct stat after {};
        const bool same = ::fstat(job.fd, &after) == 0 &&
                          static_cast<uint64_t>(after.st_size) == job.key.size &&
                          static_cast<uint64_t>(after.st_mtim.tv_sec) * 1000000000ull +
                                  static_cast<uint64_t>(after.st_mtim.tv_nsec) ==
                              job.key.mtime_ns;
        ::close(job.fd);
        lock.lock();
        queued_.erase(job.key);
        if (!same || gz.empty()) continue;
        // Worth keeping only when clearly smaller; otherwise the note "as it is" is kept.
        if (gz.size() * 10 < job.key.size * 9)
            Keep(job.key, std::make_shared<const std::string>(std::move(gz)));
        else
            Keep(job.key, nullptr);
    }
}

}  // namespace server
