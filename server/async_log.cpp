// Batched background writer for the server's request log.
#include "server/async_log.hpp"

#include <unistd.h>

#include <cerrno>

namespace server {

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

AsyncLog::~AsyncLog() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    writer_.join();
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

void AsyncLog::Run() {
    std::vector<Entry> batch;
    std::string out;
    std::time_t stamp_time = -1;
    std::string stamp;
    for (;;) {
        std::size_t dropped;
        bool stopping;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !pending_.empty(); });
            batch.swap(pending_);
            dropped = dropped_;
            dropped_ = 0;
            stopping = stop_;
        }
        out.clear();
        for (const Entry& e : batch) {
            if (e.time != stamp_time) stamp = UtcStamp(stamp_time = e.time);
            out.append(stamp).append(" ").append(e.line).append("\n");
        }
        if (dropped)
            out.append(UtcStamp(std::time(nullptr)))
                .append(" ")
                .append(std::to_string(dropped))
                .append(" log lines dropped (log writer overloaded)\n");
        batch.clear();
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = ::write(fd_, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // nowhere to write: the lines are lost, the server carries on
            done += static_cast<std::size_t>(n);
        }
        if (stopping) {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) return;
        }
    }
}

}  // namespace server
