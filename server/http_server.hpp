// The server's HTTP layer, on GNU libmicrohttpd: a few event threads, each running one daemon of
// the library on epoll over a shared listening socket, serve every connection, so a client that
// sends nothing or trickles holds no thread, only a connection slot.
// Around the library: a cap on open connections per client address group and in all, an
// inactivity timeout and a deadline for each request head, header forms the library lets through
// but HTTP/1.1 forbids refused, request bodies only where a route asks for one (bounded in size
// and time), a log line for every refused or cut connection, and handlers that may answer later
// from another thread (the connection waits suspended meanwhile, costing the event threads nothing).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

namespace server {

// The numeric text of an address ("127.0.0.1", "::1"); an IPv4-mapped IPv6 address as IPv4.
std::string AddressText(const sockaddr* addr, socklen_t len);
// The group an address counts in for connection caps and request budgets: an IPv4 address on its
// own, an IPv6 address by its /64 network ("2001:db8:1:2::/64"), since one subscriber usually
// holds a whole /64 and could otherwise take a fresh address for every connection.
std::string AddressGroup(const sockaddr* addr, socklen_t len);
// The network an address counts in beside its group: IPv4 by /24 ("192.0.2.0/24"), IPv6 by /48
// ("2001:db8:1::/48"), the blocks one party is usually given, so that many addresses of one
// party share one cap, one upload budget and one share of the failed guesses.
std::string AddressNetwork(const sockaddr* addr, socklen_t len);

struct HttpRequest {
    std::string method;
    std::string target;   // exactly as sent: path and query, nothing decoded
    std::string path;     // the target up to '?'
    std::string address;  // client address text
    std::string group;    // client address group (see AddressGroup)
    std::string network;  // client network (see AddressNetwork)
    // Header lookup, case-insensitive: the first value, and how many times the header was sent.
    std::function<std::optional<std::string>(const char*)> header;
    std::function<int(const char*)> header_count;
    // The request body, complete; always empty unless the request's BodyRule allowed one.
    std::string body;
};

// Whether a request may carry a body, decided from its head before any of the body is read.
// max_bytes 0: no body (a request that has one is given to the handler unread, which must answer
// it with `close`, as GameServer does). Otherwise a body of at most max_bytes, framed by one
// Content-Length (a Transfer-Encoding is answered 411, a longer body 413, both closing), must
// arrive whole within `seconds` of the head or the connection is cut; the handler is called once
// it is complete.
struct BodyRule {
    std::size_t max_bytes = 0;
    double seconds = 10;
};

struct HttpResponse {
    int status = 200;
    std::shared_ptr<const std::string> body;  // may be null (empty body)
    int file_fd = -1;                         // instead of body: send this file (taken over, closed)
    uint64_t file_size = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    bool close = false;      // close the connection after this answer
    std::string log_target;  // what the log shows for the target; empty = the target itself

    static HttpResponse Text(int status, std::string body = {},
                             const char* type = "text/plain; charset=utf-8");
};

struct HttpLimits {
    std::string bind = "127.0.0.1";
    int port = 8080;
    int threads = 4;                        // event threads
    int max_connections_per_group = 32;     // <= 0 = any
    int max_connections_per_network = 256;  // per AddressNetwork; <= 0 = any
    int max_connections = 4096;             // all addresses together
    // The last quarter of max_connections is kept for address groups holding fewer than this
    // many: clients holding many connections from many addresses cannot lock everybody out.
    int reserve_below = 4;
    int idle_seconds = 5;        // a connection with no traffic for this long is closed
    double head_seconds = 10;    // a request head must be complete this long after it may start
    double answer_seconds = 30;  // a request must be fully answered this long after its head
    std::size_t max_head_bytes = 32 * 1024;
    // Called on an event thread with the head of each request (method, path, headers); default:
    // no request may carry a body.
    std::function<BodyRule(const HttpRequest&)> body_rule;
    // When both are set, every connection speaks TLS (the library's GnuTLS) with this certificate
    // chain and private key, PEM files read at Start and again at each ReloadTls.
    std::string tls_cert_file;
    std::string tls_key_file;
    // A proxy in front ("ADDR" or "ADDR/BITS"): a request arriving from there is taken to come
    // from the last address in its X-Forwarded-For (address, group and so the request budgets),
    // and its connections count only against the total, not against the proxy's address or network.
    std::string trust_proxy;
    std::function<double()> monotonic;  // seconds, for the deadlines; default: steady clock
};

class HttpServer {
  public:
    using Finish = std::function<void(HttpResponse)>;
    // Called once per request on an event thread; must call finish exactly once, at once or later
    // from any thread. Handlers must not block.
    using Handler = std::function<void(const HttpRequest&, Finish)>;
    using LogFn = std::function<void(std::string_view)>;
    // Told about every answered request (for the request log).
    using Observer = std::function<void(const HttpRequest&, const HttpResponse&, uint64_t body_bytes)>;

    HttpServer(HttpLimits limits, Handler handler, LogFn log, Observer observer);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    bool Start();  // binds and starts serving; false when the address cannot be bound
    // Reads the TLS certificate and key again: handshakes from now on use them, connections already
    // open carry on with theirs. When they cannot be read (or do not match) the pair in use stays,
    // and the reason is in *why.
    bool ReloadTls(std::string* why);
    void StopAccepting();  // new connections are refused; open ones carry on
    void Stop();           // ends every connection; answers still pending must have finished
    int port() const { return port_; }

    std::size_t open_connections();  // counting those still delivering an answer
    // Open connections by what they are doing (for the metrics page).
    struct ConnectionCounts {
        std::size_t reading = 0;    // waiting for or reading a request head or body
        std::size_t answering = 0;  // the handler has it, or its answer is being sent
        std::size_t suspended = 0;  // waiting for an answer from another thread
        std::size_t draining = 0;   // closed by the library, the rest of the answer still unsent
    };
    ConnectionCounts connection_counts();
    // Connections closed at once by the caps since the start, by cap.
    enum RefusalCause { kAtLimit, kPerGroup, kPerNetwork, kReserve, kRefusalCauses };
    uint64_t refused(RefusalCause cause) const { return refused_[cause].load(std::memory_order_relaxed); }

  private:
    struct Connection;
    struct Loop;
    struct Tls;
    friend struct Callbacks;
    friend struct TlsCallbacks;

    bool Admit(const sockaddr* addr, socklen_t len);
    bool Trusted(const sockaddr* addr) const;
    void Count(const std::string& group, const std::string& network, int delta);  // under mutex_
    void Run(Loop& loop);
    void Sweep();
    void SweepDraining(double now);

    HttpLimits limits_;
    Handler handler_;
    LogFn log_;
    Observer observer_;
    int listen_fd_ = -1;  // shared by every event thread's daemon, closed after they stop
    std::vector<std::unique_ptr<Loop>> loops_;
    std::mutex loop_mutex_;  // the loops' `quiesced`
    std::condition_variable loop_changed_;
    int port_ = -1;
    struct Network {
        int family = 0;  // AF_INET, AF_INET6; 0 = none
        unsigned char bytes[16] = {};
        int bits = 0;
    } proxy_;

    std::mutex mutex_;  // the tables below
    std::unordered_map<std::string, int> per_group_;
    std::unordered_map<std::string, int> per_network_;
    int total_ = 0;
    std::unordered_set<Connection*> connections_;
    // Sockets the library has closed with part of their answer still unsent: kept open (a
    // duplicate) and counted against their address until the client has taken the answer or
    // the answer deadline has passed, so that slow readers cannot pile up kernel memory.
    struct Draining {
        int fd;
        std::string group;
        std::string network;
        double deadline;
    };
    std::vector<Draining> draining_;

    // The certificate handshakes use now, and those used before (a handshake under way may still
    // hold one, so they go only with the server).
    std::mutex tls_mutex_;
    std::shared_ptr<Tls> tls_;
    std::vector<std::shared_ptr<Tls>> tls_before_;
    std::array<std::atomic<uint64_t>, kRefusalCauses> refused_{};

    std::mutex sweep_mutex_;
    std::condition_variable sweep_wake_;
    bool stopping_ = false;
    std::thread sweeper_;
};

}  // namespace server
