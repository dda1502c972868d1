// The save transfer endpoints.
#include "server/transfer_service.hpp"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "game/save_text/export_text.hpp"
#include "game/save_text/transfer_code.hpp"
#include "server/code_store.hpp"
#include "server/game_server.hpp"
#include "server/path_text.hpp"
#include "server/rate_limit.hpp"
#include "server/transfer_store.hpp"

namespace server {

// A budget of failures: a token bucket that is only looked at before the work and charged after
// a failure, so successes cost nothing.
class TransferService::Budget {
  public:
    // The burst is at least 1 because Spent asks for one whole token: with a smaller cap, a key
    // charged once would stay refused for good.
    Budget(double per_hour, double burst, std::function<double()> clock)
        : rate_(per_hour / 3600.0), burst_(std::max(1.0, burst)), clock_(std::move(clock)) {}

    // A key without a bucket has no remembered failure and is not spent. Looking refills the
    // bucket, so this needs the lock as well, but it takes no token and creates no entry.
    bool Spent(const std::string& key) {
        if (rate_ <= 0) return false;
        std::lock_guard lock(mutex_);
        auto it = buckets_.find(key);
        return it != buckets_.end() && Refill(it->second) < 1.0;
    }
    void Charge(const std::string& key) {
        if (rate_ <= 0) return;
        std::lock_guard lock(mutex_);
        if (buckets_.size() >= 100000) buckets_.clear();  // a flood of addresses: forget, bounded
        // A new bucket starts full at the present time, so the Refill below adds nothing and the
        // first failure leaves burst - 1 tokens.
        auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, clock_()});
        Bucket& b = it->second;
        // Several requests may pass Spent before the first of them is charged. The floor at zero
        // keeps such late charges from building up a debt that would lengthen the wait.
        b.tokens = std::max(0.0, Refill(b) - 1.0);
    }

  private:
    struct Bucket {
        double tokens;
        double last;
    };
    // The caller must hold mutex_. At 30 failures an hour the rate is 1/120 a second, so an
    // emptied bucket allows another try after 120 seconds. A clock that stands still or steps back
    // adds nothing.
    double Refill(Bucket& b) {
        const double now = clock_();
        b.tokens = std::min(burst_, b.tokens + std::max(0.0, now - b.last) * rate_);
        b.last = now;
        return b.tokens;
    }
    double rate_, burst_;
    std::function<double()> clock_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

namespace {

HttpResponse Json(int status, const nlohmann::json& body) {
    HttpResponse r = HttpResponse::Text(status, body.dump(), "application/json; charset=utf-8");
    // The body can hold a transfer code or a whole save, which no cache should keep.
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

HttpResponse Busy(int status) {
    HttpResponse r = HttpResponse::Text(status);
    r.headers.emplace_back("Retry-After", "2");
    return r;
}

// The one answer for a code that was never made, was taken already or has expired: nothing in
// it tells them apart.
HttpResponse NoSuchTransfer() {
    return HttpResponse::Text(404);
}

}  // namespace

TransferService::TransferService(GameServer& server, const ServerOptions& options)
    : limits_(options.transfer), now_(options.now), monotonic_(options.monotonic), log_(options.log) {
    // The store, limiters and budgets are all set before the routes are added and the threads
    // start, because handlers, workers and the sweeper use them without checking for null.
    store_ = options.db == "postgresql" ? OpenPostgresTransferStore(2)
                                        : OpenSqliteTransferStore(options.data_dir / kTransferDatabase);
    uploads_by_address_ = std::make_unique<RateLimiter>(limits_.uploads_per_hour_per_address / 3600.0,
                                                        limits_.upload_burst_per_address, monotonic_);
    uploads_by_network_ = std::make_unique<RateLimiter>(limits_.uploads_per_hour_per_network / 3600.0,
                                                        limits_.upload_burst_per_network, monotonic_);
    failed_by_address_ = std::make_unique<Budget>(limits_.failed_takes_per_hour_per_address,
                                                  limits_.failed_take_burst_per_address, monotonic_);
    // Shared by all clients: its calls pass the empty key, so it holds a single bucket. It bounds
    // failures spread over many addresses, which the budget per address cannot see.
    failed_all_ =
        std::make_unique<Budget>(limits_.failed_takes_per_hour, limits_.failed_take_burst, monotonic_);

    // Both handlers capture this, so the service must outlive any call the server can still make
    // to them.
    Route upload;
    upload.method = "POST";
    upload.path = kTransferPath;
    upload.body.max_bytes = save_text::kTransferMaxTextBytes;
    upload.body.seconds = limits_.upload_seconds;
    upload.handler = [this](const HttpRequest& req, HttpServer::Finish finish) {
        Upload(req, std::move(finish));
    };
    server.AddRoute(std::move(upload));
    Route take;
    take.method = "POST";
    take.path = kTransferTakePath;
    take.body.max_bytes = 1024;  // {"code": "…"}
    take.body.seconds = 10;
    take.handler = [this](const HttpRequest& req, HttpServer::Finish finish) {
        Take(req, std::move(finish));
    };
    server.AddRoute(std::move(take));

    // Two threads run the queued work, so at most two uploads or takes are being worked on at
    // once.
    for (int i = 0; i < 2; ++i) workers_.emplace_back([this] { Worker(); });
    sweeper_ = std::thread([this] { Sweeper(); });
}

TransferService::~TransferService() {
    Stop();
}

// May be called again: once the workers are joined, a further call returns early, as the
// destructor's does after an explicit Stop. Workers finish the jobs already queued before they
// leave, so this blocks until those are answered. It must not be called from a worker, which would
// then join itself.
void TransferService::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stop_ && workers_.empty()) return;
        stop_ = true;
    }
    // Sent after the lock is released. Because stop_ was set under the mutex, a thread about to
    // wait either sees it or receives the wake-up.
    wake_.notify_all();
    sweep_wake_.notify_all();
    for (auto& t : workers_) t.join();
    workers_.clear();
    if (sweeper_.joinable()) sweeper_.join();
}

// The address is asked first: when it is refused the network's budget stays untouched, but a
// refusal by the network has already cost the address a token. Accepted uploads go to the queue,
// and the answer is given later from a worker.
void TransferService::Upload(const HttpRequest& req, HttpServer::Finish finish) {
    // Junk spends an upload too, so it is no cheaper way to flood.
    if (!uploads_by_address_->Allow(req.group) || !uploads_by_network_->Allow(req.network))
        return finish(Busy(429));
    Queue(
        [this, text = req.body]() {
            // Checked here (a parse of up to 256 KiB is no work for an event thread) before anything
            // is stored: junk is never kept.
            if (save_text::CheckExportText(text, save_text::kTransferMaxTextBytes).verdict !=
                save_text::Verdict::Ok)
                return HttpResponse::Text(400);
            // Read when the job runs, so time spent in the queue does not shorten the lifetime.
            const int64_t now = now_();
            const int64_t expires = now + kTransferLifetimeSeconds;
            // A fresh code whose hash is already held (never seen in practice: 60 bits) is
            // simply replaced by another.
            for (int attempt = 0; attempt < 4; ++attempt) {
                // The store is given the hash and not the code, and the log gets just the size.
                // The code itself leaves in the answer below, so a client that loses that answer
                // cannot ask for it again.
                const std::string code = NewTransferCode();
                std::string why;
                switch (store_->Put(TransferCodeHash(code), text, now, expires, limits_.store_wait_seconds,
                                    &why)) {
                    case TransferStore::PutResult::Stored:
                        log_("transfer stored: " + std::to_string(text.size()) + " bytes");
                        return Json(201,
                                    {{"code", save_text::FormatTransferCode(code)}, {"expires", expires}});
                    case TransferStore::PutResult::Exists:
                        // Continues the for loop with a new code. After four taken hashes in a row
                        // the upload is answered 503.
                        continue;
                    case TransferStore::PutResult::Unavailable:
                        log_("transfer upload answered 503, the store is unavailable: " +
                             EscapeForLog(why, 400));
                        return Busy(503);
                }
            }
            return Busy(503);
        },
        std::move(finish));
}

void TransferService::Take(const HttpRequest& req, HttpServer::Finish finish) {
    // Looks without charging, so a successful take costs nothing. The charge follows below for
    // junk, or in the worker once the store has refused the code.
    if (failed_all_->Spent("") || failed_by_address_->Spent(req.group)) return finish(Busy(429));
    std::optional<std::string> code;
    // A body with a NUL byte never reaches the parser and is answered 400 like other junk.
    if (req.body.find('\0') == std::string::npos) {
        // The last argument turns parse exceptions off: malformed JSON yields a discarded value,
        // which is not an object. This matters because no try block surrounds the code here,
        // unlike the work run by Worker.
        const auto doc = nlohmann::json::parse(req.body, nullptr, false);
        if (doc.is_object()) {
            const auto it = doc.find("code");
            if (it != doc.end() && it->is_string())
                code = save_text::ParseTransferCode(it->get<std::string>());
        }
    }
    if (!code) {
        // Junk costs a try too, so it is no cheaper way to probe.
        failed_all_->Charge("");
        failed_by_address_->Charge(req.group);
        return finish(HttpResponse::Text(400));
    }
    Queue(
        [this, hash = TransferCodeHash(*code), group = req.group]() {
            TransferTake t = store_->Take(hash, now_(), limits_.store_wait_seconds);
            switch (t.kind) {
                case TransferTake::Kind::Taken:
                    // Logged before the text is moved into the answer, while its size can still be
                    // read.
                    log_("transfer taken: " + std::to_string(t.text.size()) + " bytes");
                    return Json(200, {{"uploaded", t.uploaded}, {"text", std::move(t.text)}});
                case TransferTake::Kind::Refused:
                    failed_all_->Charge("");
                    failed_by_address_->Charge(group);
                    return NoSuchTransfer();
                // Not charged: a store that cannot answer says nothing about whether the code was
                // a wrong guess.
                case TransferTake::Kind::Unavailable:
                    log_("transfer download answered 503, the store is unavailable: " +
                         EscapeForLog(t.why, 400));
                    return Busy(503);
            }
            return Busy(503);
        },
        std::move(finish));
}

// Sees that finish is called on either path: by a worker after the job, or here when the queue is
// full or the service is stopping. The limit counts waiting jobs, not those being run, and a
// max_queued of 0 or less is treated as 1.
void TransferService::Queue(std::function<HttpResponse()> work, HttpServer::Finish finish) {
    {
        std::lock_guard lock(mutex_);
        if (!stop_ && jobs_.size() < static_cast<std::size_t>(std::max(1, limits_.max_queued))) {
            jobs_.push_back({std::move(work), std::move(finish)});
            wake_.notify_one();
            return;
        }
    }
    // Called after the lock is released, so answering cannot hold up the workers or lock the mutex
    // twice.
    finish(Busy(503));
}

void TransferService::Worker() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            // An empty queue after the wait means stop_ is set. While jobs remain they are still
            // run, so that each queued request gets its answer.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        HttpResponse r;
        // An exception leaving the thread would end the whole process, so a failed job becomes a
        // 503. The finish call below stands outside the try and must not throw.
        try {
            r = job.work();
        } catch (const std::exception& e) {
            log_(std::string("transfer failed: ") + EscapeForLog(e.what(), 400));
            r = Busy(503);
        }
        job.finish(std::move(r));
    }
}

// Sweeps once at start and then after each pause. The lock is dropped during the store call so
// that Queue and the workers are not held up, and taken again before stop_ is read. A failed sweep
// is logged and the next one tries again.
void TransferService::Sweeper() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        lock.unlock();
        try {
            if (const int64_t n = store_->DeleteExpired(now_()); n > 0)
                log_("expired transfers deleted: " + std::to_string(n));
        } catch (const std::exception& e) {
            log_(std::string("cannot delete expired transfers: ") + EscapeForLog(e.what(), 400));
        }
        lock.lock();
        // Stop ends the pause early. The lower bound of 0.01 seconds keeps a zero or negative
        // setting from turning this into a busy loop.
        sweep_wake_.wait_for(lock, std::chrono::duration<double>(std::max(0.01, limits_.sweep_seconds)),
                             [&] { return stop_; });
    }
}

}  // namespace server
