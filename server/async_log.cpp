// Batched background writer for the server's request log.
#include "server/async_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace server {

// Lets callers queue log lines cheaply while one thread, in Run, does the file work. Write and
// Reopen change shared state under mutex_ and signal wake_; Run swaps the queue out under that
// lock, then stamps the lines and hands the text to WriteOut, which calls Rotate once the file is
// full. pending_, dropped_, stop_ and reopen_ belong to mutex_, while fd_ and size_ are used
// without it, because after construction only the writer thread touches them until the destructor
// has joined it.
std::string UtcStamp(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

AsyncLog::AsyncLog(int fd, std::size_t max_pending) : fd_(fd), max_pending_(max_pending) {
    writer_ = std::thread([this] { Run(); });
}

AsyncLog::AsyncLog(std::filesystem::path file, std::size_t max_bytes, int keep, std::size_t max_pending)
    : fd_(-1),
      own_fd_(true),
      file_(std::move(file)),
      max_bytes_(std::max<std::size_t>(4096, max_bytes)),
      keep_(std::max(1, keep)),
      max_pending_(max_pending) {
    // A missing folder is made, readable by the server's user only (the log holds addresses).
    if (file_.has_parent_path()) {
        std::error_code ec;
        std::filesystem::path made;
        for (const auto& part : file_.parent_path()) {
            made /= part;
            // create_directory returns true only for a folder it made, so one that was there
            // before keeps its permissions.
            if (std::filesystem::create_directory(made, ec))
                std::filesystem::permissions(made, std::filesystem::perms::owner_all, ec);
        }
    }
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw std::runtime_error("cannot open log file " + file_.string() + ": " + std::strerror(errno));
    struct stat st {};
    // O_APPEND goes on after the old content, which therefore counts towards max_bytes_.
    if (::fstat(fd_, &st) == 0) size_ = static_cast<std::size_t>(st.st_size);
    // Started last, since Run uses fd_ and size_ without the lock.
    writer_ = std::thread([this] { Run(); });
}

AsyncLog::~AsyncLog() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    writer_.join();
    if (own_fd_ && fd_ >= 0) ::close(fd_);
}

void AsyncLog::Rotate() {
    ::close(fd_);
    std::error_code ec;
    // Goes from the oldest down, so no rename overwrites a file still to be moved: with keep_ 2,
    // FILE.1 goes to FILE.2, then FILE to FILE.1. A number that does not exist yet only sets ec.
    for (int k = keep_; k >= 1; --k) {
        const auto from =
            k == 1 ? file_ : std::filesystem::path(file_.string() + "." + std::to_string(k - 1));
        std::filesystem::rename(from, file_.string() + "." + std::to_string(k), ec);
    }
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    size_ = 0;
}

void AsyncLog::WriteOut(const std::string& out) {
    for (std::size_t done = 0; done < out.size();) {
        if (!file_.empty() && size_ >= max_bytes_) Rotate();
        if (fd_ < 0) return;  // nowhere to write: the lines are lost, the server carries on
        // Into a file, a write stops at the end of a line that fills it, so rotation cuts no line.
        std::size_t n = out.size() - done;
        if (!file_.empty()) {
            const std::size_t room = max_bytes_ > size_ ? max_bytes_ - size_ : 0;
            if (n > room) {
                // The search starts at the last byte that fits, so the line crossing the limit is
                // written whole: with max_bytes_ 4096 and size_ 4000, room is 96 and the newline
                // is sought from done + 95.
                const std::size_t nl = out.find('\n', done + (room ? room - 1 : 0));
                n = (nl == std::string::npos ? out.size() : nl + 1) - done;
            }
        }
        const ssize_t w = ::write(fd_, out.data() + done, n);
        if (w < 0 && errno == EINTR) continue;
        // Another error gives up the rest of this batch instead of retrying it.
        if (w <= 0) return;
        done += static_cast<std::size_t>(w);
        size_ += static_cast<std::size_t>(w);
    }
}

void AsyncLog::Write(std::string_view line) {
    const std::time_t now = std::time(nullptr);
    {
        std::lock_guard lock(mutex_);
        if (pending_.size() >= max_pending_) {
            ++dropped_;
            return;
        }
        pending_.push_back({now, std::string(line)});
    }
    wake_.notify_one();
}

void AsyncLog::Reopen() {
    {
        std::lock_guard lock(mutex_);
        reopen_ = true;
    }
    wake_.notify_one();
}

void AsyncLog::Run() {
    std::vector<Entry> batch;
    std::string out;
    std::time_t stamp_time = -1;
    std::string stamp;
    for (;;) {
        std::size_t dropped;
        bool stopping, reopen;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || reopen_ || !pending_.empty(); });
            reopen = std::exchange(reopen_, false);
            // batch was cleared in the last round, so the swap leaves pending_ empty and the lock
            // is held only briefly.
            batch.swap(pending_);
            dropped = dropped_;
            dropped_ = 0;
            stopping = stop_;
        }
        out.clear();
        for (const Entry& e : batch) {
            // Neighbouring lines of the same second share one formatted stamp.
            if (e.time != stamp_time) stamp = UtcStamp(stamp_time = e.time);
            out.append(stamp).append(" ").append(e.line).append("\n");
        }
        if (dropped)
            out.append(UtcStamp(std::time(nullptr)))
                .append(" ")
                .append(std::to_string(dropped))
                .append(" log lines dropped (log writer overloaded)\n");
        batch.clear();
        if (reopen && own_fd_) {
            const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (fd >= 0) {  // else the old file goes on
                if (fd_ >= 0) ::close(fd_);
                fd_ = fd;
                struct stat st {};
                size_ = ::fstat(fd_, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
            }
        }
        WriteOut(out);
        if (stopping) {
            // Write may have queued lines while WriteOut ran; stop_ stays set, so the next wait
            // returns at once and they go out too.
            std::lock_guard lock(mutex_);
            if (pending_.empty()) return;
        }
    }
}

}  // namespace server
