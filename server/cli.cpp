// Argument parsing and the code admin subcommands.
#include "server/cli.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <type_traits>

#include "server/code_store.hpp"
#include "server/game_server.hpp"

namespace server {
namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  galaxy-idle-server [--data DIR] [--db sqlite|postgresql] [--db-connections N] [--bind ADDR] [--port "
    "N] [--port-file FILE] [--threads N]\n"
    "                     [--rate N] [--burst N] [--redeem-rate N] [--redeem-burst N]\n"
    "                     [--max-connections N] [--max-network N] [--max-total N] [--queue N] [--db-wait "
    "SECONDS]\n"
    "                     [--web DIR] [--allow-origin ORIGIN] [--tls-cert FILE --tls-key FILE]\n"
    "                     [--trust-proxy ADDR[/BITS]] [--log FILE] [--log-max-mb N]\n"
    "                     [--log-keep N] [--log-rate N] [--log-codes] [--fast-commits]\n"
    "  galaxy-idle-server [--data DIR] [--db sqlite|postgresql] code add CODE --reward JSON [--max-uses N] "
    "[--expires UNIX]\n"
    "  galaxy-idle-server [--data DIR] [--db sqlite|postgresql] code list\n"
    "  galaxy-idle-server [--data DIR] [--db sqlite|postgresql] code disable CODE\n"
    "PostgreSQL is found through libpq's environment (PGHOST, PGPORT, PGDATABASE, PGUSER, PGSERVICE)\n"
    "and its password file; no password is ever taken on the command line.\n";

struct UsageError {
    std::string what;
};

template <class T>
T ParseNumber(const std::string& flag, const std::string& text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || p != end || text.empty())
        throw UsageError{flag + " needs a number, got \"" + text + "\""};
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) throw UsageError{flag + " needs a finite number"};
    }
    return value;
}

int64_t SystemNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string UtcText(int64_t t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!gmtime_r(&tt, &tm)) return std::to_string(t);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

class Args {
  public:
    explicit Args(const std::vector<std::string>& a) : a_(a) {}
    bool Done() const { return i_ >= a_.size(); }
    const std::string& Peek() const { return a_[i_]; }
    std::string Next() { return a_[i_++]; }
    std::string Value(const std::string& flag) {
        if (Done()) throw UsageError{flag + " needs a value"};
        return Next();
    }

  private:
    const std::vector<std::string>& a_;
    std::size_t i_ = 0;
};

// Serves until SIGINT or SIGTERM; SIGHUP reloads (the TLS certificate). The signals are blocked
// in every thread and taken by one waiting thread, which acts outside of any signal handler.
int Serve(ServerOptions options, std::ostream& err) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &set, &old);
    signal(SIGPIPE, SIG_IGN);
    // Every waiting connection is an open file: allow as many as the system lets us.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    struct RestoreMask {
        sigset_t mask;
        ~RestoreMask() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{old};
    std::unique_ptr<GameServer> srv;
    try {
        srv = std::make_unique<GameServer>(std::move(options));
    } catch (const std::exception& e) {
        err << "galaxy-idle-server: " << e.what() << "\n";
        return 1;
    }
    std::atomic<bool> stopping{false};
    std::thread waiter([&] {
        for (;;) {
            int sig = 0;
            sigwait(&set, &sig);
            if (stopping) return;
            if (sig == SIGHUP) {
                srv->Reload();
                continue;
            }
            LogToStderr(std::string("stopping on signal ") + std::to_string(sig));
            srv->Stop();
            return;
        }
    });
    const bool ok = srv->Run();
    stopping = true;
    pthread_kill(waiter.native_handle(), SIGTERM);  // wakes the waiter if nobody signalled us
    waiter.join();
    return ok ? 0 : 1;
}

int CodeCommand(Args& args, const ServerOptions& options, std::ostream& out, std::ostream& err, int64_t now) {
    const std::filesystem::path& data = options.data_dir;
    if (args.Done()) throw UsageError{"code needs add, list or disable"};
    const std::string verb = args.Next();
    std::optional<std::string> code;
    std::optional<std::string> reward;
    std::optional<int64_t> max_uses;
    std::optional<int64_t> expires;
    if (verb == "add" || verb == "disable") {
        if (args.Done()) throw UsageError{"code " + verb + " needs a CODE"};
        code = args.Next();
    } else if (verb != "list") {
        throw UsageError{"unknown code command \"" + verb + "\""};
    }
    while (!args.Done()) {
        const std::string flag = args.Next();
        if (verb == "add" && flag == "--reward")
            reward = args.Value(flag);
        else if (verb == "add" && flag == "--max-uses")
            max_uses = ParseNumber<int64_t>(flag, args.Value(flag));
        else if (verb == "add" && flag == "--expires")
            expires = ParseNumber<int64_t>(flag, args.Value(flag));
        else
            throw UsageError{"unexpected argument \"" + flag + "\" for code " + verb};
    }
    if (verb == "add" && !reward) throw UsageError{"code add needs --reward JSON"};

    std::error_code ec;
    if (options.db == "sqlite" && std::filesystem::create_directories(data, ec))
        std::filesystem::permissions(data, std::filesystem::perms::owner_all, ec);
    ServerOptions one = options;
    one.db_connections = 1;
    const std::unique_ptr<CodeStore> opened = OpenStore(one);
    CodeStore& store = *opened;
    if (verb == "add") {
        if (store.Add(*code, *reward, max_uses, expires, now) == CodeStore::AddResult::Exists) {
            err << "galaxy-idle-server: code \"" << *code << "\" already exists\n";
            return 1;
        }
        out << "added " << *code << "\n";
        return 0;
    }
    if (verb == "disable") {
        if (!store.Disable(*code)) {
            err << "galaxy-idle-server: no code \"" << *code << "\"\n";
            return 1;
        }
        out << "disabled " << *code << "\n";
        return 0;
    }
    out << "code\tuses\tmax_uses\texpires\tstate\treward\n";
    for (const CodeInfo& c : store.List()) {
        std::string state = c.disabled ? "disabled" : "active";
        if (!c.disabled && c.expires_at && now >= *c.expires_at) state = "expired";
        if (!c.disabled && state == "active" && c.max_uses && c.uses >= *c.max_uses) state = "used-up";
        out << c.code << "\t" << c.uses << "\t" << (c.max_uses ? std::to_string(*c.max_uses) : "unlimited")
            << "\t" << (c.expires_at ? UtcText(*c.expires_at) : "never") << "\t" << state << "\t" << c.reward
            << "\n";
    }
    return 0;
}

}  // namespace

std::filesystem::path DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "galaxy-idle-server";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share/galaxy-idle-server";
    return "galaxy-idle-server-data";
}

int RunCommandLine(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err,
                   const std::function<int64_t()>& now_fn) {
    const int64_t now = now_fn ? now_fn() : SystemNow();
    try {
        Args args(argv);
        ServerOptions options;
        options.data_dir = DefaultDataDir();
        while (!args.Done()) {
            const std::string flag = args.Peek();
            if (flag == "code") {
                args.Next();
                return CodeCommand(args, options, out, err, now);
            }
            args.Next();
            if (flag == "--help" || flag == "-h") {
                out << kUsage;
                return 0;
            } else if (flag == "--data") {
                options.data_dir = args.Value(flag);
            } else if (flag == "--bind") {
                options.bind = args.Value(flag);
            } else if (flag == "--port") {
                options.port = ParseNumber<int>(flag, args.Value(flag));
                if (options.port < 0 || options.port > 65535) throw UsageError{"--port must be 0 to 65535"};
            } else if (flag == "--threads") {
                options.threads = ParseNumber<int>(flag, args.Value(flag));
                if (options.threads < 0 || options.threads > 4096)
                    throw UsageError{"--threads must be 0 to 4096"};
            } else if (flag == "--port-file") {
                options.port_file = args.Value(flag);
            } else if (flag == "--queue") {
                options.max_queued_redeems = ParseNumber<int>(flag, args.Value(flag));
            } else if (flag == "--max-total") {
                options.max_connections = ParseNumber<int>(flag, args.Value(flag));
            } else if (flag == "--db-wait") {
                options.db_wait_seconds = ParseNumber<double>(flag, args.Value(flag));
                if (options.db_wait_seconds <= 0 || options.db_wait_seconds > 60)
                    throw UsageError{"--db-wait must be more than 0 and at most 60 seconds"};
            } else if (flag == "--db") {
                options.db = args.Value(flag);
                if (options.db != "sqlite" && options.db != "postgresql")
                    throw UsageError{"--db must be sqlite or postgresql"};
            } else if (flag == "--db-connections") {
                options.db_connections = ParseNumber<int>(flag, args.Value(flag));
                if (options.db_connections < 1 || options.db_connections > 256)
                    throw UsageError{"--db-connections must be 1 to 256"};
            } else if (flag == "--web") {
                options.web_dir = args.Value(flag);
            } else if (flag == "--allow-origin") {
                options.allow_origin = args.Value(flag);
                if (options.allow_origin.empty()) throw UsageError{"--allow-origin needs an origin"};
                for (unsigned char c : options.allow_origin)
                    if (c <= 0x20 || c == 0x7F)
                        throw UsageError{"--allow-origin must be one origin, e.g. https://example.org"};
            } else if (flag == "--trust-proxy") {
                options.trust_proxy = args.Value(flag);
            } else if (flag == "--tls-cert") {
                options.tls_cert = args.Value(flag);
            } else if (flag == "--tls-key") {
                options.tls_key = args.Value(flag);
            } else if (flag == "--log") {
                options.log_file = args.Value(flag);
            } else if (flag == "--log-max-mb") {
                const double mb = ParseNumber<double>(flag, args.Value(flag));
                if (mb < 1 || mb > 1 << 20) throw UsageError{"--log-max-mb must be at least 1"};
                options.log_max_bytes = static_cast<std::size_t>(mb * (1 << 20));
            } else if (flag == "--log-keep") {
                options.log_keep = ParseNumber<int>(flag, args.Value(flag));
                if (options.log_keep < 1 || options.log_keep > 100)
                    throw UsageError{"--log-keep must be 1 to 100"};
            } else if (flag == "--log-rate") {
                options.log_requests_per_second = ParseNumber<int>(flag, args.Value(flag));
            } else if (flag == "--fast-commits") {
                options.fast_commits = true;
            } else if (flag == "--log-codes") {
                options.log_codes = true;
            } else if (flag == "--max-network") {
                options.max_connections_per_network = ParseNumber<int>(flag, args.Value(flag));
            } else if (flag == "--max-connections") {
                options.max_connections_per_address = ParseNumber<int>(flag, args.Value(flag));
            } else if (flag == "--rate") {
                options.rate_per_second = ParseNumber<double>(flag, args.Value(flag));
            } else if (flag == "--burst") {
                options.rate_burst = ParseNumber<double>(flag, args.Value(flag));
            } else if (flag == "--redeem-rate") {
                options.redeem_per_minute = ParseNumber<double>(flag, args.Value(flag));
            } else if (flag == "--redeem-burst") {
                options.redeem_burst = ParseNumber<double>(flag, args.Value(flag));
            } else {
                throw UsageError{"unknown argument \"" + flag + "\""};
            }
        }
        if (options.tls_cert.empty() != options.tls_key.empty())
            throw UsageError{"--tls-cert and --tls-key go together"};
        return Serve(std::move(options), err);
    } catch (const UsageError& e) {
        err << "galaxy-idle-server: " << e.what << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        err << "galaxy-idle-server: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace server
