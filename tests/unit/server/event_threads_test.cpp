// The event threads under bursts: many kept-alive connections of one event thread sending their
// next request at the same moment are all answered at once, whatever their number. The burst is
// lined up by holding the thread inside one request's handler while the others arrive.
#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "server/http_server.hpp"

namespace server::test {
namespace {

const std::string kPlain = "GET /plain HTTP/1.1\r\nHost: x\r\n\r\n";

// A one-thread HTTP layer whose "/hold" requests wait in the handler, on the event thread, until
// released (at most five seconds); every other request is answered "ok" at once.
class HeldServer {
  public:
    HeldServer() {
        HttpLimits limits;
        limits.port = 0;
        limits.threads = 1;
        limits.max_connections_per_group = 0;
        limits.max_connections_per_network = 0;
        limits.idle_seconds = 30;  // a stalled thread would sleep this long before anything else
        http_ = std::make_unique<HttpServer>(
            limits,
            [this](const HttpRequest& req, HttpServer::Finish finish) {
                if (req.path == "/hold") {
                    std::unique_lock lock(mutex_);
                    held_ = true;
                    changed_.notify_all();
                    changed_.wait_for(lock, std::chrono::seconds(5), [this] { return !holding_; });
                    held_ = false;
                }
                finish(HttpResponse::Text(200, "ok"));
            },
            nullptr, nullptr);
    }
    bool Start() { return http_->Start(); }
    int port() const { return http_->port(); }

    void Hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    bool WaitHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(2), [this] { return held_; });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    ~HeldServer() {
        Release();
        http_->Stop();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    bool held_ = false;
    std::unique_ptr<HttpServer> http_;
};

// Plain sockets, so that all of them can be read side by side against one deadline.
int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one request on every socket, then reads until each has a whole "ok" answer or the
// deadline passes; returns how many were answered.
int AnswerAll(const std::vector<int>& fds, std::chrono::milliseconds within, bool send = true) {
    if (send)
        for (int fd : fds) ::send(fd, kPlain.data(), kPlain.size(), MSG_NOSIGNAL);
    std::vector<std::string> got(fds.size());
    std::vector<bool> done(fds.size(), false);
    int answered = 0;
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (answered < static_cast<int>(fds.size())) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        std::vector<pollfd> waiting;
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (!done[i]) {
                waiting.push_back({fds[i], POLLIN, 0});
                which.push_back(i);
            }
        if (::poll(waiting.data(), waiting.size(), static_cast<int>(left.count())) <= 0) continue;
        for (std::size_t k = 0; k < waiting.size(); ++k) {
            if (!waiting[k].revents) continue;
            const std::size_t i = which[k];
            char buf[1024];
            const ssize_t n = ::recv(fds[i], buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) {
                done[i] = true;  // closed: not answered
                continue;
            }
            got[i].append(buf, static_cast<std::size_t>(n));
            if (got[i].size() >= 4 && got[i].compare(got[i].size() - 4, 4, "\r\nok") == 0) {
                done[i] = true;
                ++answered;
            }
        }
    }
    return answered;
}

// One epoll_wait hands the library at most 128 ready sockets; bursts of just that many (with
// or without the held connection's own event) once left the thread asleep until the next idle
// deadline with all of them unanswered.
TEST(EventThreads, ABurstOfRequestsOnOneThreadIsAnsweredAtOnce) {
    for (const int burst : {127, 128, 200, 255, 256}) {
        SCOPED_TRACE("burst of " + std::to_string(burst));
        HeldServer server;
        ASSERT_TRUE(server.Start());
        std::vector<int> fds;
        for (int i = 0; i < burst; ++i) {
            fds.push_back(Connect(server.port()));
            ASSERT_GE(fds.back(), 0);
        }
        // Every connection accepted and idle, kept alive.
        ASSERT_EQ(AnswerAll(fds, std::chrono::seconds(5)), burst);

        const int held = Connect(server.port());
        ASSERT_GE(held, 0);
        server.Hold();
        const std::string hold = "GET /hold HTTP/1.1\r\nHost: x\r\n\r\n";
        ::send(held, hold.data(), hold.size(), MSG_NOSIGNAL);
        ASSERT_TRUE(server.WaitHeld());
        for (int fd : fds) ::send(fd, kPlain.data(), kPlain.size(), MSG_NOSIGNAL);
        server.Release();
        EXPECT_EQ(AnswerAll(fds, std::chrono::seconds(3), false), burst);
        EXPECT_EQ(AnswerAll({held}, std::chrono::seconds(1), false), 1);
        for (int fd : fds) ::close(fd);
        ::close(held);
    }
}

}  // namespace
}  // namespace server::test
