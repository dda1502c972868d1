// The libmicrohttpd daemon and the bookkeeping around it.
#include "server/http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>
#include <linux/sockios.h>
#include <microhttpd.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "server/path_text.hpp"

namespace server {

namespace {

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool IsMappedV4(const in6_addr& a) {
    static constexpr unsigned char kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(a.s6_addr, kPrefix, 12) == 0;
}

std::string V4Text(const void* bytes) {
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, bytes, buf, sizeof buf);
    return buf;
}

}  // namespace

std::string AddressText(const sockaddr* addr, socklen_t len) {
    if (!addr) return {};
    if (addr->sa_family == AF_INET && len >= socklen_t(sizeof(sockaddr_in)))
        return V4Text(&reinterpret_cast<const sockaddr_in*>(addr)->sin_addr);
    if (addr->sa_family == AF_INET6 && len >= socklen_t(sizeof(sockaddr_in6))) {
        const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr;
        if (IsMappedV4(a)) return V4Text(a.s6_addr + 12);
        char buf[INET6_ADDRSTRLEN] = {};
        inet_ntop(AF_INET6, &a, buf, sizeof buf);
        return buf;
    }
    return {};
}

std::string AddressGroup(const sockaddr* addr, socklen_t len) {
    if (addr && addr->sa_family == AF_INET6 && len >= socklen_t(sizeof(sockaddr_in6))) {
        in6_addr a = reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr;
        if (!IsMappedV4(a)) {
            std::memset(a.s6_addr + 8, 0, 8);
            char buf[INET6_ADDRSTRLEN] = {};
            inet_ntop(AF_INET6, &a, buf, sizeof buf);
            return std::string(buf) + "/64";
        }
    }
    return AddressText(addr, len);
}

std::string AddressNetwork(const sockaddr* addr, socklen_t len) {
    if (addr && addr->sa_family == AF_INET6 && len >= socklen_t(sizeof(sockaddr_in6))) {
        in6_addr a = reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr;
        if (!IsMappedV4(a)) {
            std::memset(a.s6_addr + 6, 0, 10);
            char buf[INET6_ADDRSTRLEN] = {};
            inet_ntop(AF_INET6, &a, buf, sizeof buf);
            return std::string(buf) + "/48";
        }
        unsigned char v4[4];
        std::memcpy(v4, a.s6_addr + 12, 4);
        v4[3] = 0;
        return V4Text(v4) + "/24";
    }
    if (addr && addr->sa_family == AF_INET && len >= socklen_t(sizeof(sockaddr_in))) {
        in_addr a = reinterpret_cast<const sockaddr_in*>(addr)->sin_addr;
        reinterpret_cast<unsigned char*>(&a)[3] = 0;
        return V4Text(&a) + "/24";
    }
    return {};
}

HttpResponse HttpResponse::Text(int status, std::string body, const char* type) {
    HttpResponse r;
    r.status = status;
    if (!body.empty()) r.body = std::make_shared<const std::string>(std::move(body));
    r.headers.emplace_back("Content-Type", type);
    return r;
}

// One event thread: its daemon (the library without threads of its own), the daemon's epoll set
// and a wake-up for the thread. The thread waits on the epoll set and the wake-up, then lets the
// daemon do whatever is ready without waiting inside the library. (The library's own threads wait
// inside its epoll loop, and in 0.9.75 that loop, having taken a full batch of 128 ready sockets
// from one epoll_wait, waits again with the full timeout before serving any of them: a thread
// whose connections all became ready at once slept until the next inactivity deadline, 5 s, and
// then closed them all as idle.)
struct HttpServer::Loop {
    HttpServer* server = nullptr;
    MHD_Daemon* daemon = nullptr;
    int epoll_fd = -1;
    int wake_fd = -1;  // an eventfd
    std::atomic<bool> stop{false};
    std::atomic<bool> quiesce{false};  // asked to stop accepting
    bool quiesced = false;             // done (under the server's loop_mutex_)
    std::thread thread;

    // From any thread: the loop runs the daemon once more soon.
    void Wake() const {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
    }
    ~Loop() {
        if (wake_fd >= 0) ::close(wake_fd);
    }
};

// One open connection. The library handles one request of a connection at a time, so the state
// of the current request lives here too.
struct HttpServer::Connection {
    HttpServer* server = nullptr;
    HttpServer::Loop* loop = nullptr;  // the event thread serving it
    MHD_Connection* mhd = nullptr;
    int fd = -1;
    std::string address;
    std::string group;
    std::string network;
    bool proxied = false;  // from the trusted proxy
    // What the deadline sweeper looks at (written by the event thread, read by the sweeper).
    enum Phase : int { kHead, kBody, kAnswer, kSuspended };
    std::atomic<int> phase{kHead};
    std::atomic<double> since{0};
    std::atomic<double> body_seconds{0};  // the deadline of the body being read (kBody)
    std::atomic<bool> cut{false};
    int requests = 0;

    // The current request.
    HttpRequest request;
    bool started = false;       // the handler was called
    bool answered = false;      // a response was queued
    bool logged = false;        // the request's log line (or its cut line) is written
    bool reading_body = false;  // the handler is called once the body is complete
    uint64_t body_left = 0;     // bytes of the body still to come
    std::mutex mutex;           // `ready` and `suspended`, shared with a later Finish
    std::optional<HttpResponse> ready;
    bool suspended = false;

    void NewRequest(const char* uri) {
        request = HttpRequest{};
        request.target = uri ? uri : "";
        started = answered = logged = reading_body = false;
        body_left = 0;
        ++requests;
    }
};

namespace {

bool IsTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

// Header forms HTTP/1.1 forbids that the library (0.9.75) lets through: a space or tab before the
// colon (it keeps them in the name), a line folded onto the one before (it joins the two into a
// name of its own making, kept outside the head), a NUL inside a value (it ends the value there,
// so "Content-Length: 0<NUL>59" reads as 0 and "abc<NUL>def" as "abc") and other control bytes.
// The library splits the head in place in its read buffer: the request line, then each name and
// value, with NULs where the colon and the line ends were. So every name and value must lie in
// the head, in order, with only NULs, spaces and tabs between them; any other byte there was hidden
// behind a NUL, and a name found elsewhere was made from a fold. (A library that copied the head
// instead would fail every request with headers, which every test would show at once.)
bool HeadIsClean(MHD_Connection* c, const char* method) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    if (!info || !method) return false;
    struct Field {
        uintptr_t name;
        std::size_t name_size;
        uintptr_t value;
        std::size_t value_size;
    };
    std::vector<Field> fields;
    MHD_get_connection_values_n(
        c, MHD_HEADER_KIND,
        [](void* p, MHD_ValueKind, const char* key, std::size_t key_size, const char* value,
           std::size_t value_size) -> MHD_Result {
            static_cast<std::vector<Field>*>(p)->push_back(
                {reinterpret_cast<uintptr_t>(key), key_size, reinterpret_cast<uintptr_t>(value), value_size});
            return MHD_YES;
        },
        &fields);
    std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.name < b.name; });
    const uintptr_t begin = reinterpret_cast<uintptr_t>(method);
    const uintptr_t end = begin + info->header_size;
    auto byte = [](uintptr_t at) { return *reinterpret_cast<const unsigned char*>(at); };
    auto only_blanks = [&](uintptr_t from, uintptr_t to) {
        for (uintptr_t at = from; at < to; ++at)
            if (byte(at) != 0 && byte(at) != ' ' && byte(at) != '\t') return false;
        return true;
    };
    // The request line before the first name is the library's to check.
    uintptr_t pos = fields.empty() ? end : fields.front().name;
    for (const Field& f : fields) {
        if (f.name < pos || f.name_size == 0 || f.name + f.name_size > end || !only_blanks(pos, f.name))
            return false;
        for (uintptr_t at = f.name; at < f.name + f.name_size; ++at)
            if (!IsTokenChar(byte(at))) return false;
        pos = f.name + f.name_size;
        if (f.value_size == 0 && (f.value < pos || f.value > end)) continue;  // an empty value
        if (f.value < pos || f.value + f.value_size > end || !only_blanks(pos, f.value)) return false;
        for (uintptr_t at = f.value; at < f.value + f.value_size; ++at)
            if ((byte(at) < 0x20 && byte(at) != '\t') || byte(at) == 0x7F) return false;
        pos = f.value + f.value_size;
    }
    return only_blanks(pos, end);
}

// A Content-Length value: digits only, and not absurdly long.
std::optional<uint64_t> ParseLength(const std::string& text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    uint64_t n = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        n = n * 10 + static_cast<uint64_t>(ch - '0');
    }
    return n;
}

HttpResponse Refusal(int status) {
    HttpResponse r = HttpResponse::Text(status);
    r.close = true;
    return r;
}

}  // namespace

// A certificate chain and its private key, as GnuTLS hands them to a handshake.
struct HttpServer::Tls {
    std::vector<gnutls_pcert_st> chain;
    gnutls_privkey_t key = nullptr;
    Tls() = default;
    Tls(const Tls&) = delete;
    Tls& operator=(const Tls&) = delete;
    ~Tls() {
        for (gnutls_pcert_st& c : chain) gnutls_pcert_deinit(&c);
        if (key) gnutls_privkey_deinit(key);
    }

    // From PEM files; nothing (and *why) when they cannot be read, parsed, or do not belong together.
    static std::shared_ptr<Tls> Load(const std::string& cert_file, const std::string& key_file,
                                     std::string* why) {
        auto read = [&](const std::string& file, std::string& out) {
            std::ifstream in(file, std::ios::binary);
            if (!in) return *why = "cannot read " + file, false;
            out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return true;
        };
        std::string cert_pem, key_pem;
        if (!read(cert_file, cert_pem) || !read(key_file, key_pem)) return nullptr;
        gnutls_datum_t cert{reinterpret_cast<unsigned char*>(cert_pem.data()),
                            static_cast<unsigned>(cert_pem.size())};
        gnutls_datum_t key{reinterpret_cast<unsigned char*>(key_pem.data()),
                           static_cast<unsigned>(key_pem.size())};
        // The library checks that the key is the certificate's; the credentials are then dropped.
        gnutls_certificate_credentials_t check = nullptr;
        int rc = gnutls_certificate_allocate_credentials(&check);
        if (rc >= 0)
            rc = gnutls_certificate_set_x509_key_mem2(check, &cert, &key, GNUTLS_X509_FMT_PEM, nullptr, 0);
        if (check) gnutls_certificate_free_credentials(check);
        if (rc < 0) return *why = std::string("certificate and key: ") + gnutls_strerror(rc), nullptr;
        auto tls = std::make_shared<Tls>();
        unsigned count = 16;
        tls->chain.resize(count);
        rc = gnutls_pcert_list_import_x509_raw(tls->chain.data(), &count, &cert, GNUTLS_X509_FMT_PEM, 0);
        tls->chain.resize(rc < 0 ? 0 : count);
        if (rc < 0 || count == 0)
            return *why = std::string("certificate: ") +
                          gnutls_strerror(rc < 0 ? rc : GNUTLS_E_NO_CERTIFICATE_FOUND),
                   nullptr;
        rc = gnutls_privkey_init(&tls->key);
        if (rc >= 0) rc = gnutls_privkey_import_x509_raw(tls->key, &key, GNUTLS_X509_FMT_PEM, nullptr, 0);
        if (rc < 0) return *why = std::string("key: ") + gnutls_strerror(rc), nullptr;
        return tls;
    }
};

// The library's certificate callback has no argument of our own: the server is found by the
// local port of the connection's socket, among the TLS servers of this process.
struct TlsCallbacks {
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<HttpServer*>& Servers() {
        static std::vector<HttpServer*> servers;
        return servers;
    }
    static void Add(HttpServer* s) {
        std::lock_guard lock(Mutex());
        Servers().push_back(s);
    }
    static void Remove(HttpServer* s) {
        std::lock_guard lock(Mutex());
        auto& all = Servers();
        all.erase(std::remove(all.begin(), all.end(), s), all.end());
    }

    static int Certificate(gnutls_session_t session, const gnutls_datum_t*, int, const gnutls_pk_algorithm_t*,
                           int, gnutls_pcert_st** chain, unsigned int* length, gnutls_privkey_t* key) {
        sockaddr_storage local{};
        socklen_t len = sizeof local;
        const int fd = gnutls_transport_get_int(session);
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) return -1;
        const int port =
            ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&local)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&local)->sin_port);
        std::shared_ptr<HttpServer::Tls> tls;
        {
            std::lock_guard lock(Mutex());
            for (HttpServer* s : Servers())
                if (s->port_ == port) {
                    std::lock_guard tls_lock(s->tls_mutex_);
                    tls = s->tls_;
                }
        }
        if (!tls) return -1;
        // Kept alive by the server (tls_ or tls_before_) for as long as the server runs.
        *chain = tls->chain.data();
        *length = static_cast<unsigned>(tls->chain.size());
        *key = tls->key;
        return 0;
    }
};

struct Callbacks {
    using Connection = HttpServer::Connection;

    static Connection* Of(MHD_Connection* c) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<Connection*>(info->socket_context) : nullptr;
    }

    static MHD_Result Accept(void* cls, const sockaddr* addr, socklen_t len) {
        return static_cast<HttpServer*>(cls)->Admit(addr, len) ? MHD_YES : MHD_NO;
    }

    static void Notify(void* cls, MHD_Connection* c, void** socket_context,
                       MHD_ConnectionNotificationCode code) {
        auto* loop = static_cast<HttpServer::Loop*>(cls);
        HttpServer* server = loop->server;
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* conn = new Connection;
            conn->server = server;
            conn->loop = loop;
            conn->mhd = c;
            if (const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
                // The library does not pass the address length; a sockaddr_in6 covers both families.
                const socklen_t len =
                    info->client_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
                conn->address = AddressText(info->client_addr, len);
                conn->group = AddressGroup(info->client_addr, len);
                conn->network = AddressNetwork(info->client_addr, len);
                conn->proxied = server->Trusted(info->client_addr);
            }
            if (const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD))
                conn->fd = info->connect_fd;
            conn->since = server->limits_.monotonic();
            *socket_context = conn;
            std::lock_guard lock(server->mutex_);
            server->connections_.insert(conn);
            server->Count(conn->group, conn->network, +1);
            return;
        }
        auto* conn = static_cast<Connection*>(*socket_context);
        if (!conn) return;
        {
            // An answer still partly in the socket's send queue keeps the socket (a duplicate of
            // it, as the library closes its own) and its place in the counts until it is taken.
            int unsent = 0;
            int keep = -1;
            if (!conn->cut && conn->fd >= 0 && !loop->stop && ::ioctl(conn->fd, SIOCOUTQ, &unsent) == 0 &&
                unsent > 0)
                keep = ::fcntl(conn->fd, F_DUPFD_CLOEXEC, 0);
            std::lock_guard lock(server->mutex_);
            server->connections_.erase(conn);
            if (keep >= 0)
                server->draining_.push_back({keep, conn->group, conn->network,
                                             server->limits_.monotonic() + server->limits_.answer_seconds});
            else
                server->Count(conn->group, conn->network, -1);
        }
        if (conn->requests == 0 && !conn->cut)
            server->log_(EscapeForLog(conn->address, 64) +
                         " closed without a request (timeout or client gone)");
        else if (conn->requests > 0 && !conn->logged)
            server->log_(EscapeForLog(conn->address, 64) + " " + EscapeForLog(conn->request.target) +
                         " closed before an answer (malformed, or the client went away)");
        // A late answer may still be inside its Finish (it resumed the connection, which the
        // library then found closed): it leaves the connection's lock before the connection goes.
        { std::lock_guard wait_finish(conn->mutex); }
        delete conn;
        *socket_context = nullptr;
    }

    static void* UriLog(void*, const char* uri, MHD_Connection* c) {
        Connection* conn = Of(c);
        if (conn) conn->NewRequest(uri);
        return conn;
    }

    static std::size_t KeepEscapes(void*, MHD_Connection*, char* s) { return std::strlen(s); }

    static void Completed(void*, MHD_Connection* c, void** req_cls, MHD_RequestTerminationCode toe) {
        Connection* conn = static_cast<Connection*>(*req_cls);
        if (!conn) conn = Of(c);
        if (!conn) return;
        if (!conn->logged) {
            conn->logged = true;
            const char* why = "cut";
            switch (toe) {
                case MHD_REQUEST_TERMINATED_COMPLETED_OK:
                    why = nullptr;
                    break;
                case MHD_REQUEST_TERMINATED_WITH_ERROR:
                    why = "refused: malformed request";
                    break;
                case MHD_REQUEST_TERMINATED_TIMEOUT_REACHED:
                    why = "cut: timed out";
                    break;
                case MHD_REQUEST_TERMINATED_DAEMON_SHUTDOWN:
                    why = "cut: server stopping";
                    break;
                case MHD_REQUEST_TERMINATED_READ_ERROR:
                    why = "cut: connection lost while reading";
                    break;
                case MHD_REQUEST_TERMINATED_CLIENT_ABORT:
                    why = "cut: client went away";
                    break;
            }
            if (conn->cut) why = "cut: request not complete in time";
            if (why)
                conn->server->log_(EscapeForLog(conn->address, 64) + " " +
                                   EscapeForLog(conn->request.target) + " " + why);
        }
        conn->phase = Connection::kHead;
        conn->since = conn->server->limits_.monotonic();
        *req_cls = nullptr;
    }

    static MHD_Result Queue(Connection* conn, HttpResponse& r) {
        MHD_Response* resp;
        uint64_t bytes = 0;
        if (r.file_fd >= 0) {
            resp = MHD_create_response_from_fd64(r.file_size, r.file_fd);
            if (!resp) ::close(r.file_fd);
            bytes = r.file_size;
            r.file_fd = -1;
        } else if (r.body && !r.body->empty()) {
            auto* keep = new std::shared_ptr<const std::string>(r.body);
            resp = MHD_create_response_from_buffer_with_free_callback_cls(
                r.body->size(), const_cast<char*>(r.body->data()),
                [](void* p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, keep);
            if (!resp) delete keep;
            bytes = r.body->size();
        } else {
            resp = MHD_create_response_from_buffer(0, const_cast<char*>(""), MHD_RESPMEM_PERSISTENT);
        }
        if (!resp) return MHD_NO;
        for (const auto& [name, value] : r.headers)
            MHD_add_response_header(resp, name.c_str(), value.c_str());
        if (r.close) MHD_add_response_header(resp, "Connection", "close");
        const MHD_Result ok = MHD_queue_response(conn->mhd, static_cast<unsigned>(r.status), resp);
        MHD_destroy_response(resp);
        conn->answered = true;
        conn->logged = true;
        if (conn->server->observer_) conn->server->observer_(conn->request, r, bytes);
        return ok;
    }

    // Hands the complete request to the handler. An answer that closes the connection (a request
    // with a body it will not read) goes out at once, before that body is read; the library then
    // drops the rest. Any other answer waits for the library's next call, when the request is
    // complete, so that the connection can be kept alive.
    static MHD_Result Dispatch(HttpServer* server, Connection* conn) {
        server->handler_(conn->request, [conn](HttpResponse r) {
            HttpServer::Loop* wake = nullptr;
            {
                std::lock_guard lock(conn->mutex);
                conn->ready = std::move(r);
                if (conn->suspended) {
                    conn->suspended = false;
                    wake = conn->loop;
                    MHD_resume_connection(conn->mhd);
                }
            }
            // Without threads of its own the library signals nobody: the loop is woken here.
            // (The connection may be gone by now; the loop outlives it.)
            if (wake) wake->Wake();
        });
        std::optional<HttpResponse> early;
        {
            std::lock_guard lock(conn->mutex);
            if (conn->ready && conn->ready->close) {
                early = std::move(conn->ready);
                conn->ready.reset();
            }
        }
        if (early) return Queue(conn, *early);
        return MHD_YES;
    }

    // The head is complete: its header forms are checked, then either the body is awaited (its
    // route takes one) or the handler is called now.
    static MHD_Result Begin(HttpServer* server, Connection* conn, MHD_Connection* c, const char* url,
                            const char* method) {
        conn->started = true;
        conn->phase = Connection::kAnswer;
        conn->since = server->limits_.monotonic();
        HttpRequest& req = conn->request;
        req.method = method ? method : "";
        if (req.target.empty() && url) req.target = url;
        req.path = req.target.substr(0, req.target.find('?'));
        req.address = conn->address;
        req.group = conn->group;
        req.network = conn->network;
        if (conn->proxied) {
            // The proxy appends the address it saw last: that one is the client's.
            const char* forwarded = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "X-Forwarded-For");
            std::string last = forwarded ? forwarded : "";
            last = last.substr(last.rfind(',') == std::string::npos ? 0 : last.rfind(',') + 1);
            while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.erase(0, 1);
            while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.pop_back();
            sockaddr_storage ss{};
            auto* a4 = reinterpret_cast<sockaddr_in*>(&ss);
            auto* a6 = reinterpret_cast<sockaddr_in6*>(&ss);
            if (inet_pton(AF_INET, last.c_str(), &a4->sin_addr) == 1)
                a4->sin_family = AF_INET;
            else if (inet_pton(AF_INET6, last.c_str(), &a6->sin6_addr) == 1)
                a6->sin6_family = AF_INET6;
            if (ss.ss_family != 0) {
                req.address = AddressText(reinterpret_cast<sockaddr*>(&ss), sizeof ss);
                req.group = AddressGroup(reinterpret_cast<sockaddr*>(&ss), sizeof ss);
                req.network = AddressNetwork(reinterpret_cast<sockaddr*>(&ss), sizeof ss);
            }
        }
        req.header = [c](const char* name) -> std::optional<std::string> {
            const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
            if (!v) return std::nullopt;
            return std::string(v);
        };
        req.header_count = [c](const char* name) {
            struct Count {
                const char* name;
                int n = 0;
            } count{name};
            MHD_get_connection_values(
                c, MHD_HEADER_KIND,
                [](void* p, MHD_ValueKind, const char* key, const char*) -> MHD_Result {
                    auto* k = static_cast<Count*>(p);
                    if (key && strcasecmp(key, k->name) == 0) ++k->n;
                    return MHD_YES;
                },
                &count);
            return count.n;
        };
        if (!HeadIsClean(c, method)) {
            HttpResponse r = Refusal(400);
            return Queue(conn, r);
        }
        const BodyRule rule = server->limits_.body_rule ? server->limits_.body_rule(req) : BodyRule{};
        if (rule.max_bytes == 0) return Dispatch(server, conn);
        // Only one Content-Length frames a body here; chunked uploads are not taken.
        if (req.header_count("Transfer-Encoding") > 0) {
            HttpResponse r = Refusal(411);
            return Queue(conn, r);
        }
        uint64_t length = 0;
        if (const int lengths = req.header_count("Content-Length"); lengths > 0) {
            const auto parsed =
                lengths == 1 ? ParseLength(req.header("Content-Length").value_or("")) : std::nullopt;
            if (!parsed) {
                HttpResponse r = Refusal(400);
                return Queue(conn, r);
            }
            length = *parsed;
        }
        if (length > rule.max_bytes) {
            HttpResponse r = Refusal(413);
            return Queue(conn, r);
        }
        if (length == 0) return Dispatch(server, conn);
        conn->reading_body = true;
        conn->body_left = length;
        req.body.reserve(static_cast<std::size_t>(length));
        conn->body_seconds = rule.seconds;
        conn->phase = Connection::kBody;
        return MHD_YES;
    }

    static MHD_Result Access(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                             const char* upload_data, std::size_t* upload_size, void** req_cls) {
        auto* server = static_cast<HttpServer*>(cls);
        Connection* conn = static_cast<Connection*>(*req_cls);
        if (!conn) conn = Of(c);
        if (!conn) return MHD_NO;
        *req_cls = conn;
        if (!conn->started) return Begin(server, conn, c, url, method);
        if (*upload_size != 0) {
            // Body bytes are kept only while a body is awaited; any other body is never wanted, as
            // its request was answered (closing) before it is read.
            if (conn->reading_body && !conn->answered) {
                const std::size_t take =
                    static_cast<std::size_t>(std::min<uint64_t>(*upload_size, conn->body_left));
                conn->request.body.append(upload_data, take);
                conn->body_left -= take;
            }
            *upload_size = 0;
            return MHD_YES;
        }
        if (conn->reading_body) {
            conn->reading_body = false;
            conn->phase = Connection::kAnswer;
            conn->since = server->limits_.monotonic();
            if (Dispatch(server, conn) != MHD_YES) return MHD_NO;
        }
        std::optional<HttpResponse> r;
        {
            std::lock_guard lock(conn->mutex);
            if (conn->answered) return MHD_YES;
            if (!conn->ready) {
                if (!conn->suspended) {
                    conn->suspended = true;
                    conn->phase = Connection::kSuspended;
                    MHD_suspend_connection(c);
                }
                return MHD_YES;
            }
            r = std::move(conn->ready);
            conn->ready.reset();
        }
        conn->phase = Connection::kAnswer;
        return Queue(conn, *r);
    }

    static void Logger(void* cls, const char* fm, va_list ap) {
        char buf[512];
        std::vsnprintf(buf, sizeof buf, fm, ap);
        std::string line = buf;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        static_cast<HttpServer*>(cls)->log_("http: " + EscapeForLog(line));
    }
};

HttpServer::HttpServer(HttpLimits limits, Handler handler, LogFn log, Observer observer)
    : limits_(std::move(limits)),
      handler_(std::move(handler)),
      log_(std::move(log)),
      observer_(std::move(observer)) {
    if (!limits_.monotonic) limits_.monotonic = SteadySeconds;
    if (!log_) log_ = [](std::string_view) {};
}

HttpServer::~HttpServer() {
    Stop();
}

void HttpServer::Count(const std::string& group, const std::string& network, int delta) {
    total_ += delta;
    for (auto* table : {&per_group_, &per_network_}) {
        const std::string& key = table == &per_group_ ? group : network;
        auto it = table->try_emplace(key, 0).first;
        if ((it->second += delta) <= 0) table->erase(it);
    }
}

// Refusals, in order: the server is full; the address group or its network holds its share; the
// server is three quarters full and the group already holds a few (the last quarter stays open
// to groups holding fewer, whoever holds the rest).
bool HttpServer::Trusted(const sockaddr* addr) const {
    if (!addr || proxy_.family == 0) return false;
    unsigned char bytes[16];
    int family = addr->sa_family;
    if (family == AF_INET) {
        std::memcpy(bytes, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, 4);
    } else if (family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr;
        if (IsMappedV4(a)) {
            family = AF_INET;
            std::memcpy(bytes, a.s6_addr + 12, 4);
        } else {
            std::memcpy(bytes, a.s6_addr, 16);
        }
    } else {
        return false;
    }
    if (family != proxy_.family) return false;
    for (int bit = 0; bit < proxy_.bits; ++bit) {
        const int mask = 0x80 >> (bit % 8);
        if ((bytes[bit / 8] & mask) != (proxy_.bytes[bit / 8] & mask)) return false;
    }
    return true;
}

bool HttpServer::Admit(const sockaddr* addr, socklen_t len) {
    const bool proxied = Trusted(addr);
    const std::string group = AddressGroup(addr, len);
    const std::string network = AddressNetwork(addr, len);
    const char* refusal = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto held = [](const std::unordered_map<std::string, int>& table, const std::string& key) {
            const auto it = table.find(key);
            return it == table.end() ? 0 : it->second;
        };
        const int by_group = held(per_group_, group);
        const int total = limits_.max_connections;
        int cause = -1;
        if (total > 0 && total_ >= total)
            cause = kAtLimit;
        else if (proxied)
            cause = -1;  // the proxy's connections are its clients'
        else if (limits_.max_connections_per_group > 0 && by_group >= limits_.max_connections_per_group)
            cause = kPerGroup;
        else if (limits_.max_connections_per_network > 0 &&
                 held(per_network_, network) >= limits_.max_connections_per_network)
            cause = kPerNetwork;
        else if (total > 0 && total_ >= total - total / 4 && by_group >= limits_.reserve_below)
            cause = kReserve;
        if (cause >= 0) {
            static constexpr const char* kLines[kRefusalCauses] = {
                " refused: server at its connection limit",
                " refused: too many open connections",
                " refused: too many open connections from its network",
                " refused: server near its connection limit, the rest kept for new clients",
            };
            refusal = kLines[cause];
            refused_[cause].fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (refusal) log_(EscapeForLog(AddressText(addr, len), 64) + refusal);
    return refusal == nullptr;
}

bool HttpServer::Start() {
    if (!limits_.trust_proxy.empty()) {
        const std::string& text = limits_.trust_proxy;
        const std::size_t slash = text.find('/');
        const std::string host = text.substr(0, slash);
        proxy_ = {};
        if (inet_pton(AF_INET, host.c_str(), proxy_.bytes) == 1)
            proxy_.family = AF_INET;
        else if (inet_pton(AF_INET6, host.c_str(), proxy_.bytes) == 1)
            proxy_.family = AF_INET6;
        const int most = proxy_.family == AF_INET ? 32 : 128;
        proxy_.bits = most;
        if (slash != std::string::npos) {
            const std::string bits = text.substr(slash + 1);
            proxy_.bits =
                bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string::npos
                    ? -1
                    : std::atoi(bits.c_str());
        }
        if (proxy_.family == 0 || proxy_.bits < 0 || proxy_.bits > most) {
            log_("cannot trust the proxy " + EscapeForLog(text, 64) + ": not ADDR or ADDR/BITS");
            proxy_ = {};
            return false;
        }
    }
    sockaddr_storage ss{};
    socklen_t ss_len = 0;
    bool v6 = false;
    {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&ss);
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&ss);
        std::string host = limits_.bind;
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        if (inet_pton(AF_INET, host.c_str(), &a4->sin_addr) == 1) {
            a4->sin_family = AF_INET;
            a4->sin_port = htons(static_cast<uint16_t>(limits_.port));
            ss_len = sizeof(sockaddr_in);
        } else if (inet_pton(AF_INET6, host.c_str(), &a6->sin6_addr) == 1) {
            a6->sin6_family = AF_INET6;
            a6->sin6_port = htons(static_cast<uint16_t>(limits_.port));
            ss_len = sizeof(sockaddr_in6);
            v6 = true;
        } else {
            log_("cannot bind " + limits_.bind + ": not a numeric IPv4 or IPv6 address");
            return false;
        }
    }
    // One listening socket for all event threads; each daemon accepts from it as it can.
    listen_fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (listen_fd_ >= 0) {
        ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // "::" takes IPv4 too (as IPv4-mapped addresses, counted and logged as IPv4); any other
        // IPv6 address only itself.
        const int v6only = limits_.bind.find("::") == 0 || limits_.bind == "[::]" ? 0 : 1;
        if (v6) ::setsockopt(listen_fd_, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
    }
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&ss), ss_len) != 0 ||
        ::listen(listen_fd_, SOMAXCONN) != 0) {
        log_("cannot bind " + limits_.bind + ":" + std::to_string(limits_.port));
        if (listen_fd_ >= 0) ::close(listen_fd_);
        listen_fd_ = -1;
        return false;
    }
    sockaddr_storage bound{};
    socklen_t bound_len = sizeof bound;
    if (::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&bound), &bound_len) == 0)
        port_ = ntohs(v6 ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                         : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);

    unsigned flags = MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG | MHD_USE_TURBO;
    if (v6) flags |= MHD_USE_IPv6;
    const bool tls = !limits_.tls_cert_file.empty() && !limits_.tls_key_file.empty();
    if (tls) {
        std::string why;
        auto loaded = Tls::Load(limits_.tls_cert_file, limits_.tls_key_file, &why);
        if (!loaded) {
            log_("cannot serve TLS: " + why);
            ::close(listen_fd_);
            listen_fd_ = -1;
            return false;
        }
        {
            std::lock_guard lock(tls_mutex_);
            tls_ = std::move(loaded);
        }
        flags |= MHD_USE_TLS;
        TlsCallbacks::Add(this);
    }
    // The library's own limit sits above ours, so that every refusal is ours and logged.
    const unsigned mhd_limit =
        static_cast<unsigned>(limits_.max_connections > 0 ? limits_.max_connections + 64 : 65536);
    for (int i = 0; i < std::max(1, limits_.threads); ++i) {
        auto loop = std::make_unique<Loop>();
        loop->server = this;
        loop->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        MHD_OptionItem options[] = {
            {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&Callbacks::Logger), this},
            {MHD_OPTION_LISTEN_SOCKET, listen_fd_, nullptr},
            {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(mhd_limit), nullptr},
            {MHD_OPTION_CONNECTION_TIMEOUT, std::max(1, limits_.idle_seconds), nullptr},
            {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(limits_.max_head_bytes), nullptr},
            {MHD_OPTION_STRICT_FOR_CLIENT, 1, nullptr},
            // Files go out with sendfile only when the library knows SIGPIPE cannot kill the
            // process; the event threads block it (see Run), else every file went out in 4 KiB
            // pread and send pairs.
            {MHD_OPTION_SIGPIPE_HANDLED_BY_APP, 1, nullptr},
            {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Callbacks::Notify), loop.get()},
            {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Callbacks::Completed), this},
            {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&Callbacks::UriLog), this},
            {MHD_OPTION_UNESCAPE_CALLBACK, reinterpret_cast<intptr_t>(&Callbacks::KeepEscapes), this},
            // (an option of one pointer takes it in the second field)
            {tls ? MHD_OPTION_HTTPS_CERT_CALLBACK : MHD_OPTION_END, 0,
             reinterpret_cast<void*>(&TlsCallbacks::Certificate)},
            {MHD_OPTION_END, 0, nullptr},
        };
        if (loop->wake_fd >= 0)
            loop->daemon = MHD_start_daemon(flags, 0, &Callbacks::Accept, this, &Callbacks::Access, this,
                                            MHD_OPTION_ARRAY, options, MHD_OPTION_END);
        const MHD_DaemonInfo* info =
            loop->daemon ? MHD_get_daemon_info(loop->daemon, MHD_DAEMON_INFO_EPOLL_FD) : nullptr;
        if (loop->daemon) loops_.push_back(std::move(loop));
        if (!info) {
            log_("cannot start the HTTP event threads");
            Stop();
            return false;
        }
        loops_.back()->epoll_fd = info->epoll_fd;
    }
    for (auto& loop : loops_) loop->thread = std::thread([this, l = loop.get()] { Run(*l); });
    stopping_ = false;
    sweeper_ = std::thread([this] { Sweep(); });
    return true;
}

// Each event thread takes the listening socket out of its daemon itself, between two runs of the
// daemon; the socket stays open (connections still arriving wait in its queue) until Stop.
void HttpServer::StopAccepting() {
    for (auto& loop : loops_) {
        loop->quiesce = true;
        loop->Wake();
    }
    std::unique_lock lock(loop_mutex_);
    loop_changed_.wait_for(lock, std::chrono::seconds(5), [this] {
        for (auto& loop : loops_)
            if (!loop->quiesced) return false;
        return true;
    });
}

void HttpServer::Run(Loop& loop) {
    // A write to a socket the client has closed raises SIGPIPE in the writing thread: blocked here,
    // the write fails with EPIPE instead. (sendfile has no flag to ask for that.)
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    pollfd fds[2] = {{loop.epoll_fd, POLLIN, 0}, {loop.wake_fd, POLLIN, 0}};
    while (!loop.stop) {
        if (loop.quiesce) {
            std::lock_guard lock(loop_mutex_);
            if (!loop.quiesced) {
                MHD_quiesce_daemon(loop.daemon);
                loop.quiesced = true;
                loop_changed_.notify_all();
            }
        }
        // Until the earliest inactivity deadline, or at once when the daemon has work left over;
        // with no deadline at all until a socket or the wake-up stirs.
        MHD_UNSIGNED_LONG_LONG left = 0;
        int wait_ms = -1;
        if (MHD_get_timeout(loop.daemon, &left) == MHD_YES)
            wait_ms = static_cast<int>(std::min<MHD_UNSIGNED_LONG_LONG>(left, 60'000));
        if (::poll(fds, 2, wait_ms) > 0 && (fds[1].revents & POLLIN)) {
            uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(loop.wake_fd, &count, sizeof count);
        }
        if (loop.stop) break;
        MHD_run(loop.daemon);  // everything ready now, never waiting
    }
}

void HttpServer::Stop() {
    {
        std::lock_guard lock(sweep_mutex_);
        stopping_ = true;
    }
    sweep_wake_.notify_all();
    if (sweeper_.joinable()) sweeper_.join();
    for (auto& loop : loops_) {
        loop->stop = true;
        loop->Wake();
    }
    for (auto& loop : loops_)
        if (loop->thread.joinable()) loop->thread.join();
    for (auto& loop : loops_) {
        // Quiesced first, so that no daemon closes the shared listening socket itself.
        if (!loop->quiesced) MHD_quiesce_daemon(loop->daemon);
        MHD_stop_daemon(loop->daemon);
    }
    loops_.clear();
    TlsCallbacks::Remove(this);
    {
        std::lock_guard lock(mutex_);
        for (const Draining& d : draining_) {
            ::close(d.fd);
            Count(d.group, d.network, -1);
        }
        draining_.clear();
    }
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
    }
}

bool HttpServer::ReloadTls(std::string* why) {
    std::string reason;
    if (limits_.tls_cert_file.empty() || limits_.tls_key_file.empty()) {
        if (why) *why = "not serving TLS";
        return false;
    }
    auto loaded = Tls::Load(limits_.tls_cert_file, limits_.tls_key_file, &reason);
    if (!loaded) {
        if (why) *why = reason;
        return false;
    }
    std::lock_guard lock(tls_mutex_);
    if (tls_) tls_before_.push_back(std::move(tls_));
    tls_ = std::move(loaded);
    return true;
}

HttpServer::ConnectionCounts HttpServer::connection_counts() {
    ConnectionCounts n;
    std::lock_guard lock(mutex_);
    for (const Connection* c : connections_) {
        const int phase = c->phase.load();
        (phase == Connection::kHead || phase == Connection::kBody ? n.reading
         : phase == Connection::kSuspended                        ? n.suspended
                                                                  : n.answering)++;
    }
    n.draining = draining_.size();
    return n;
}

std::size_t HttpServer::open_connections() {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(total_);
}

// Cuts connections whose request head or answer takes too long. The inactivity timeout alone
// would let a client that sends one byte now and then keep its connection for ever. The table
// lock is held while cutting, and the library reports a connection closed (taking that lock)
// before it closes its socket, so the socket shut down here is always still this connection's.
void HttpServer::Sweep() {
    std::unique_lock wait_lock(sweep_mutex_);
    while (!stopping_) {
        sweep_wake_.wait_for(wait_lock, std::chrono::milliseconds(200));
        if (stopping_) break;
        const double now = limits_.monotonic();
        std::vector<std::string> cut;
        {
            std::lock_guard lock(mutex_);
            for (Connection* c : connections_) {
                const int phase = c->phase;
                const double limit = phase == Connection::kHead     ? limits_.head_seconds
                                     : phase == Connection::kBody   ? c->body_seconds.load()
                                     : phase == Connection::kAnswer ? limits_.answer_seconds
                                                                    : -1;
                if (limit < 0 || c->cut || now - c->since < limit || c->fd < 0) continue;
                c->cut = true;
                ::shutdown(c->fd, SHUT_RDWR);
                cut.push_back(c->address +
                              (phase == Connection::kHead   ? " cut: request head not complete in time"
                               : phase == Connection::kBody ? " cut: request body not complete in time"
                                                            : " cut: answer not taken in time"));
            }
        }
        for (const std::string& line : cut) log_(line);
        SweepDraining(now);
    }
}

// A draining socket goes once its send queue is empty (taken, or the client is gone); past its
// deadline it is reset, which frees its queue at once.
void HttpServer::SweepDraining(double now) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < draining_.size();) {
        Draining& d = draining_[i];
        int unsent = 0;
        const bool taken = ::ioctl(d.fd, SIOCOUTQ, &unsent) != 0 || unsent <= 0;
        if (!taken && now < d.deadline) {
            ++i;
            continue;
        }
        if (!taken) {
            const linger reset{1, 0};
            ::setsockopt(d.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        ::close(d.fd);
        Count(d.group, d.network, -1);
        draining_[i] = std::move(draining_.back());
        draining_.pop_back();
    }
}

}  // namespace server
