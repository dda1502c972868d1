// Request handling for the online-services server. Routing is done here on the raw request
// target instead of by the HTTP library's patterns, so that the redeem code is percent-decoded
// exactly once and no regular expression ever runs over attacker-sized input.
#include "server/game_server.hpp"

#include <httplib.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <system_error>

#include "server/async_log.hpp"
#include "server/code_store.hpp"
#include "server/http_server.hpp"
#include "server/path_text.hpp"
#include "server/rate_limit.hpp"

namespace server {
namespace {

constexpr std::string_view kRedeemPrefix = "/duihuanma/yinhekenhuang/";
constexpr const char* kTextType = "text/plain; charset=utf-8";

int64_t SystemNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void Answer(httplib::Response& res, int status, const std::string& body = {}) {
    res.status = status;
    res.set_content(body, kTextType);
}

}  // namespace

void LogToStderr(std::string_view line) {
    static std::mutex mutex;
    std::string out = UtcStamp(std::time(nullptr));
    out.append(" ").append(line).append("\n");
    std::lock_guard lock(mutex);
    std::cerr.write(out.data(), static_cast<std::streamsize>(out.size()));
    std::cerr.flush();
}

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
    if (!options_.log) {
        own_log_ = std::make_unique<AsyncLog>(2);
        options_.log = [log = own_log_.get()](std::string_view line) { log->Write(line); };
    }
    if (!options_.now) options_.now = SystemNow;
    std::error_code ec;
    std::filesystem::create_directories(options_.data_dir, ec);
    if (ec)
        throw std::runtime_error("cannot create data folder " + options_.data_dir.string() + ": " +
                                 ec.message());
    codes_ = std::make_unique<CodeStore>(options_.data_dir / kCodeDatabase);
    limiter_ =
        std::make_unique<RateLimiter>(options_.rate_per_second, options_.rate_burst, options_.monotonic);
    redeem_limiter_ = std::make_unique<RateLimiter>(options_.redeem_per_minute / 60.0, options_.redeem_burst,
                                                    options_.monotonic);

    ConnectionLimits limits;
    limits.max_connections_per_address = options_.max_connections_per_address;
    limits.on_refused = [this](std::string_view line) { Log(line); };
    limits.monotonic = options_.monotonic;
    limits.on_head_wait = options_.on_head_wait;
    http_ = std::make_unique<HttpServer>(std::move(limits));
    int threads = options_.threads;
    if (threads <= 0) threads = static_cast<int>(std::max(16u, 4 * std::thread::hardware_concurrency()));
    const int queued = options_.max_queued_connections > 0 ? options_.max_queued_connections : 8 * threads;
    http_->new_task_queue = [threads, queued] {
        return new WorkerPool(static_cast<std::size_t>(threads), static_cast<std::size_t>(queued));
    };
    // Short timeouts: every connection holds a worker, so a slow or idle client must let go soon.
    http_->set_read_timeout(options_.read_timeout_seconds, 0);
    http_->set_write_timeout(5, 0);
    http_->set_keep_alive_timeout(options_.idle_seconds);
    http_->set_keep_alive_max_count(100);
    http_->set_payload_max_length(4096);
    http_->set_tcp_nodelay(true);
    // The library's default also sets SO_REUSEPORT, which lets a second server silently share
    // (and steal half the requests of) a port already in use. Only allow quick restarts.
    http_->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        try {
            Handle(req, res);
        } catch (const std::exception& e) {
            Log(std::string("internal error: ") + e.what());
            Answer(res, 500);
        }
        return httplib::Server::HandlerResponse::Handled;
    });
    http_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        // A request that could not be read leaves the stream at an unknown place: what follows
        // on the connection (the rest of its head) must not be taken for another request.
        if (res.status == 400 || res.status == 414) HttpServer::CloseAfterThisResponse();
        LogRequest(req, res);
    });
}

GameServer::~GameServer() {
    Stop();
    if (thread_.joinable()) thread_.join();
}

void GameServer::Log(std::string_view line) {
    options_.log(line);
}

bool GameServer::Bind() {
    if (options_.port == 0) {
        port_ = http_->bind_to_any_port(options_.bind);
        if (port_ < 0) port_ = -1;
    } else {
        port_ = http_->bind_to_port(options_.bind, options_.port) ? options_.port : -1;
    }
    if (port_ >= 0) http_->WidenBacklog();
    if (port_ < 0) {
        Log("cannot bind " + options_.bind + ":" + std::to_string(options_.port));
        return false;
    }
    if (!options_.port_file.empty()) {
        // Written whole under a temporary name, so a script polling for the file never reads half.
        const auto tmp = options_.port_file.string() + ".tmp";
        std::ofstream(tmp, std::ios::trunc) << port_ << "\n";
        std::error_code ec;
        std::filesystem::rename(tmp, options_.port_file, ec);
        if (ec) Log("cannot write port file " + options_.port_file.string() + ": " + ec.message());
    }
    const bool v6 = options_.bind.find(':') != std::string::npos;
    Log("serving " + options_.data_dir.string() + " on http://" +
        (v6 ? "[" + options_.bind + "]" : options_.bind) + ":" + std::to_string(port_));
    return true;
}

bool GameServer::Start() {
    if (!Bind()) return false;
    listen_ended_ = false;
    thread_ = std::thread([this] {
        http_->listen_after_bind();
        listen_ended_ = true;
    });
    // The library has no ready signal: wait until its accept loop runs (bind already succeeded,
    // so connections made meanwhile queue in the backlog anyway).
    while (!http_->is_running() && !listen_ended_) std::this_thread::yield();
    return !listen_ended_;
}

bool GameServer::Run() {
    if (!Bind()) return false;
    return http_->listen_after_bind();
}

void GameServer::Stop() {
    if (http_) http_->stop();
}

void GameServer::Handle(const httplib::Request& req, httplib::Response& res) {
    // A request that may carry a body is refused before anything else and its connection closed:
    // the body is never read, so it must not be taken for the next request.
    const bool has_body =
        (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0") ||
        req.has_header("Transfer-Encoding");
    if (req.method != "GET" || has_body) {
        res.set_header("Connection", "close");
        HttpServer::CloseAfterThisResponse();
        if (req.method != "GET") {
            res.set_header("Allow", "GET");
            return Answer(res, 405);
        }
        return Answer(res, 400);
    }
    if (!limiter_->Allow(req.remote_addr)) return Answer(res, 429);
    std::string_view target = req.target;
    if (const auto q = target.find('?'); q != std::string_view::npos) target = target.substr(0, q);

    if (target.substr(0, kRedeemPrefix.size()) == kRedeemPrefix)
        return Redeem(target.substr(kRedeemPrefix.size()), req.remote_addr, res);

    TextFile* file = nullptr;
    if (target == "/qita/yinhekenhuang/BanBenJiaoYan")
        file = &version_;
    else if (target == "/qita/yinhekenhuang/GenXinRiZhi")
        file = &changelog_;
    else if (target == "/qita/yinhekenhuang/gonG")
        file = &announcement_;
    else if (target == "/qita/yinhekenhuang/Qqun")
        file = &group_link_;
    if (!file) return Answer(res, 404);
    Answer(res, 200, *file->Read());
}

void GameServer::Redeem(std::string_view raw_code, const std::string& address, httplib::Response& res) {
    // The code is one path segment: a further '/' means some other path.
    if (raw_code.find('/') != std::string_view::npos) return Answer(res, 404);
    const auto code = DecodePathSegment(raw_code);
    if (!code || !IsValidCode(*code)) return Answer(res, 400);
    if (!redeem_limiter_->Allow(address)) return Answer(res, 429);
    const auto reward = codes_->Redeem(*code, options_.now());
    if (!reward) return Answer(res, 404);  // unknown, used up, expired or disabled: empty body
    res.status = 200;
    res.set_content(*reward, "application/json; charset=utf-8");
}

void GameServer::LogRequest(const httplib::Request& req, const httplib::Response& res) {
    Log(EscapeForLog(req.remote_addr, 64) + " " + EscapeForLog(req.method, 16) + " " +
        EscapeForLog(req.target) + " " + std::to_string(res.status) + " " + std::to_string(res.body.size()));
}

}  // namespace server
