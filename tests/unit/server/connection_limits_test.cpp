// Hostile connections: endless request heads, heads that trickle in, many slow clients, and one
// address opening connection after connection. Each is cut off while other clients keep being
// served, and each refusal or cut is logged with its address.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fixture.hpp"
#include "server/code_store.hpp"

namespace server::test {
namespace {

const std::string kVersion = "GET /qita/yinhekenhuang/BanBenJiaoYan HTTP/1.1\r\nHost: x\r\n\r\n";

TEST_F(ServerTest, EndlessHeadersAreCutOffAtTheHeadLimit) {
    StartServer();
    dir.Write("version.txt", "1.3");
    RawConnection c(port);
    ASSERT_TRUE(c.Send("GET /qita/yinhekenhuang/BanBenJiaoYan HTTP/1.1\r\nHost: x\r\n"));
    const std::string header = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    std::size_t sent = 0;
    // Loopback buffers hold a few megabytes; a server that kept reading would take all of this.
    while (sent < (64u << 20) && c.Send(header)) sent += header.size();
    EXPECT_LT(sent, 64u << 20) << "the server never stopped reading";
    EXPECT_EQ(Get("/qita/yinhekenhuang/BanBenJiaoYan")->body, "1.3");
}

TEST_F(ServerTest, AHeadStillArrivingAtItsDeadlineIsCut) {
    StartServer();
    dir.Write("version.txt", "1.3");
    RawConnection slow(port, 3000);
    ASSERT_TRUE(slow.Send("GET /qita/yinhekenhuang/BanBenJiaoYan HTTP/1.1\r\nHo"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    monotonic = monotonic + 11.0;  // past the time a whole head may take
    EXPECT_TRUE(slow.Closed()) << "the trickling connection is cut";
    EXPECT_TRUE(Logged("127.0.0.1 cut: request head not complete in time"));

    RawConnection prompt(port);
    ASSERT_TRUE(prompt.Send(kVersion));
    EXPECT_EQ(StatusOf(prompt.Response()), 200) << "a fresh connection gets a fresh deadline";
}

TEST_F(ServerTest, OneAddressMayHoldOnlySoManyConnections) {
    ServerOptions options;
    options.max_connections_per_address = 2;
    StartServer(options);
    dir.Write("version.txt", "1.3");
    // Two kept-alive connections, each answered once so both are surely admitted.
    RawConnection first(port), second(port);
    ASSERT_TRUE(first.Send(kVersion));
    ASSERT_EQ(StatusOf(first.Response()), 200);
    ASSERT_TRUE(second.Send(kVersion));
    ASSERT_EQ(StatusOf(second.Response()), 200);

    RawConnection third(port);
    third.Send(kVersion);
    EXPECT_EQ(third.Response(), "") << "refused: closed without an answer";
    RawConnection elsewhere(port, 2000, "127.0.0.2");
    ASSERT_TRUE(elsewhere.Send(kVersion));
    EXPECT_EQ(StatusOf(elsewhere.Response()), 200) << "another address is not affected";

    ASSERT_TRUE(first.Send(kVersion));
    EXPECT_EQ(StatusOf(first.Response()), 200) << "admitted connections carry on";
    EXPECT_TRUE(Logged("127.0.0.1 refused: too many open connections"));
}

// Many connections from several addresses that send a byte now and then hold no thread: a normal
// client and a redeem are still answered at once.
TEST_F(ServerTest, SlowClientsDoNotDelayOthers) {
    ServerOptions options;
    options.max_connections_per_address = 32;
    StartServer(options);
    dir.Write("version.txt", "1.3");
    srv->codes().Add("SLOW", R"([{"资源":"能源","数量":1}])", std::nullopt, std::nullopt, now);
    std::vector<std::unique_ptr<RawConnection>> slow;
    const char* sources[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"};
    for (const char* from : sources)
        for (int i = 0; i < 32; ++i) {
            slow.push_back(std::make_unique<RawConnection>(port, 100, from));
            slow.back()->Send("GET /qita/yinhekenhuang/BanBenJiaoYan HTTP/1.1\r\n");
        }
    for (int round = 0; round < 3; ++round) {
        for (auto& c : slow) c->Send("X");  // a byte each, never a whole head
        const auto start = std::chrono::steady_clock::now();
        auto version = Get("/qita/yinhekenhuang/BanBenJiaoYan");
        auto redeem = Get("/duihuanma/yinhekenhuang/SLOW");
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(version && redeem);
        EXPECT_EQ(version->body, "1.3");
        EXPECT_EQ(redeem->status, 200);
        EXPECT_LT(took, std::chrono::seconds(1));
    }
    const auto stopping = std::chrono::steady_clock::now();
    srv.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(1))
        << "stopping does not wait for the slow clients";
}

// Admitted: answered on a fresh connection from `from` that stays open (kept in `held`).
bool Admitted(int port, const char* from, std::vector<std::unique_ptr<RawConnection>>& held) {
    held.push_back(std::make_unique<RawConnection>(port, 1000, from));
    held.back()->Send(kVersion);
    return StatusOf(held.back()->Response()) == 200;
}

// Many addresses each holding many connections fill three quarters of the total at most: the rest
// is kept for addresses holding few, so a player still gets in.
TEST_F(ServerTest, TheLastQuarterOfConnectionsIsKeptForAddressesHoldingFew) {
    ServerOptions options;
    options.max_connections = 20;
    options.max_connections_per_address = 8;
    StartServer(options);
    dir.Write("version.txt", "1.3");
    std::vector<std::unique_ptr<RawConnection>> held;
    int admitted = 0;
    for (const char* from : {"127.0.1.2", "127.0.2.2", "127.0.3.2"})
        for (int i = 0; i < 8; ++i) admitted += Admitted(port, from, held);
    EXPECT_EQ(admitted, 8 + 7 + 4) << "beyond 15, only addresses holding fewer than 4";
    EXPECT_TRUE(Admitted(port, "127.0.9.2", held)) << "a player holding none gets in";
    EXPECT_TRUE(Logged("127.0.2.2 refused: server near its connection limit"));
}

TEST_F(ServerTest, ANetworkMayHoldOnlyItsShareOfConnections) {
    ServerOptions options;
    options.max_connections_per_network = 6;
    StartServer(options);
    dir.Write("version.txt", "1.3");
    std::vector<std::unique_ptr<RawConnection>> held;
    int admitted = 0;
    for (const char* from : {"127.0.4.2", "127.0.4.3", "127.0.4.4"})
        for (int i = 0; i < 3; ++i) admitted += Admitted(port, from, held);
    EXPECT_EQ(admitted, 6) << "one /24 holds 6 at most, whichever of its addresses";
    EXPECT_TRUE(Admitted(port, "127.0.5.2", held)) << "another /24 is not affected";
    EXPECT_TRUE(Logged("127.0.4.4 refused: too many open connections from its network"));
}

// A client that stops reading leaves part of its answer in the server's send queue when the
// connection is closed as idle: it still counts against its address until it has taken it, so
// slow readers cannot pile up kernel memory beyond their share.
TEST_F(ServerTest, AConnectionCountsUntilItsAnswerIsTaken) {
    TempDir web;
    web.Write("big.bin", std::string(8 << 20, 'x'));
    ServerOptions options;
    options.web_dir = web.path();
    options.max_connections_per_address = 1;
    options.idle_seconds = 1;
    StartServer(options);
    dir.Write("version.txt", "1.3");
    const int slow = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(slow, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in src{}, to{};
    src.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.6.2", &src.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(::bind(slow, reinterpret_cast<sockaddr*>(&src), sizeof src), 0);
    ASSERT_EQ(::connect(slow, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const std::string get = "GET /big.bin HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::send(slow, get.data(), get.size(), 0), ssize_t(get.size()));
    // The server gives up on the idle connection after a second; its answer is not taken yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    std::vector<std::unique_ptr<RawConnection>> held;
    EXPECT_FALSE(Admitted(port, "127.0.6.2", held)) << "the untaken answer still counts";
    // Once the client has read what was sent, the address is free again.
    timeval tv{2, 0};
    ::setsockopt(slow, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[65536];
    std::size_t got = 0;
    for (ssize_t n; (n = ::recv(slow, buf, sizeof buf, 0)) > 0;) got += static_cast<std::size_t>(n);
    ::close(slow);
    EXPECT_GT(got, 0u);
    EXPECT_LT(got, std::size_t(8 << 20)) << "the idle connection was closed before the whole file";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(Admitted(port, "127.0.6.2", held));
}

// Refusals share the log's per-second budget with requests, and the summary says what was left out.
TEST_F(ServerTest, RefusedConnectionsShareTheLogBudget) {
    ServerOptions options;
    options.max_connections_per_address = 1;
    options.log_requests_per_second = 5;
    StartServer(options);
    dir.Write("version.txt", "1.3");
    std::vector<std::unique_ptr<RawConnection>> held;
    ASSERT_TRUE(Admitted(port, "127.0.7.2", held));
    for (int i = 0; i < 30; ++i) ASSERT_FALSE(Admitted(port, "127.0.7.2", held));
    monotonic = monotonic + 10.0;  // the next interval
    held.front()->Send(kVersion);
    ASSERT_EQ(StatusOf(held.front()->Response()), 200);
    srv.reset();
    std::lock_guard lock(log_mutex);
    int refused = 0;
    std::string summary;
    for (const std::string& line : log) {
        refused += line.find("refused: too many open connections") != std::string::npos;
        if (line.rfind("summary: ", 0) == 0) summary = line;
    }
    EXPECT_EQ(refused, 4) << "one request line and four refusals in the second";
    EXPECT_NE(summary.find("26 log lines not written (requests 0, refused 26,"), std::string::npos)
        << summary;
}

// "::" takes IPv4 clients too, logged by their IPv4 address.
TEST_F(ServerTest, BindingTheIPv6AnyAddressServesIPv4Too) {
    ServerOptions options;
    options.bind = "::";
    StartServer(options);
    dir.Write("version.txt", "1.3");
    RawConnection v4(port);
    ASSERT_TRUE(v4.Send(kVersion));
    EXPECT_EQ(StatusOf(v4.Response()), 200);
    const int v6 = ::socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(static_cast<uint16_t>(port));
    to.sin6_addr = in6addr_loopback;
    ASSERT_EQ(::connect(v6, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_EQ(::send(v6, kVersion.data(), kVersion.size(), 0), ssize_t(kVersion.size()));
    char buf[512];
    const ssize_t n = ::recv(v6, buf, sizeof buf, 0);
    ::close(v6);
    ASSERT_GT(n, 12);
    EXPECT_EQ(std::string(buf, 12), "HTTP/1.1 200");
    EXPECT_TRUE(Logged("127.0.0.1 GET /qita/yinhekenhuang/BanBenJiaoYan 200"));
    EXPECT_TRUE(Logged("::1 GET /qita/yinhekenhuang/BanBenJiaoYan 200"));
}

TEST_F(ServerTest, PipelinedRequestsOnOneConnectionAreAllAnswered) {
    StartServer();
    dir.Write("version.txt", "1.3");
    dir.Write("announcement.txt", "公告");
    RawConnection c(port);
    ASSERT_TRUE(c.Send(kVersion + "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\nHost: x\r\n\r\n"));
    const std::string a = c.Response();
    const std::string b = c.Response();
    EXPECT_EQ(StatusOf(a), 200);
    EXPECT_NE(a.find("\r\n\r\n1.3"), std::string::npos) << a;
    EXPECT_EQ(StatusOf(b), 200);
    EXPECT_NE(b.find("\r\n\r\n公告"), std::string::npos) << b;
}

}  // namespace
}  // namespace server::test
