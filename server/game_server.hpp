// The game's online-services server: five plain-text GET endpoints under one base address, and
// the save transfer's two POST routes (server/transfer_service.hpp).
//   /qita/yinhekenhuang/BanBenJiaoYan   latest version        (version.txt)
//   /qita/yinhekenhuang/GenXinRiZhi     update log            (changelog.txt)
//   /qita/yinhekenhuang/gonG            announcement          (announcement.txt)
//   /qita/yinhekenhuang/Qqun            player group link     (group-link.txt)
//   /duihuanma/yinhekenhuang/<code>     redeem a code         (the code store)
//   POST /v1/transfer, /v1/transfer/take  a save to another device (the transfer store)
// Text files live in the data folder and are re-read when they change; an absent file answers an
// empty body. Text answers never wait for the code store: redeems run on their own threads and
// give up after a short wait for the database (503). Optionally a built browser folder is served
// beside them, and cross-origin requests from one named origin are answered.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/platform/online_limits.hpp"
#include "server/http_server.hpp"
#include "server/text_file.hpp"
#include "server/transfer_service.hpp"

namespace server {

class AsyncLog;
class CodeStore;
class GuessBudget;
class Metrics;
struct RedeemResult;
class RateLimiter;
class WebFolder;

inline constexpr const char* kCodeDatabase = "codes.sqlite3";
// The request header the game sends its installation identifier in, with a redeem.
inline constexpr const char* kInstallationHeader = engine::online::kInstallationHeader;

struct ServerOptions {
    std::filesystem::path data_dir;   // text files and the code database
    std::string db = "sqlite";        // "sqlite" (codes.sqlite3 in the data folder) or "postgresql"
    int db_connections = 4;           // PostgreSQL connections (redeems running at once)
    bool fast_commits = false;        // answer redeems before their commit is on disk (see Commits)
    std::filesystem::path web_dir;    // when set, a browser build served at "/"
    double web_recheck_seconds = 1;   // a served file is looked up again at most this often
    std::string allow_origin;         // when set, CORS answers for this origin ("*" = any)
    std::filesystem::path tls_cert;   // with tls_key: serve https with this PEM certificate chain
    std::filesystem::path tls_key;    // and this PEM private key (re-read by Reload)
    std::string trust_proxy;          // "ADDR[/BITS]": client addresses from its X-Forwarded-For
    std::string bind = "127.0.0.1";   // loopback unless the operator opens it up
    int port = 8080;                  // 0 picks a free port (see GameServer::port())
    std::filesystem::path port_file;  // when set, the bound port is written there (for scripts)
    int threads = 0;                  // event threads; 0 = automatic
    double rate_per_second = 20;      // per client address group, all endpoints; <= 0 = unlimited
    double rate_burst = 40;
    double redeem_per_minute = 30;  // per client address group, redeem only; <= 0 = unlimited
    double redeem_burst = 10;
    // Failed guesses (redeems of codes that do not exist) per minute in all, each network (IPv4
    // /24, IPv6 /48) an equal share of the networks guessing; <= 0 = unlimited.
    double guess_budget_per_minute = 600;
    int max_connections_per_address = 32;   // open at once per address group; <= 0 = any
    int max_connections_per_network = 256;  // open at once per IPv4 /24 or IPv6 /48; <= 0 = any
    int max_connections = 4096;             // open at once in all
    int max_queued_redeems = 0;             // waiting for the database, beyond them 503; 0 = 1024
    double db_wait_seconds = 2;             // a redeem waits this long for the database, then 503
    int idle_seconds = 5;                   // a connection with no traffic for this long is closed
    double head_seconds = 10;               // a whole request head must arrive within this
    bool log_codes = false;                 // log redeem codes in full instead of masked
    std::filesystem::path log_file;         // when set, the log goes there (rotated) instead of stderr
    std::size_t log_max_bytes = 64 << 20;   // a log file is rotated at this size
    int log_keep = 4;                       // rotated files kept (FILE.1 … FILE.<keep>)
    int log_requests_per_second = 200;      // lines clients cause, written per second at most; <= 0 = all
    // When metrics_port >= 0, GET /metrics and GET /healthz are served on this address and port
    // only (0 picks a free port, see GameServer::metrics_port()); never on the public port.
    std::string metrics_bind = "127.0.0.1";
    int metrics_port = -1;
    std::function<int64_t()> now;       // Unix seconds for code expiry; default: system clock
    std::function<double()> monotonic;  // seconds for rate limits and deadlines; default: steady clock
    LogFn log;                          // one line per event; default: stderr
    TransferLimits transfer;            // the save transfer's limits (server/transfer_service.hpp)
};

// A route beside the built-in endpoints: one method on one exact path, answered by its own
// handler (called on an event thread with the complete request; it must not block, and calls
// finish once, at once or later from any thread). A route that takes a request body says so in
// `body`; every other request with a body is refused unread. Rate limits and cross-origin answers
// apply as to every endpoint.
struct Route {
    std::string method;  // "POST"
    std::string path;    // "/v1/transfer": exact, without a query
    BodyRule body;       // the body it takes: none unless max_bytes is set
    HttpServer::Handler handler;
};

class GameServer {
  public:
    // Opens the data folder (creating it when missing) and the code database; throws on failure.
    explicit GameServer(ServerOptions options);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Adds a route; only before Start. A later route for the same method and path replaces it.
    void AddRoute(Route route);
    // Binds and starts serving on background threads; false when the address cannot be bound.
    bool Start();
    // Binds, serves until Stop(), then returns; false when the address cannot be bound.
    bool Run();
    void Stop();  // safe from any thread, idempotent
    // What SIGHUP asks for: the --log file is opened again (after a rotation by logrotate) and the
    // TLS certificate and key are read again (a bad pair is logged and the one in use kept); open
    // connections carry on. False when something could not be reloaded.
    bool Reload();
    int port() const { return port_; }  // the bound port once Start/Run bound it
    int metrics_port() const { return metrics_http_ ? metrics_http_->port() : -1; }

    CodeStore& codes() { return *codes_; }
    TransferService& transfers() { return *transfers_; }

  private:
    struct RedeemJob {
        std::string code;
        std::string installation;
        std::string address;
        std::string network;  // for the failed-guess budget
        double deadline;
        HttpServer::Finish finish;
    };
    struct RedeemQueue;

    void Handle(const HttpRequest& req, HttpServer::Finish finish);
    const Route* FindRoute(std::string_view method, std::string_view path) const;
    void HandleMetrics(const HttpRequest& req, HttpServer::Finish finish);
    void Redeem(std::string_view raw_code, const HttpRequest& req, HttpResponse base,
                HttpServer::Finish& finish);
    void RedeemWorker(RedeemQueue& queue);
    void Answer(RedeemJob& job, RedeemResult& result);
    void Shutdown();
    void LogRequest(const HttpRequest& req, const HttpResponse& res, uint64_t bytes);
    void LogConnection(std::string_view line);
    enum LineKind : int { kRequestLine, kRefusedLine, kCutLine, kClosedLine, kOtherLine, kLineKinds };
    bool TakeLogLine(LineKind kind);
    void Log(std::string_view line);

    ServerOptions options_;
    std::unique_ptr<AsyncLog> own_log_;  // declared early so it is the last to go
    std::unique_ptr<CodeStore> codes_;
    std::unique_ptr<RateLimiter> limiter_;
    std::unique_ptr<RateLimiter> redeem_limiter_;
    std::unique_ptr<GuessBudget> guesses_;
    std::unique_ptr<Metrics> metrics_;
    std::unique_ptr<WebFolder> web_;
    TextFile version_;
    TextFile changelog_;
    TextFile announcement_;
    TextFile group_link_;
    std::vector<Route> routes_;  // fixed once serving
    std::unique_ptr<TransferService> transfers_;

    // One queue per redeem worker; a code's redeems always go to the same worker, so that the
    // players of one popular code wait in one queue and share one commit, instead of several
    // workers each waiting for the code's row lock with a few of them. A store with one writer
    // (SQLite) has one queue for its workers instead.
    struct RedeemQueue {
        std::condition_variable wake;
        std::deque<RedeemJob> jobs;
    };
    std::mutex redeem_mutex_;  // every queue, `queued_redeems_` and `redeem_stop_`
    std::vector<std::unique_ptr<RedeemQueue>> redeem_queues_;
    std::size_t queued_redeems_ = 0;
    bool redeem_stop_ = false;
    std::vector<std::thread> redeem_workers_;

    // Lines clients cause (requests, refused, cut and closed connections, the HTTP library's
    // complaints) share one per-second budget; those beyond it are only counted, and every 10 s
    // with lines left out (or many requests) a summary line gives the counts.
    std::atomic<int64_t> log_second_{0};
    std::atomic<int> log_lines_this_second_{0};
    std::atomic<int64_t> summary_interval_{-1};
    std::atomic<uint64_t> interval_requests_{0};
    std::atomic<uint64_t> interval_unlogged_[kLineKinds] = {};
    std::atomic<uint64_t> interval_status_[6] = {};  // 2xx/3xx, 400, 404, 429, 503, other
    std::mutex unavailable_mutex_;  // the last store problem logged, so a long one is logged rarely
    std::string unavailable_why_;
    double unavailable_logged_ = -1e9;

    std::unique_ptr<HttpServer> http_;
    std::unique_ptr<HttpServer> metrics_http_;
    std::mutex run_mutex_;
    std::condition_variable run_wake_;
    bool stop_requested_ = false;
    std::mutex shutdown_mutex_;
    bool shut_down_ = false;
    int port_ = -1;
};

// The store the options name: the SQLite file in the data folder, or PostgreSQL.
std::unique_ptr<CodeStore> OpenStore(const ServerOptions& options);

// Writes a line to stderr with a UTC time stamp; lines from different threads never interleave.
void LogToStderr(std::string_view line);

// "/duihuanma/yinhekenhuang/新春**" for a code "新春快乐": the first two characters, then "**".
std::string MaskCode(std::string_view code);

}  // namespace server
