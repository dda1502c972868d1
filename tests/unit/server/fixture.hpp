// Test helpers for the server: a fresh data folder per test, a server on a free loopback port
// with a settable clock, and a raw socket client for requests no well-behaved client would send.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "server/game_server.hpp"

namespace server::test {

class TempDir {
  public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("gi-server-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary | std::ios::trunc) << text;
    }

  private:
    std::filesystem::path path_;
};

// One client connection driven byte by byte, for requests no well-behaved client would send.
class RawConnection {
  public:
    // wait_ms bounds every wait for an answer (far beyond any answer that comes at all).
    // `from` picks the loopback source address (127.0.0.x), so one test can be several clients.
    explicit RawConnection(int port, int wait_ms = 2000, const char* from = nullptr) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (from) {
            sockaddr_in src{};
            src.sin_family = AF_INET;
            inet_pton(AF_INET, from, &src.sin_addr);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&src), sizeof src);
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval tv{wait_ms / 1000, (wait_ms % 1000) * 1000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // True once the server has closed the connection (waits up to the answer wait).
    bool Closed() {
        char c;
        const ssize_t n = fd_ >= 0 ? ::recv(fd_, &c, 1, 0) : 0;
        if (n > 0) pending_.push_back(c);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    // False once the server has closed or reset the connection.
    bool Send(const std::string& bytes) {
        return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // The next response: its head and, when the head gives a Content-Length, that much body.
    // Stops early when the server closes the connection or the wait runs out. Bytes of a further
    // response already received are kept for the next call.
    std::string Response() {
        char buf[4096];
        for (;;) {
            const auto head_end = pending_.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                std::size_t length = 0;
                const auto cl = pending_.find("Content-Length: ");
                if (cl != std::string::npos && cl < head_end) length = std::stoul(pending_.substr(cl + 16));
                if (pending_.size() >= head_end + 4 + length) {
                    std::string one = pending_.substr(0, head_end + 4 + length);
                    pending_.erase(0, one.size());
                    return one;
                }
            }
            const ssize_t n = fd_ >= 0 ? ::recv(fd_, buf, sizeof buf, 0) : -1;
            if (n <= 0) return std::exchange(pending_, std::string());
            pending_.append(buf, static_cast<std::size_t>(n));
        }
    }

  private:
    int fd_ = -1;
    std::string pending_;
};

// Sends raw bytes on a fresh connection and returns the first response.
inline std::string RawRequest(int port, const std::string& bytes, int wait_ms = 2000) {
    RawConnection c(port, wait_ms);
    c.Send(bytes);
    return c.Response();
}

// The status code of the first response in a raw answer, or 0 when there is none.
inline int StatusOf(const std::string& answer) {
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
    return std::atoi(answer.substr(9, 3).c_str());
}

class ServerTest : public ::testing::Test {
  protected:
    // Rate and connection limits are off unless a test turns them on; the clocks start at fixed
    // values; the server listens on 127.0.0.1 (the default) unless the test binds elsewhere.
    void StartServer(ServerOptions options = {}) {
        options.data_dir = dir.path();
        options.port = 0;
        options.threads = options.threads ? options.threads : 2;
        if (options.rate_per_second == ServerOptions{}.rate_per_second) options.rate_per_second = 0;
        if (options.redeem_per_minute == ServerOptions{}.redeem_per_minute) options.redeem_per_minute = 0;
        if (options.max_connections_per_address == ServerOptions{}.max_connections_per_address)
            options.max_connections_per_address = 0;
        if (options.max_connections_per_network == ServerOptions{}.max_connections_per_network)
            options.max_connections_per_network = 0;
        if (options.guess_budget_per_minute == ServerOptions{}.guess_budget_per_minute)
            options.guess_budget_per_minute = 0;
        // The tests change files and look at once; the clock they set never moves by itself.
        if (options.web_recheck_seconds == ServerOptions{}.web_recheck_seconds)
            options.web_recheck_seconds = 0;
        options.now = [this] { return now.load(); };
        options.monotonic = [this] { return monotonic.load(); };
        options.log = [this](std::string_view line) {
            std::lock_guard lock(log_mutex);
            log.emplace_back(line);
        };
        srv = std::make_unique<GameServer>(std::move(options));
        for (const Route& r : routes) srv->AddRoute(r);
        ASSERT_TRUE(srv->Start());
        port = srv->port();
    }
    void TearDown() override { srv.reset(); }

    // True when some log line contains `part` (waits up to a second for lines still to come).
    bool Logged(const std::string& part) {
        for (int i = 0; i < 100; ++i) {
            {
                std::lock_guard lock(log_mutex);
                for (const std::string& line : log)
                    if (line.find(part) != std::string::npos) return true;
            }
            ::usleep(10000);
        }
        return false;
    }

    std::unique_ptr<httplib::Client> Client() const {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
        c->set_connection_timeout(5, 0);
        c->set_read_timeout(5, 0);
        return c;
    }
    // GET with the path sent exactly as given.
    httplib::Result Get(const std::string& path) const {
        auto c = Client();
        c->set_url_encode(false);
        return c->Get(path);
    }

    TempDir dir;
    std::vector<Route> routes;  // added before the server starts
    std::atomic<int64_t> now{1'700'000'000};
    std::atomic<double> monotonic{1000.0};
    std::mutex log_mutex;
    std::vector<std::string> log;
    std::unique_ptr<GameServer> srv;
    int port = -1;
};

}  // namespace server::test
