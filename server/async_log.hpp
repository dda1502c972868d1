// A log that never makes a request wait for the terminal or the disk: lines are queued with their
// time and written in batches by one background thread, each prefixed with a UTC time stamp. Into
// a file, the log rotates by size and keeps a fixed number of old files, so its disk use is capped.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <ctime>
#include <filesystem>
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
    // Appends to `file` (created with mode 0600). Once it holds max_bytes it becomes FILE.1 (FILE.1
    // becomes FILE.2, …, up to FILE.<keep>, the oldest dropped) and a fresh FILE is started: at most
    // (keep + 1) × max_bytes on disk. Missing folders above it are created (mode 0700). Throws
    // std::runtime_error when the file cannot be opened.
    AsyncLog(std::filesystem::path file, std::size_t max_bytes, int keep, std::size_t max_pending = 100000);
    ~AsyncLog();  // writes everything still queued, then stops
    AsyncLog(const AsyncLog&) = delete;
    AsyncLog& operator=(const AsyncLog&) = delete;

    void Write(std::string_view line);  // safe from any thread
    // Into a file: the writer closes it and opens the path again before its next lines (after an
    // outside log rotation moved the file away, e.g. on SIGHUP). Safe from any thread.
    void Reopen();

  private:
    struct Entry {
        std::time_t time;
        std::string line;
    };
    void Run();
    void WriteOut(const std::string& out);
    void Rotate();

    int fd_;
    bool own_fd_ = false;
    std::filesystem::path file_;
    std::size_t max_bytes_ = 0;
    int keep_ = 0;
    std::size_t size_ = 0;
    std::size_t max_pending_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Entry> pending_;
    std::size_t dropped_ = 0;
    bool stop_ = false;
    bool reopen_ = false;
    std::thread writer_;
};

// "2026-01-01T00:00:00Z"
std::string UtcStamp(std::time_t t);

}  // namespace server
