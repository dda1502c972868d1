// Moving a save between devices: POST /v1/transfer takes an exported save text and answers 201
// {"code": "K7QM-3FXD-92WP", "expires": <unix>}; POST /v1/transfer/take with {"code": …} answers
// 200 {"uploaded": <unix>, "text": …} once, and the transfer is gone. A code never made, already
// taken or expired answers one and the same 404. The code travels only in bodies and answers and
// is never written to the log; the store keeps its hash.
// Limits: the upload's size and time (the HTTP layer answers 413 or cuts it), uploads per address
// group and per network, and a budget of failed downloads per address group and for all
// addresses together (429 once spent, before the store is asked). Store work runs on the
// service's own threads, never on an event thread; expired transfers are deleted every few minutes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/http_server.hpp"

namespace server {

class GameServer;
struct ServerOptions;
class TransferStore;
class RateLimiter;

inline constexpr const char* kTransferPath = "/v1/transfer";
inline constexpr const char* kTransferTakePath = "/v1/transfer/take";

struct TransferLimits {
    double upload_seconds = 60;                // the whole body must arrive within this
    double uploads_per_hour_per_address = 12;  // per address group (an IPv4 address, an IPv6 /64)
    double upload_burst_per_address = 6;
    double uploads_per_hour_per_network = 60;  // per IPv4 /24 and IPv6 /48
    double upload_burst_per_network = 30;
    double failed_takes_per_hour_per_address = 10;  // wrong, used or expired codes
    double failed_take_burst_per_address = 10;
    double failed_takes_per_hour = 6000;  // all addresses together
    double failed_take_burst = 1000;
    double store_wait_seconds = 5;  // a request waits this long for the store, then 503
    int max_queued = 64;            // requests waiting for the store, beyond them 503
    double sweep_seconds = 600;     // how often expired transfers are deleted
};

class TransferService {
  public:
    // Opens the store the options name (SQLite beside the codes, or PostgreSQL) and adds the two
    // routes to `server`. Throws StoreError when the store cannot be opened.
    TransferService(GameServer& server, const ServerOptions& options);
    ~TransferService();
    // Answers every request already queued, then stops the threads; idempotent. Called before the
    // HTTP layer stops, which needs every answer finished.
    void Stop();

    TransferStore& store() { return *store_; }

  private:
    class Budget;
    struct Job {
        std::function<HttpResponse()> work;
        HttpServer::Finish finish;
    };

    void Upload(const HttpRequest& req, HttpServer::Finish finish);
    void Take(const HttpRequest& req, HttpServer::Finish finish);
    void Queue(std::function<HttpResponse()> work, HttpServer::Finish finish);
    void Worker();
    void Sweeper();

    TransferLimits limits_;
    std::function<int64_t()> now_;
    std::function<double()> monotonic_;
    std::function<void(std::string_view)> log_;
    std::unique_ptr<TransferStore> store_;
    std::unique_ptr<RateLimiter> uploads_by_address_, uploads_by_network_;
    std::unique_ptr<Budget> failed_by_address_, failed_all_;

    std::mutex mutex_;
    std::condition_variable wake_, sweep_wake_;
    std::deque<Job> jobs_;
    bool stop_ = false;
    std::vector<std::thread> workers_;
    std::thread sweeper_;
};

}  // namespace server
