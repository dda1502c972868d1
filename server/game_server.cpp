// Request handling for the online-services server. Routing is done here on the raw request
// target, so that the redeem code is percent-decoded exactly once.
#include "server/game_server.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <system_error>

#include "server/async_log.hpp"
#include "server/code_store.hpp"
#include "server/guess_budget.hpp"
#include "server/metrics.hpp"
#include "server/path_text.hpp"
#include "server/rate_limit.hpp"
#include "server/web_folder.hpp"

namespace server {
namespace {

// Answers a game client's HTTP requests: it redeems codes, serves small text files, registered
// routes and optionally a web folder, and runs a separate metrics and health listener. Handle
// rejects bad requests and rate-limits the rest before picking a handler. A redeem that passes its
// own checks becomes a job on an in-memory queue, so the event thread never waits for the store.
// Worker threads drain the queues in batches, call the code store and finish each job through
// Answer. One mutex guards the queues, their total length and the stop flag. Shutdown must join
// the workers before it stops the HTTP server they answer through.
constexpr std::string_view kRedeemPrefix = "/duihuanma/yinhekenhuang/";
constexpr std::size_t kMaxTargetBytes = 8 * 1024;  // a longer request target is answered 414

// Wall-clock seconds since the epoch, the default for options_.now, which dates redeems for the
// store. Waits and rates use SteadyNow instead, because this clock can be set back or forward.
int64_t SystemNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Seconds with fractions from a clock that never goes backwards. Its zero point is arbitrary, so a
// value means something only next to another one from the same clock.
double SteadyNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

HttpResponse Status(int status) {
    return HttpResponse::Text(status);
}

// Answers that tell the client to come back later carry a hint of when.
HttpResponse Busy(int status) {
    HttpResponse r = Status(status);
    r.headers.emplace_back("Retry-After", "2");
    return r;
}

// True for a path below the redeem prefix; the rest of the path is the code, still escaped.
bool IsRedeemPath(std::string_view path) {
    // substr clamps at the end of a short path, so a path shorter than the prefix just compares
    // unequal. The prefix ends in '/', so the remainder starts at the code itself.
    return path.substr(0, kRedeemPrefix.size()) == kRedeemPrefix;
}

}  // namespace

// The whole line is built before the lock is taken and goes out in one write, so lines from
// several threads do not mix and the lock is held only for the output.
void LogToStderr(std::string_view line) {
    static std::mutex mutex;
    std::string out = UtcStamp(std::time(nullptr));
    out.append(" ").append(line).append("\n");
    std::lock_guard lock(mutex);
    std::cerr.write(out.data(), static_cast<std::streamsize>(out.size()));
    std::cerr.flush();
}

// Picks the store by name and throws StoreError for a name it does not know, which makes the
// constructor fail rather than fall back to a default. The sqlite file lies inside data_dir, so
// that folder has to exist before this is called.
std::unique_ptr<CodeStore> OpenStore(const ServerOptions& options) {
    const Commits commits = options.fast_commits ? Commits::Fast : Commits::Durable;
    if (options.db == "postgresql") return OpenPostgresStore(options.db_connections, commits);
    if (options.db != "sqlite")
        throw StoreError("unknown database \"" + options.db + "\" (sqlite or postgresql)");
    return OpenSqliteStore(options.data_dir / kCodeDatabase, commits);
}

// Keeps the first two characters and hides the rest, length included: "ABCD1234" becomes "AB**",
// and an empty code becomes "**".
std::string MaskCode(std::string_view code) {
    std::size_t end = 0;
    for (int chars = 0; chars < 2 && end < code.size(); ++chars) {
        // Steps over the first byte of a character, then over its UTF-8 continuation bytes
        // (10xxxxxx), so a cut never falls inside a character. Two three-byte characters keep six
        // bytes.
        ++end;
        while (end < code.size() && (static_cast<unsigned char>(code[end]) & 0xC0) == 0x80) ++end;
    }
    return std::string(code.substr(0, end)) + "**";
}

// The order of the body matters: the log comes first because Log calls options_.log, then the
// clocks because the limiters are handed options_.monotonic, then the data folder because the
// store may live in it. Nothing listens and no redeem worker runs until Start.
GameServer::GameServer(ServerOptions options)
    : options_(std::move(options)),
      version_(
          options_.data_dir / "version.txt", TextFile::Trim::Both, [this](std::string_view l) { Log(l); },
          CheckVersionText),
      changelog_(
          options_.data_dir / "changelog.txt", TextFile::Trim::Trailing,
          [this](std::string_view l) { Log(l); }, CheckUtf8Text),
      announcement_(
          options_.data_dir / "announcement.txt", TextFile::Trim::Trailing,
          [this](std::string_view l) { Log(l); }, CheckUtf8Text),
      group_link_(
          options_.data_dir / "group-link.txt", TextFile::Trim::Both, [this](std::string_view l) { Log(l); },
          CheckLinkText) {
    // A log function given by the caller wins, and log_file is then not opened. Otherwise the
    // lambda holds a bare pointer into own_log_, so own_log_ has to outlive every call to Log.
    if (!options_.log && !options_.log_file.empty()) {
        own_log_ = std::make_unique<AsyncLog>(options_.log_file, options_.log_max_bytes, options_.log_keep);
        options_.log = [log = own_log_.get()](std::string_view line) { log->Write(line); };
    } else if (!options_.log) {
        own_log_ = std::make_unique<AsyncLog>(2);
        options_.log = [log = own_log_.get()](std::string_view line) { log->Write(line); };
    }
    if (!options_.now) options_.now = SystemNow;
    if (!options_.monotonic) options_.monotonic = SteadyNow;
    std::error_code ec;
    // create_directories returns true only when it made the folder, so the mode of an existing
    // folder is left as the operator set it. An error from either call lands in ec and stops
    // construction.
    if (std::filesystem::create_directories(options_.data_dir, ec))
        std::filesystem::permissions(options_.data_dir, std::filesystem::perms::owner_all, ec);
    if (ec)
        throw std::runtime_error("cannot create data folder " + options_.data_dir.string() + ": " +
                                 ec.message());
    codes_ = OpenStore(options_);
    transfers_ = std::make_unique<TransferService>(*this, options_);
    limiter_ =
        std::make_unique<RateLimiter>(options_.rate_per_second, options_.rate_burst, options_.monotonic);
    // The limiter counts per second, so the per-minute option is divided: 30 a minute becomes 0.5
    // a second. The 60.0 keeps the fraction, which an integer division would lose.
    redeem_limiter_ = std::make_unique<RateLimiter>(options_.redeem_per_minute / 60.0, options_.redeem_burst,
                                                    options_.monotonic);
    guesses_ = std::make_unique<GuessBudget>(options_.guess_budget_per_minute, options_.monotonic);
    metrics_ = std::make_unique<Metrics>();
    if (!options_.web_dir.empty()) {
        if (!std::filesystem::is_directory(options_.web_dir, ec))
            throw std::runtime_error("web folder " + options_.web_dir.string() + " is not a folder");
        WebCacheLimits cache;
        cache.recheck_seconds = options_.web_recheck_seconds;
        web_ = std::make_unique<WebFolder>(options_.web_dir, cache, options_.monotonic);
    }
    // Settled before any worker starts, since the number is both the limit on waiting redeems in
    // Redeem and the largest batch in RedeemWorker. A batch of 0 would leave the workers looping
    // without taking a job.
    if (options_.max_queued_redeems <= 0) options_.max_queued_redeems = 1024;
    // A store that asks for one queue gets one, shared by all workers; otherwise there is a queue
    // per worker. With a parallelism of 4 that is 1 queue or 4, and Start runs 4 workers either
    // way.
    for (int i = 0; i < (codes_->one_queue() ? 1 : std::max(1, codes_->parallelism())); ++i)
        redeem_queues_.push_back(std::make_unique<RedeemQueue>());

    HttpLimits limits;
    limits.bind = options_.bind;
    limits.port = options_.port;
    int threads = options_.threads;
    // hardware_concurrency may return 0 when the count is not known; the clamp turns that into 2
    // threads, and 16 cores into 8.
    if (threads <= 0) threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
    limits.threads = threads;
    limits.max_connections_per_group = options_.max_connections_per_address;
    limits.max_connections = options_.max_connections;
    limits.max_connections_per_network = options_.max_connections_per_network;
    limits.tls_cert_file = options_.tls_cert.string();
    limits.tls_key_file = options_.tls_key.string();
    limits.trust_proxy = options_.trust_proxy;
    limits.idle_seconds = options_.idle_seconds;
    limits.head_seconds = options_.head_seconds;
    limits.monotonic = options_.monotonic;
    // Chosen from the request head, before there is a body to look at. A path and method without a
    // route get the default BodyRule, and Handle refuses a body on them.
    limits.body_rule = [this](const HttpRequest& head) {
        const Route* route = FindRoute(head.method, head.path);
        return route ? route->body : BodyRule{};
    };
    http_ = std::make_unique<HttpServer>(
        limits, [this](const HttpRequest& req, HttpServer::Finish finish) { Handle(req, std::move(finish)); },
        [this](std::string_view line) { LogConnection(line); },
        [this](const HttpRequest& req, const HttpResponse& res, uint64_t bytes) {
            LogRequest(req, res, bytes);
        });
    if (options_.metrics_port >= 0) {
        // A listener of its own, for the operator's scraper and health checks only: one event
        // thread (a health check may wait for the store), a few connections.
        HttpLimits m;
        m.bind = options_.metrics_bind;
        m.port = options_.metrics_port;
        m.threads = 1;
        m.max_connections_per_group = 0;
        m.max_connections = 64;
        m.idle_seconds = options_.idle_seconds;
        m.head_seconds = options_.head_seconds;
        m.monotonic = options_.monotonic;
        metrics_http_ = std::make_unique<HttpServer>(
            m,
            [this](const HttpRequest& req, HttpServer::Finish finish) {
                HandleMetrics(req, std::move(finish));
            },
            [this](std::string_view line) { Log("metrics listener: " + std::string(line)); },
            [](const HttpRequest&, const HttpResponse&, uint64_t) {});
    }
}

// Stop only sets the flag that Run waits for; Shutdown does the work and returns at once if Run
// has already done it.
GameServer::~GameServer() {
    Stop();
    Shutdown();
}

// Safe to repeat: the first caller does everything under shutdown_mutex_, and a second one waits
// for it and then returns.
void GameServer::Shutdown() {
    std::lock_guard lock(shutdown_mutex_);
    if (shut_down_) return;
    shut_down_ = true;
    // New connections are refused, every redeem still waiting is answered, then the connections go.
    http_->StopAccepting();
    if (metrics_http_) metrics_http_->StopAccepting();
    {
        // The flag is set under the mutex the workers wait with. Otherwise a worker that had just
        // found nothing to do could miss the notify below and sleep on, and its join would never
        // return.
        std::lock_guard rl(redeem_mutex_);
        redeem_stop_ = true;
    }
    for (auto& q : redeem_queues_) q->wake.notify_all();
    // A worker returns only once its queue is empty, so these joins also wait until the remaining
    // jobs are answered. The HTTP server is stopped after them because job.finish still needs it.
    for (auto& t : redeem_workers_) t.join();
    redeem_workers_.clear();
    transfers_->Stop();
    http_->Stop();
    if (metrics_http_) metrics_http_->Stop();
}

// A second route with the same method and path replaces the first. Requests read routes_ without a
// lock, and growing the vector can move the routes FindRoute points to, so routes are to be added
// before Start.
void GameServer::AddRoute(Route route) {
    for (Route& r : routes_)
        if (r.method == route.method && r.path == route.path) {
            r = std::move(route);
            return;
        }
    routes_.push_back(std::move(route));
}

// Matches method and path exactly and returns null when no route fits. The pointer leads into
// routes_ and holds only while that vector is unchanged.
const Route* GameServer::FindRoute(std::string_view method, std::string_view path) const {
    for (const Route& r : routes_)
        if (r.method == method && r.path == path) return &r;
    return nullptr;
}

void GameServer::Log(std::string_view line) {
    options_.log(line);
}

// Returns false if either listener cannot start. Redeems that arrive before the workers exist
// simply wait in their queues.
bool GameServer::Start() {
    if (!http_->Start()) return false;
    port_ = http_->port();
    if (metrics_http_ && !metrics_http_->Start()) {
        // The main listener is already up here, so it is taken down again; a failed Start leaves
        // no half-running server. No redeem worker has been started yet.
        http_->StopAccepting();
        http_->Stop();
        return false;
    }
    for (int i = 0; i < std::max(1, codes_->parallelism()); ++i)
        redeem_workers_.emplace_back(
            [this, &q = *redeem_queues_[static_cast<std::size_t>(i) % redeem_queues_.size()]] {
                RedeemWorker(q);
            });
    if (!options_.port_file.empty()) {
        // Written whole under a temporary name, so a script polling for the file never reads half.
        const auto tmp = options_.port_file.string() + ".tmp";
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::string text = std::to_string(port_) + "\n";
        // A short write counts as a failure, so the rename below publishes only a complete file. A
        // failure is logged but does not stop the server.
        bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        if (fd >= 0) ::close(fd);
        std::error_code ec;
        if (ok) std::filesystem::rename(tmp, options_.port_file, ec);
        if (!ok || ec) Log("cannot write port file " + options_.port_file.string());
    }
    // A colon in the bind address means IPv6, which needs brackets in a URL to keep the address
    // apart from the port: "::1" with port 8080 is shown as [::1]:8080.
    const bool v6 = options_.bind.find(':') != std::string::npos;
    Log("serving " + options_.data_dir.string() + " on " + (options_.tls_cert.empty() ? "http" : "https") +
        "://" + (v6 ? "[" + options_.bind + "]" : options_.bind) + ":" + std::to_string(port_));
    Log("redeem codes in the " + codes_->description());
    if (web_) Log("serving the browser folder " + web_->root().string() + " at /");
    if (metrics_http_) {
        const bool mv6 = options_.metrics_bind.find(':') != std::string::npos;
        Log("metrics at http://" + (mv6 ? "[" + options_.metrics_bind + "]" : options_.metrics_bind) + ":" +
            std::to_string(metrics_http_->port()) + "/metrics, health at /healthz");
    }
    return true;
}

bool GameServer::Run() {
    if (!Start()) return false;
    {
        std::unique_lock lock(run_mutex_);
        // The predicate covers a Stop that came before this wait: the flag is already set and the
        // wait returns at once.
        run_wake_.wait(lock, [&] { return stop_requested_; });
    }
    Shutdown();
    return true;
}

// Reopens the server's own log file, so that after a rotation lines go to the new file, then loads
// the TLS certificate again. Only a failed certificate load gives false; without TLS there is
// nothing more to do and the result is true.
bool GameServer::Reload() {
    if (own_log_ && !options_.log_file.empty()) {
        own_log_->Reopen();
        Log("log file opened again");
    }
    if (options_.tls_cert.empty()) return true;
    std::string why;
    if (!http_->ReloadTls(&why)) {
        Log("TLS certificate not reloaded, the one in use is kept: " + EscapeForLog(why, 400));
        return false;
    }
    Log("TLS certificate reloaded from " + options_.tls_cert.string());
    return true;
}

void GameServer::Stop() {
    {
        std::lock_guard lock(run_mutex_);
        stop_requested_ = true;
    }
    run_wake_.notify_all();
}

// Takes a request through its checks in a fixed order: target length, method and body, preflight,
// the general rate limit. Then the first match answers: a route, the redeem prefix, a text file,
// the web folder, and finally 404. finish is called here, or later by a route handler or a redeem
// worker.
void GameServer::Handle(const HttpRequest& req, HttpServer::Finish finish) {
    if (req.target.size() > kMaxTargetBytes) {
        HttpResponse r = Status(414);
        r.close = true;
        // Logged in place of the full target, so an oversized request cannot fill the log.
        r.log_target = req.target.substr(0, 64) + "...";
        return finish(std::move(r));
    }
    // The methods the routes of this path answer ("POST"); on such a path nothing else is served.
    const Route* route = FindRoute(req.method, req.path);
    std::string route_methods;
    bool route_body = false;
    for (const Route& r : routes_)
        if (r.path == req.path) {
            // Joined as an Allow value: routes for GET and POST on one path give "GET, POST". A
            // non-empty list also turns off the default GET handling of that path below.
            route_methods += (route_methods.empty() ? "" : ", ") + r.method;
            route_body = route_body || r.body.max_bytes > 0;
        }
    const bool get = (req.method == "GET" || req.method == "HEAD") && route_methods.empty();
    // An OPTIONS request counts as a preflight only when cross-origin access is configured and no
    // route answers OPTIONS on this path itself.
    const bool preflight = req.method == "OPTIONS" && !options_.allow_origin.empty() && !route;
    // A request that may carry a body is refused before anything else and its connection closed:
    // the body is never read, so it can never be taken for the next request. Two lengths (even
    // equal ones) are refused the same way, since a proxy in front may have picked the other one.
    // A route that takes a body has had it read whole, framed by one Content-Length.
    const int lengths = req.header_count("Content-Length");
    const auto length = req.header("Content-Length");
    // A single "Content-Length: 0" announces no body and passes; any other length, or any
    // Transfer-Encoding, counts as a body.
    const bool body = lengths > 1 || (length && *length != "0") || req.header_count("Transfer-Encoding") > 0;
    if ((!get && !preflight && !route) || (body && !(route && route->body.max_bytes > 0))) {
        // An acceptable method that reaches this point came with an unwanted body and gets 400;
        // any other method gets 405 and the Allow header. A GET with Content-Length 5 is a 400, a
        // PUT on a POST route a 405 with "POST" in Allow.
        HttpResponse r = Status(get || preflight || route ? 400 : 405);
        if (r.status == 405) {
            std::string allow = route_methods.empty() ? "GET, HEAD" : route_methods;
            if (!options_.allow_origin.empty()) allow += ", OPTIONS";
            r.headers.emplace_back("Allow", allow);
        }
        r.close = true;
        return finish(std::move(r));
    }

    // Cross-origin answers for the one origin the operator named.
    std::vector<std::pair<std::string, std::string>> cors;
    if (!options_.allow_origin.empty()) {
        const auto origin = req.header("Origin");
        if (origin && (options_.allow_origin == "*" || *origin == options_.allow_origin)) {
            cors.emplace_back("Access-Control-Allow-Origin", options_.allow_origin == "*" ? "*" : *origin);
            // The header depends on who asks once an origin is named, so caches must keep answers
            // apart by Origin. With "*" the answer is the same for everyone and needs no Vary.
            if (options_.allow_origin != "*") cors.emplace_back("Vary", "Origin");
        }
    }
    auto with_cors = [&](HttpResponse r) {
        for (auto& h : cors) r.headers.push_back(h);
        return r;
    };
    if (preflight) {
        HttpResponse r = Status(204);
        r.headers.clear();
        // An origin that is not allowed still gets 204 but no Access-Control headers, which a
        // browser takes as a refusal.
        if (!cors.empty()) {
            r.headers.emplace_back("Access-Control-Allow-Methods",
                                   route_methods.empty() ? "GET, HEAD" : route_methods);
            r.headers.emplace_back("Access-Control-Allow-Headers",
                                   std::string(kInstallationHeader) + (route_body ? ", Content-Type" : ""));
            r.headers.emplace_back("Access-Control-Max-Age", "600");
        }
        return finish(with_cors(std::move(r)));
    }

    if (!limiter_->Allow(req.group)) {
        metrics_->Refused(Refusal::RequestRate);
        return finish(with_cors(Busy(429)));
    }

    if (route) {
        // The handler may answer after Handle has returned, so this callback owns finish and a
        // copy of cors; with_cors refers to locals and could not be used here.
        return route->handler(req, [finish = std::move(finish), cors](HttpResponse r) {
            for (auto& h : cors) r.headers.push_back(h);
            finish(std::move(r));
        });
    }

    if (IsRedeemPath(req.path)) {
        // HEAD passed the method check above, but a redeem changes the store, and a HEAD answer
        // has no body to bring the reward to the player.
        if (req.method != "GET") {
            HttpResponse r = Status(405);
            r.headers.emplace_back("Allow", "GET");
            return finish(with_cors(std::move(r)));
        }
        HttpResponse base;
        base.headers = cors;
        return Redeem(std::string_view(req.path).substr(kRedeemPrefix.size()), req, std::move(base), finish);
    }

    // These fixed paths come before the web folder, so a file there with the same path is not
    // served in their place.
    TextFile* file = nullptr;
    if (req.path == "/qita/yinhekenhuang/BanBenJiaoYan")
        file = &version_;
    else if (req.path == "/qita/yinhekenhuang/GenXinRiZhi")
        file = &changelog_;
    else if (req.path == "/qita/yinhekenhuang/gonG")
        file = &announcement_;
    else if (req.path == "/qita/yinhekenhuang/Qqun")
        file = &group_link_;
    if (file) {
        HttpResponse r = Status(200);
        r.body = file->Read();
        return finish(with_cors(std::move(r)));
    }
    if (web_) {
        // An empty result means the folder has nothing to say about this request, which then falls
        // through to the 404.
        if (auto r = web_->Serve(req)) return finish(with_cors(std::move(*r)));
    }
    finish(with_cors(Status(404)));
}

// Checks a redeem and queues it. The form of the code and installation is checked first, so a
// malformed request costs nothing from the redeem rate or the guess budget. base carries the
// cross-origin headers and the text for the log, which go onto every answer.
void GameServer::Redeem(std::string_view raw_code, const HttpRequest& req, HttpResponse base,
                        HttpServer::Finish& finish) {
    auto answer = [&](HttpResponse r) {
        for (auto& h : base.headers) r.headers.push_back(h);
        r.log_target = base.log_target;
        finish(std::move(r));
    };
    // The code is one path segment: a further '/' means some other path.
    if (raw_code.find('/') != std::string_view::npos) return answer(Status(404));
    const auto code = DecodePathSegment(raw_code);
    if (!code || !IsValidCode(*code)) return answer(Status(400));
    // Replaces the target in the request log, so "ABCD1234" appears as the prefix followed by
    // "AB**". It is set on base before job.finish copies base, so answers from a worker are masked
    // as well.
    if (!options_.log_codes) base.log_target = std::string(kRedeemPrefix) + MaskCode(*code);
    // The installation that asks, when the game sent it: one value of the documented form.
    std::string installation;
    if (const int n = req.header_count(kInstallationHeader); n > 0) {
        installation = req.header(kInstallationHeader).value_or("");
        if (n > 1 || !IsValidInstallation(installation)) return answer(Status(400));
    }
    if (!redeem_limiter_->Allow(req.group)) {
        metrics_->Refused(Refusal::RedeemRate);
        return answer(Busy(429));
    }
    // A network that spent its share of failed guesses waits, whatever code it sends now: the
    // game shows a 429 as busy, and an honest player there can try again a minute later.
    if (!guesses_->Allow(req.network)) {
        metrics_->Refused(Refusal::GuessBudget);
        return answer(Busy(429));
    }
    RedeemJob job{*code,
                  std::move(installation),
                  req.address,
                  req.network,
                  options_.monotonic() + options_.db_wait_seconds,
                  {}};
    // Runs on a worker after Redeem has returned, so it copies finish and base where the answer
    // lambda above only refers to them. finish is copied, not moved, because the full-queue answer
    // at the end still needs it.
    job.finish = [finish, base](HttpResponse r) mutable {
        for (auto& h : base.headers) r.headers.push_back(h);
        r.log_target = base.log_target;
        finish(std::move(r));
    };
    {
        // The same code always goes to the same queue, so where each queue has its own worker, two
        // redeems of one code never run at the same time. With 4 queues, a hash of 10 picks queue
        // 2.
        RedeemQueue& q = *redeem_queues_[std::hash<std::string>{}(job.code) % redeem_queues_.size()];
        std::lock_guard lock(redeem_mutex_);
        // The limit covers all queues together. After the stop flag is set nothing is added, since
        // the workers may already have left; such a redeem gets the 503 below.
        if (!redeem_stop_ && queued_redeems_ < static_cast<std::size_t>(options_.max_queued_redeems)) {
            q.jobs.push_back(std::move(job));
            ++queued_redeems_;
            q.wake.notify_one();
            return;
        }
    }
    metrics_->Refused(Refusal::QueueFull);
    answer(Busy(503));
}

void GameServer::RedeemWorker(RedeemQueue& queue) {
    // Each worker takes every redeem waiting in its queue in one transaction: one commit (one
    // disk flush) for all of them, so a queue of players drains many times faster than one by one,
    // and the longer the queue the fewer flushes per redeem.
    const std::size_t batch = static_cast<std::size_t>(options_.max_queued_redeems);
    std::vector<RedeemJob> jobs;
    std::vector<RedeemResult> results;
    for (;;) {
        jobs.clear();
        {
            std::unique_lock lock(redeem_mutex_);
            queue.wake.wait(lock, [&] { return redeem_stop_ || !queue.jobs.empty(); });
            // After the wait, an empty queue means the server is stopping. A queue that still has
            // jobs is drained first, even then.
            if (queue.jobs.empty()) return;
            while (!queue.jobs.empty() && jobs.size() < batch) {
                jobs.push_back(std::move(queue.jobs.front()));
                queue.jobs.pop_front();
                --queued_redeems_;
            }
        }
        const double t = options_.monotonic();
        // Becomes the shortest time left in the batch, since one store call serves all of it. With
        // a 5 s wait and jobs queued at 100 and 102, a batch taken at 103 has 2 s and 4 s left, so
        // the call gets 2 s; a job queued at 98 is already out of time.
        double left = 1e9;
        std::vector<CodeStore::RedeemRequest> requests;
        std::vector<std::size_t> asked;  // which jobs are in `requests`
        // Kept in step with jobs, while requests skips the expired ones and asked maps back. If
        // job 1 of 3 has expired, asked is {0, 2} and got[1] goes to results[2].
        results.assign(jobs.size(), RedeemResult{});
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            if (jobs[i].deadline - t <= 0) {
                results[i].kind = RedeemResult::Kind::Unavailable;
                results[i].why = "redeems waited longer than " + std::to_string(options_.db_wait_seconds) +
                                 " s for the database";
                continue;
            }
            left = std::min(left, jobs[i].deadline - t);
            requests.push_back({jobs[i].code, jobs[i].installation, jobs[i].address});
            asked.push_back(i);
        }
        if (!requests.empty()) {
            std::vector<RedeemResult> got;
            const auto start = std::chrono::steady_clock::now();
            try {
                got = codes_->RedeemBatch(requests, options_.now(), left);
            } catch (const std::exception& e) {
                // An exception fails the whole batch, so every redeem in it is answered as
                // unavailable. It must not leave the thread function, which would end the process.
                got.assign(requests.size(), RedeemResult{RedeemResult::Kind::Unavailable, {}, e.what()});
            }
            metrics_->StoreSeconds(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            for (std::size_t k = 0; k < asked.size() && k < got.size(); ++k)
                results[asked[k]] = std::move(got[k]);
        }
        for (std::size_t i = 0; i < jobs.size(); ++i) Answer(jobs[i], results[i]);
    }
}

// Turns one result into its metric and HTTP answer. A first redeem and a repeated one get the same
// 200 with the reward, and only the metric tells them apart; the refusals likewise share one 404.
void GameServer::Answer(RedeemJob& job, RedeemResult& r) {
    {
        switch (r.kind) {
            case RedeemResult::Kind::Taken:
            case RedeemResult::Kind::Again:
                metrics_->Redeem(r.kind == RedeemResult::Kind::Taken ? RedeemOutcome::Taken
                                                                     : RedeemOutcome::Replayed);
                job.finish(HttpResponse::Text(200, r.reward, "application/json; charset=utf-8"));
                break;
            case RedeemResult::Kind::Refused:
                switch (r.refusal) {
                    case RedeemResult::Refusal::UsedUp:
                        metrics_->Redeem(RedeemOutcome::UsedUp);
                        break;
                    case RedeemResult::Refusal::Expired:
                        metrics_->Redeem(RedeemOutcome::Expired);
                        break;
                    case RedeemResult::Refusal::Disabled:
                        metrics_->Redeem(RedeemOutcome::Disabled);
                        break;
                    case RedeemResult::Refusal::Unknown:
                        metrics_->Redeem(RedeemOutcome::Unknown);
                        // Only a code the store does not know counts as a failed guess. One that
                        // is used up, expired or disabled does exist and costs the network
                        // nothing.
                        guesses_->Failed(job.network);
                        break;
                }
                job.finish(Status(404));  // unknown, used up, expired or disabled: empty body
                break;
            case RedeemResult::Kind::Unavailable: {
                // Logged when the reason changes, else every 10 s while it lasts.
                bool log = false;
                {
                    // Several workers can fail at once, so the reason and time are compared and
                    // stored together under the lock, and the log is written after it is released.
                    // The same reason at 100, 104 and 111 s is logged at 100 and 111.
                    std::lock_guard lock(unavailable_mutex_);
                    const double t = options_.monotonic();
                    if (r.why != unavailable_why_ || t - unavailable_logged_ >= 10) {
                        unavailable_why_ = r.why;
                        unavailable_logged_ = t;
                        log = true;
                    }
                }
                metrics_->Redeem(RedeemOutcome::Busy);
                if (log)
                    Log("redeems answered 503, the code store is unavailable: " + EscapeForLog(r.why, 400));
                job.finish(Busy(503));
                break;
            }
        }
    }
}

// Serves the operator's listener, apart from the routes and limiters of the main one. An empty
// text from Check means healthy; a reason or an exception becomes a 503 that says why.
void GameServer::HandleMetrics(const HttpRequest& req, HttpServer::Finish finish) {
    if (req.method != "GET" && req.method != "HEAD") {
        HttpResponse r = Status(405);
        r.headers.emplace_back("Allow", "GET, HEAD");
        return finish(std::move(r));
    }
    if (req.path == "/healthz") {
        // The store answers a read within the redeems' wait, or the reason it does not.
        std::string why;
        try {
            why = codes_->Check(options_.db_wait_seconds);
        } catch (const std::exception& e) {
            why = e.what();
        }
        if (why.empty()) return finish(HttpResponse::Text(200, "ok\n"));
        return finish(HttpResponse::Text(503, "store unavailable: " + why + "\n"));
    }
    if (req.path == "/metrics") {
        Metrics::Gauges g;
        const HttpServer::ConnectionCounts c = http_->connection_counts();
        g.reading = c.reading;
        g.answering = c.answering;
        g.waiting = c.suspended;
        g.draining = c.draining;
        {
            // Held just long enough to copy the count, so rendering the metrics does not hold up
            // redeems.
            std::lock_guard lock(redeem_mutex_);
            g.queued_redeems = queued_redeems_;
        }
        g.refused_connection_limit = http_->refused(HttpServer::kAtLimit);
        g.refused_address_connections = http_->refused(HttpServer::kPerGroup);
        g.refused_network_connections = http_->refused(HttpServer::kPerNetwork);
        g.refused_reserve = http_->refused(HttpServer::kReserve);
        return finish(
            HttpResponse::Text(200, metrics_->Render(g), "text/plain; version=0.0.4; charset=utf-8"));
    }
    finish(Status(404));
}

// The summary of the interval before is written by whichever line first sees a new one.
bool GameServer::TakeLogLine(LineKind kind) {
    const double t = options_.monotonic();
    const auto interval = static_cast<int64_t>(t / 10);
    int64_t seen = summary_interval_.load();
    // Intervals are 10 s long: 39.9 s falls in interval 3 and 40.2 s in 4. Of the threads that see
    // the change, the exchange lets one through to write the summary. A negative old value means
    // there was no interval before this one.
    if (seen != interval && summary_interval_.compare_exchange_strong(seen, interval) && seen >= 0) {
        const uint64_t n = interval_requests_.exchange(0);
        uint64_t by[6], left_out[kLineKinds], unlogged = 0;
        // Each counter is read and set to zero in one step, so a request counted meanwhile goes to
        // the next summary instead of being lost.
        for (int i = 0; i < 6; ++i) by[i] = interval_status_[i].exchange(0);
        for (int i = 0; i < kLineKinds; ++i) unlogged += left_out[i] = interval_unlogged_[i].exchange(0);
        // A quiet interval with every line written needs no summary. The labels go by position: by
        // follows the status order in LogRequest, left_out the values of LineKind, so a change
        // there has to be made here too.
        if (unlogged > 0 || n >= 1000)
            Log("summary: " + std::to_string(n) + " requests (ok " + std::to_string(by[0]) + ", 400 " +
                std::to_string(by[1]) + ", 404 " + std::to_string(by[2]) + ", 429 " + std::to_string(by[3]) +
                ", 503 " + std::to_string(by[4]) + ", other " + std::to_string(by[5]) + "), " +
                std::to_string(unlogged) + " log lines not written (requests " + std::to_string(left_out[0]) +
                ", refused " + std::to_string(left_out[1]) + ", cut " + std::to_string(left_out[2]) +
                ", closed " + std::to_string(left_out[3]) + ", other " + std::to_string(left_out[4]) + ")");
    }
    if (options_.log_requests_per_second > 0) {
        const auto second = static_cast<int64_t>(t);
        // The first line in a new second starts the count again. With a limit of 5, the sixth line
        // in one second is dropped and counted under its kind.
        if (log_second_.exchange(second) != second) log_lines_this_second_ = 0;
        if (++log_lines_this_second_ > options_.log_requests_per_second) {
            ++interval_unlogged_[kind];
            metrics_->LogLinesDropped(1);
            return false;
        }
    }
    return true;
}

// Sorts a connection line by its wording, the first match winning, so that dropped lines are
// counted by kind. Changing these phrases where the lines are made would move them to the "other"
// count.
void GameServer::LogConnection(std::string_view line) {
    LineKind kind = kOtherLine;
    if (line.find(" refused: ") != std::string_view::npos)
        kind = kRefusedLine;
    else if (line.find(" cut: ") != std::string_view::npos)
        kind = kCutLine;
    else if (line.find(" closed ") != std::string_view::npos)
        kind = kClosedLine;
    if (TakeLogLine(kind)) Log(line);
}

void GameServer::LogRequest(const HttpRequest& req, const HttpResponse& res, uint64_t bytes) {
    const bool written = TakeLogLine(kRequestLine);  // first, so a summary due leaves this one out
    metrics_->Request(EndpointOf(req.path, web_ != nullptr), res.status);
    ++interval_requests_;
    const int s = res.status;
    // Status classes in the order the summary prints them: a 204 counts as ok (0), a 404 goes to
    // 2, and a 405 or 414 to other (5). This happens before the early return, so requests without
    // a log line are counted too.
    ++interval_status_[s < 400 ? 0 : s == 400 ? 1 : s == 404 ? 2 : s == 429 ? 3 : s == 503 ? 4 : 5];
    if (!written) return;
    Log(EscapeForLog(req.address, 64) + " " + EscapeForLog(req.method, 16) + " " +
        EscapeForLog(res.log_target.empty() ? req.target : res.log_target) + " " +
        std::to_string(res.status) + " " + std::to_string(bytes));
}

}  // namespace server
