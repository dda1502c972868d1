// Hostile connections: endless request heads, heads that trickle in, and one address opening
// connection after connection. Each is cut off while other clients keep being served.
#include <atomic>
#include <string>
#include <thread>

#include "fixture.hpp"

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

TEST_F(ServerTest, AHeadStillArrivingAtItsDeadlineIsRefused) {
    std::atomic<int> waits{0};
    ServerOptions options;
    options.on_head_wait = [&] { ++waits; };
    StartServer(options);
    dir.Write("version.txt", "1.3");
    RawConnection slow(port, 10000);
    ASSERT_TRUE(slow.Send("GET /qita/yinhekenhuang/BanBenJiaoYan HTTP/1.1\r\nHo"));
    while (waits == 0) std::this_thread::yield();  // the server has read the start and waits for more
    monotonic = monotonic + 11.0;                  // past the time a whole head may take
    slow.Send("st: x\r\n\r\n");
    const std::string answer = slow.Response();
    EXPECT_EQ(answer.find("1.3"), std::string::npos) << answer;

    RawConnection prompt(port);
    ASSERT_TRUE(prompt.Send(kVersion));
    EXPECT_EQ(StatusOf(prompt.Response()), 200) << "a fresh request gets a fresh deadline";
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
    EXPECT_EQ(StatusOf(third.Response()), 429);

    ASSERT_TRUE(first.Send(kVersion));
    EXPECT_EQ(StatusOf(first.Response()), 200) << "admitted connections carry on";
    srv.reset();
    std::lock_guard lock(log_mutex);
    bool logged = false;
    for (const std::string& line : log) logged |= line == "127.0.0.1 refused: too many open connections";
    EXPECT_TRUE(logged);
}

TEST_F(ServerTest, ConnectionsBeyondTheWaitingRoomAreTurnedAwayAtOnce) {
    ServerOptions options;
    options.threads = 2;
    options.max_queued_connections = 1;
    options.idle_seconds = 600;  // held connections keep their workers until the test lets go
    options.read_timeout_seconds = 600;
    StartServer(options);
    dir.Write("version.txt", "1.3");
    // One after the other, so that each is already with a worker when the next one comes.
    auto busy = std::make_unique<RawConnection>(port);
    ASSERT_TRUE(busy->Send(kVersion));
    ASSERT_EQ(StatusOf(busy->Response()), 200);
    RawConnection other_busy(port);
    ASSERT_TRUE(other_busy.Send(kVersion));
    ASSERT_EQ(StatusOf(other_busy.Response()), 200);
    RawConnection waiting(port);  // accepted first: queued for a worker
    RawConnection turned_away(port);
    EXPECT_EQ(StatusOf(turned_away.Response()), 503);

    busy.reset();  // frees a worker, which takes the waiting connection
    ASSERT_TRUE(waiting.Send(kVersion));
    EXPECT_EQ(StatusOf(waiting.Response()), 200);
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
