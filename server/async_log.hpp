// A log that never makes a request wait for the terminal or the disk: lines are queued with their
// time and written in batches by one background thread, each prefixed with a UTC time stamp.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace server {

class AsyncLog {
  public:
    // Writes to the file descriptor (not owned). Past max_pending queued lines further lines are
    // dropped and counted, and the count is written once the writer catches up.
    explicit AsyncLog(int fd = 2, std::size_t max_pending = 100000);
    ~AsyncLog();  // writes everything still queued, then stops
    AsyncLog(const AsyncLog&) = delete;
    AsyncLog& operator=(const AsyncLog&) = delete;

    void Write(std::string_view line);  // safe from any thread

  private:
    struct Entry {
        std::time_t time;
        std::string line;
    };
    void Run();

    int fd_;
    std::size_t max_pending_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Entry> pending_;
    std::size_t dropped_ = 0;
    bool stop_ = false;
    std::thread writer_;
};

// "2026-01-01T00:00:00Z"
std::string UtcStamp(std::time_t t);

}  // namespace server
