// The HTTP library's server with the connection handling made hostile-client safe. The library
// reads request heads without any bound on their total size or duration (one connection sending
// endless headers grows the server's memory by tens of megabytes a second) and its listen backlog
// is five. Here every connection reads through a stream that caps the bytes and the time one
// request head may take, each client address may hold only so many connections, and the backlog
// is the system's maximum. Keep-alive, request parsing and routing stay the library's.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace server {

struct ConnectionLimits {
    std::size_t max_head_bytes = 32 * 1024;            // request line + headers (no bodies accepted)
    std::chrono::milliseconds head_time{10'000};       // a whole request head must arrive in this
    int max_connections_per_address = 32;              // open connections from one address; <= 0 = any
    std::function<void(std::string_view)> on_refused;  // told about each refused connection
    std::function<void()> on_head_wait;  // told each time a request head is incomplete and more is awaited
    std::function<double()> monotonic;   // seconds, for the head deadline; default: steady clock
};

// The worker threads. At most max_queued accepted connections wait for a free worker; one more is
// answered 503 at once on the accepting thread, so that under overload clients fail fast instead of
// waiting behind an ever longer queue.
class WorkerPool final : public httplib::TaskQueue {
  public:
    WorkerPool(std::size_t threads, std::size_t max_queued);
    ~WorkerPool() override;
    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

  private:
    void Work();

    std::size_t max_queued_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

class HttpServer : public httplib::Server {
  public:
    explicit HttpServer(ConnectionLimits limits);

    void WidenBacklog();  // call after binding

    // Called from a handler: the connection closes once this response is written. The library
    // itself keeps a connection alive whatever the response says, so the unread body of a refused
    // request would otherwise be parsed as the next request.
    static void CloseAfterThisResponse();

  private:
    bool process_and_close_socket(socket_t sock) override;
    bool Admit(const std::string& address);
    void Release(const std::string& address);

    ConnectionLimits limits_;
    std::mutex mutex_;
    std::unordered_map<std::string, int> open_;  // open connections per address
};

// Numeric text of a socket's peer ("127.0.0.1", "::1"), empty when unknown.
std::string PeerAddress(socket_t sock);

}  // namespace server
