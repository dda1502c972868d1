// Gzip copies of the browser folder's text files that have no pre-compressed sibling, made on
// demand by a thread of their own so that no event thread ever compresses: the first requests
// for a file get it as it is, later ones its copy. Bounded: only files within a size range are
// compressed, one at a time, at most a few wait, and at most `max_total_bytes` of copies are
// kept (the least recently used dropped first). A copy belongs to one version of a file (device,
// inode, size, modification time), so a changed file is never answered with an old copy.
#pragma once

#include <sys/stat.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace server {

class GzipCache {
  public:
    struct Limits {
        std::size_t min_file_bytes = 1024;  // smaller files gain too little
        std::size_t max_file_bytes = 8u << 20;
        std::size_t max_total_bytes = 32u << 20;
        std::size_t max_waiting = 16;  // files queued for compression
    };

    explicit GzipCache(Limits limits);
    ~GzipCache();
    GzipCache(const GzipCache&) = delete;
    GzipCache& operator=(const GzipCache&) = delete;

    // The gzip copy of the open regular file `fd` as `st` (its fstat) describes it, or null. When
    // there is none yet and the file is worth it, a copy is queued, made from a duplicate of `fd`.
    std::shared_ptr<const std::string> Find(int fd, const struct stat& st);

    std::size_t bytes();  // what the kept copies take

  private:
    struct Key {
        uint64_t dev, ino, size, mtime_ns;
        bool operator==(const Key& o) const {
            return dev == o.dev && ino == o.ino && size == o.size && mtime_ns == o.mtime_ns;
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<uint64_t>()(k.ino * 1000003u ^ k.dev ^ k.size * 31u ^ k.mtime_ns);
        }
    };
    struct Entry {
        std::shared_ptr<const std::string> gz;  // null: the copy would not be smaller
        std::list<Key>::iterator used;
        std::size_t cost;
    };
    struct Job {
        Key key;
        int fd;
    };

    void Work();
    void Keep(const Key& key, std::shared_ptr<const std::string> gz);  // under mutex_

    Limits limits_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unordered_map<Key, Entry, KeyHash> kept_;
    std::list<Key> used_;  // most recently used first
    std::size_t total_ = 0;
    std::deque<Job> waiting_;
    std::unordered_set<Key, KeyHash> queued_;  // waiting or being compressed
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace server
