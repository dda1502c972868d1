// The game's online-services server: five plain-text GET endpoints under one base address.
//   /qita/yinhekenhuang/BanBenJiaoYan   latest version        (version.txt)
//   /qita/yinhekenhuang/GenXinRiZhi     update log            (changelog.txt)
//   /qita/yinhekenhuang/gonG            announcement          (announcement.txt)
//   /qita/yinhekenhuang/Qqun            player group link     (group-link.txt)
//   /duihuanma/yinhekenhuang/<code>     redeem a code         (codes.sqlite3)
// Text files live in the data folder and are re-read when they change; an absent file answers an
// empty body. Everything else answers a clear status with an empty body.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "server/text_file.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace server {

class AsyncLog;
class HttpServer;
class CodeStore;
class RateLimiter;

inline constexpr const char* kCodeDatabase = "codes.sqlite3";

struct ServerOptions {
    std::filesystem::path data_dir;   // text files and the code database
    std::string bind = "127.0.0.1";   // loopback unless the operator opens it up
    int port = 8080;                  // 0 picks a free port (see GameServer::port())
    std::filesystem::path port_file;  // when set, the bound port is written there (for scripts)
    int threads = 0;                  // worker threads; 0 = automatic
    double rate_per_second = 20;      // per client address, all endpoints; <= 0 = unlimited
    double rate_burst = 40;
    double redeem_per_minute = 30;  // per client address, redeem only; <= 0 = unlimited
    double redeem_burst = 10;
    int max_connections_per_address = 32;  // open at once; <= 0 = any
    int max_queued_connections = 0;        // waiting for a worker, beyond them 503; 0 = 8 x threads
    int read_timeout_seconds = 5;          // a silent client mid-request is dropped after this
    int idle_seconds = 2;                  // an idle kept-alive connection is closed after this
    std::function<int64_t()> now;          // Unix seconds for code expiry; default: system clock
    std::function<void()> on_head_wait;    // observer: a request head is incomplete, more is awaited
    std::function<double()> monotonic;  // seconds for rate limits and head deadlines; default: steady clock
    LogFn log;                          // one line per event; default: stderr
};

class GameServer {
  public:
    // Opens the data folder (creating it when missing) and the code database; throws on failure.
    explicit GameServer(ServerOptions options);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Binds and starts serving on a background thread; false when the address cannot be bound.
    bool Start();
    // Binds and serves on the calling thread until Stop(); false when the address cannot be bound.
    bool Run();
    void Stop();                        // safe from any thread, idempotent
    int port() const { return port_; }  // the bound port once Start/Run bound it

    CodeStore& codes() { return *codes_; }

  private:
    bool Bind();
    void Handle(const httplib::Request& req, httplib::Response& res);
    void Redeem(std::string_view raw_code, const std::string& address, httplib::Response& res);
    void LogRequest(const httplib::Request& req, const httplib::Response& res);

    void Log(std::string_view line);

    ServerOptions options_;
    std::unique_ptr<AsyncLog> own_log_;  // declared early so it is the last to go
    std::unique_ptr<CodeStore> codes_;
    std::unique_ptr<RateLimiter> limiter_;
    std::unique_ptr<RateLimiter> redeem_limiter_;
    TextFile version_;
    TextFile changelog_;
    TextFile announcement_;
    TextFile group_link_;
    std::unique_ptr<HttpServer> http_;
    std::thread thread_;
    std::atomic<bool> listen_ended_{false};
    int port_ = -1;
};

// Writes a line to stderr with a UTC time stamp; lines from different threads never interleave.
void LogToStderr(std::string_view line);

}  // namespace server
