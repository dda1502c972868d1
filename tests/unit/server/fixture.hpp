// Test helpers for the server: a fresh data folder per test, a server on a free loopback port
// with a settable clock, and a raw socket client for requests no well-behaved client would send.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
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

// Sends raw bytes on a fresh connection and returns the first response: its head and, when the
// head gives a Content-Length, that much body. Reading stops early when the server closes the
// connection or `wait_ms` pass (the default is far beyond any answer that comes at all).
inline std::string RawRequest(int port, const std::string& bytes, int wait_ms = 2000) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{wait_ms / 1000, (wait_ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
            answer.append(buf, static_cast<std::size_t>(n));
            const auto head_end = answer.find("\r\n\r\n");
            if (head_end == std::string::npos) continue;
            std::size_t length = 0;
            const auto cl = answer.find("Content-Length: ");
            if (cl != std::string::npos && cl < head_end) length = std::stoul(answer.substr(cl + 16));
            if (answer.size() >= head_end + 4 + length) break;
        }
    }
    ::close(fd);
    return answer;
}

// The status code of the first response in a raw answer, or 0 when there is none.
inline int StatusOf(const std::string& answer) {
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
    return std::atoi(answer.substr(9, 3).c_str());
}

class ServerTest : public ::testing::Test {
  protected:
    // Rate limits are off unless a test turns them on; the clocks start at fixed values.
    void StartServer(ServerOptions options = {}) {
        options.data_dir = dir.path();
        options.bind = "127.0.0.1";
        options.port = 0;
        options.threads = options.threads ? options.threads : 8;
        if (options.rate_per_second == ServerOptions{}.rate_per_second) options.rate_per_second = 0;
        if (options.redeem_per_minute == ServerOptions{}.redeem_per_minute) options.redeem_per_minute = 0;
        options.now = [this] { return now.load(); };
        options.monotonic = [this] { return monotonic.load(); };
        options.log = [this](std::string_view line) {
            std::lock_guard lock(log_mutex);
            log.emplace_back(line);
        };
        srv = std::make_unique<GameServer>(std::move(options));
        ASSERT_TRUE(srv->Start());
        port = srv->port();
    }
    void TearDown() override { srv.reset(); }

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
    std::atomic<int64_t> now{1'700'000'000};
    std::atomic<double> monotonic{1000.0};
    std::mutex log_mutex;
    std::vector<std::string> log;
    std::unique_ptr<GameServer> srv;
    int port = -1;
};

}  // namespace server::test
