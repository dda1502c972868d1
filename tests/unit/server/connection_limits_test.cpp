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
