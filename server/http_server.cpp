// Bounded connection handling under the HTTP library's request processing.
#include "server/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace server {
namespace {

thread_local bool close_after_response = false;
thread_local bool shedding = false;  // set while the pool turns a connection away

using Monotonic = std::function<double()>;

std::string AddressText(const sockaddr_storage& ss, int* port) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (ss.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(ss);
        inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
        if (port) *port = ntohs(a.sin_port);
    } else if (ss.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(ss);
        inet_ntop(AF_INET6, &a.sin6_addr, buf, sizeof buf);
        if (port) *port = ntohs(a.sin6_port);
    }
    return buf;
}

// Waits until the socket can be read (POLLIN) or written (POLLOUT); false on timeout or error.
bool WaitFor(socket_t sock, short events, int timeout_ms) {
    pollfd p{sock, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, std::max(0, timeout_ms));
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

int Millis(time_t sec, time_t usec) {
    return static_cast<int>(sec * 1000 + usec / 1000);
}

// A buffered socket stream whose reads stop at a byte budget and a deadline set per request.
class LimitedStream final : public httplib::Stream {
  public:
    LimitedStream(socket_t sock, int read_timeout_ms, int write_timeout_ms, const ConnectionLimits& limits)
        : sock_(sock),
          read_timeout_ms_(read_timeout_ms),
          write_timeout_ms_(write_timeout_ms),
          now_(limits.monotonic),
          on_wait_(limits.on_head_wait) {}

    void StartRequest(std::size_t budget, double seconds) {
        budget_ = budget;
        deadline_ = now_() + seconds;
    }
    bool HasBuffered() const { return pos_ < len_; }

    bool is_readable() const override { return HasBuffered() || WaitFor(sock_, POLLIN, ReadWaitMs()); }
    bool is_writable() const override { return WaitFor(sock_, POLLOUT, write_timeout_ms_); }

    ssize_t read(char* ptr, size_t size) override {
        if (!HasBuffered()) {
            if (budget_ == 0) return -1;
            if (!WaitFor(sock_, POLLIN, 0)) {
                if (on_wait_) on_wait_();
                if (!WaitFor(sock_, POLLIN, ReadWaitMs())) return -1;
            }
            if (now_() >= deadline_) return -1;
            ssize_t n;
            do {
                n = ::recv(sock_, buf_, std::min(sizeof buf_, budget_), 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) return n;
            budget_ -= static_cast<std::size_t>(n);
            pos_ = 0;
            len_ = static_cast<std::size_t>(n);
        }
        const std::size_t take = std::min(size, len_ - pos_);
        std::memcpy(ptr, buf_ + pos_, take);
        pos_ += take;
        return static_cast<ssize_t>(take);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t n;
        do {
            n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&ss), &len) == 0) ip = AddressText(ss, &port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&ss), &len) == 0) ip = AddressText(ss, &port);
    }
    socket_t socket() const override { return sock_; }

  private:
    int ReadWaitMs() const {
        const double left_ms = (deadline_ - now_()) * 1000.0;
        return static_cast<int>(std::clamp(left_ms, 0.0, double(read_timeout_ms_)));
    }

    socket_t sock_;
    int read_timeout_ms_;
    int write_timeout_ms_;
    const Monotonic& now_;
    const std::function<void()>& on_wait_;
    std::size_t budget_ = 0;
    double deadline_ = 0;
    char buf_[4096];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
};

}  // namespace

std::string PeerAddress(socket_t sock) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
    return AddressText(ss, nullptr);
}

void HttpServer::WidenBacklog() {
    const auto sock = svr_sock_.load();
    if (sock != INVALID_SOCKET) ::listen(sock, SOMAXCONN);
}

WorkerPool::WorkerPool(std::size_t threads, std::size_t max_queued) : max_queued_(max_queued) {
    for (std::size_t i = 0; i < std::max<std::size_t>(1, threads); ++i)
        threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
    shutdown();
}

void WorkerPool::enqueue(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        if (stop_ || jobs_.size() < max_queued_) {
            jobs_.push_back(std::move(fn));
            wake_.notify_one();
            return;
        }
    }
    shedding = true;
    fn();  // the server sees `shedding` and answers 503 without reading anything
    shedding = false;
}

void WorkerPool::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (stop_ && threads_.empty()) return;
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
}

void WorkerPool::Work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, and nothing left to finish
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

void HttpServer::CloseAfterThisResponse() {
    close_after_response = true;
}

HttpServer::HttpServer(ConnectionLimits limits) : limits_(std::move(limits)) {
    if (!limits_.monotonic) {
        limits_.monotonic = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    }
}

bool HttpServer::Admit(const std::string& address) {
    if (limits_.max_connections_per_address <= 0) return true;
    std::lock_guard lock(mutex_);
    int& n = open_[address];
    if (n >= limits_.max_connections_per_address) return false;
    ++n;
    return true;
}

void HttpServer::Release(const std::string& address) {
    if (limits_.max_connections_per_address <= 0) return;
    std::lock_guard lock(mutex_);
    const auto it = open_.find(address);
    if (it != open_.end() && --it->second <= 0) open_.erase(it);
}

// The library's keep-alive loop, with the per-request limits of LimitedStream and the
// per-address connection count around it.
bool HttpServer::process_and_close_socket(socket_t sock) {
    const std::string address = PeerAddress(sock);
    bool ok = false;
    if (shedding) {
        static constexpr char kFull[] =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(sock, kFull, sizeof kFull - 1, MSG_NOSIGNAL);
        if (limits_.on_refused) limits_.on_refused(address + " refused: all workers busy");
    } else if (!Admit(address)) {
        static constexpr char kBusy[] =
            "HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(sock, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL);
        if (limits_.on_refused) limits_.on_refused(address + " refused: too many open connections");
    } else {
        LimitedStream stream(sock, Millis(read_timeout_sec_, read_timeout_usec_),
                             Millis(write_timeout_sec_, write_timeout_usec_), limits_);
        const int keep_alive_ms = static_cast<int>(keep_alive_timeout_sec_ * 1000);
        for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
            // Wait for the next request in short slices, so that stopping the server (which
            // invalidates its listening socket) also ends idle keep-alive connections.
            bool ready = stream.HasBuffered();
            for (int waited = 0; !ready && waited < keep_alive_ms && svr_sock_ != INVALID_SOCKET;
                 waited += 50)
                ready = WaitFor(sock, POLLIN, std::min(50, keep_alive_ms - waited));
            if (!ready || svr_sock_ == INVALID_SOCKET) break;
            stream.StartRequest(limits_.max_head_bytes,
                                std::chrono::duration<double>(limits_.head_time).count());
            bool closed = false;
            close_after_response = false;
            ok = process_request(stream, left == 1, closed, nullptr);
            if (!ok || closed || close_after_response) break;
        }
        Release(address);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace server
