// What an operator watches and what limits guessing: the metrics page and the health check on
// their own listener, and the budget of failed guesses per network.
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "fixture.hpp"
#include "server/code_store.hpp"
#include "server/guess_budget.hpp"

namespace server::test {
namespace {

// Drives the running server over HTTP through the fixture, then reads the effects back as counter
// lines or a health status from a second port. The server tests call Start before touching srv,
// since the code store and both ports exist only from then on. Time passes for the guess budget
// only when a test moves the fixture's monotonic clock or the local clock handed to GuessBudget,
// so ageing is exact and needs no sleeping.
constexpr const char* kReward = R"([{"资源":"能源","数量":7}])";
const std::string kPrefix = "/duihuanma/yinhekenhuang/";

class OperationsTest : public ServerTest {
  protected:
    void Start(ServerOptions options = {}) {
        options.metrics_bind = "127.0.0.1";
        // Port 0 lets the system pick a free port, so Scrape has to ask the server for the real
        // one after the start.
        options.metrics_port = 0;
        StartServer(std::move(options));
    }
    httplib::Result Scrape(const std::string& path) {
        httplib::Client c("127.0.0.1", srv->metrics_port());
        c.set_read_timeout(5, 0);
        return c.Get(path);
    }
    // Matches a whole line by including both line breaks, so a line ending in "} 1" is not
    // satisfied by "} 10". A line at the very top of the page, with no break before it, would not
    // be found.
    static bool Has(const std::string& page, const std::string& line) {
        return page.find("\n" + line + "\n") != std::string::npos;
    }
};

TEST_F(OperationsTest, TheMetricsPageCountsRequestsAndRedeemsByKind) {
    Start();
    dir.Write("version.txt", "1.3");
    // ONCE allows a single use. The same installation asking again is answered 200 as a replay
    // without spending another use, while a second installation gets 404. The five redeems below
    // thus end in five different outcomes, two with status 200 and three with 404.
    srv->codes().Add("ONCE", kReward, 1, std::nullopt, now);
    srv->codes().Add("OFF", kReward, std::nullopt, std::nullopt, now);
    srv->codes().Disable("OFF");
    auto redeem = [&](const std::string& code, const std::string& installation) {
        return Client()->Get(kPrefix + code, {{kInstallationHeader, installation}})->status;
    };
    EXPECT_EQ(Get("/qita/yinhekenhuang/BanBenJiaoYan")->status, 200);
    EXPECT_EQ(redeem("ONCE", "first"), 200);
    EXPECT_EQ(redeem("ONCE", "first"), 200);
    EXPECT_EQ(redeem("ONCE", "second"), 404);
    EXPECT_EQ(redeem("OFF", "first"), 404);
    EXPECT_EQ(redeem("NOSUCH", "first"), 404);
    const auto r = Scrape("/metrics");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    const std::string& page = r->body;
    // The counts are exact, so any request added above changes them. The store count of 5 matches
    // the five redeems; the version request adds nothing to it.
    for (const char* line : {
             R"(galaxy_idle_requests_total{endpoint="version",status="200"} 1)",
             R"(galaxy_idle_requests_total{endpoint="redeem",status="200"} 2)",
             R"(galaxy_idle_requests_total{endpoint="redeem",status="404"} 3)",
             R"(galaxy_idle_redeems_total{outcome="taken"} 1)",
             R"(galaxy_idle_redeems_total{outcome="replayed"} 1)",
             R"(galaxy_idle_redeems_total{outcome="used_up"} 1)",
             R"(galaxy_idle_redeems_total{outcome="disabled"} 1)",
             R"(galaxy_idle_redeems_total{outcome="unknown"} 1)",
             R"(galaxy_idle_redeems_total{outcome="busy"} 0)",
             R"(galaxy_idle_store_seconds_count 5)",
             R"(galaxy_idle_refusals_total{cause="guess_budget"} 0)",
             "# TYPE galaxy_idle_open_connections gauge",
             "# TYPE galaxy_idle_log_lines_dropped_total counter",
         })
        EXPECT_TRUE(Has(page, line)) << line << "\n" << page;
    EXPECT_EQ(Get("/metrics")->status, 404) << "never on the public port";
    EXPECT_EQ(Get("/healthz")->status, 404) << "never on the public port";
}

// Each connection cap counts its refusals under a cause of its own.
TEST_F(OperationsTest, TheMetricsPageCountsConnectionRefusalsByCap) {
    ServerOptions options;
    // The caps must differ from the ServerOptions defaults, because StartServer takes a default
    // value as unset and switches that cap off.
    options.max_connections = 12;
    options.max_connections_per_address = 5;
    options.max_connections_per_network = 6;
    Start(options);
    dir.Write("version.txt", "1.3");
    // Keeps every connection open until the test ends; closing one would free its place and shift
    // all the later counts.
    std::vector<std::unique_ptr<RawConnection>> held;
    // Opens n connections from one loopback address and waits for each answer before opening the
    // next, so the caps see them in a fixed order. One refusal makes the result false, but the
    // rest are still tried.
    auto admitted = [&](const char* from, int n = 1) {
        bool all = true;
        for (int i = 0; i < n; ++i) {
            held.push_back(std::make_unique<RawConnection>(port, 1000, from));
            held.back()->Send("GET /qita/yinhekenhuang/BanBenJiaoYan HTTP/1.1\r\nHost: x\r\n\r\n");
            all = StatusOf(held.back()->Response()) == 200 && all;
        }
        return all;
    };
    EXPECT_TRUE(admitted("127.0.1.2", 5));
    EXPECT_FALSE(admitted("127.0.1.2")) << "the address holds its 5";
    EXPECT_TRUE(admitted("127.0.1.3"));
    EXPECT_FALSE(admitted("127.0.1.4")) << "the /24 holds its 6";
    // Six are held by now, so these four bring the total to 7, 8, 9 and 10. Three quarters of 12
    // is 9, so only the fourth falls in the reserve. The next attempt is below both the address
    // cap of 5 and the network cap of 6, which leaves the reserve as its cause.
    EXPECT_TRUE(admitted("127.0.2.2", 4)) << "the fourth beyond three quarters of 12: it held 3";
    EXPECT_FALSE(admitted("127.0.2.2")) << "beyond three quarters, an address holding 4";
    // Fills places 11 and 12 from a fresh address, so that the refusal after it can only come from
    // the total cap.
    EXPECT_TRUE(admitted("127.0.3.2", 2));
    EXPECT_FALSE(admitted("127.0.4.2")) << "all 12 held";
    const auto page = Scrape("/metrics")->body;
    for (const char* line : {
             R"(galaxy_idle_refusals_total{cause="address_connections"} 1)",
             R"(galaxy_idle_refusals_total{cause="network_connections"} 1)",
             R"(galaxy_idle_refusals_total{cause="reserve"} 1)",
             R"(galaxy_idle_refusals_total{cause="connection_limit"} 1)",
         })
        EXPECT_TRUE(Has(page, line)) << line << "\n" << page;
}

TEST_F(OperationsTest, TheHealthCheckSaysWhyTheStoreDoesNotAnswer) {
    Start();
    auto ok = Scrape("/healthz");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "ok\n");
    const auto db = dir.path() / kCodeDatabase;
    // Moving the database aside rather than deleting it allows the same file to be put back, which
    // shows that the check recovers without a restart.
    std::filesystem::rename(db, dir.path() / "aside.sqlite3");
    auto gone = Scrape("/healthz");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 503);
    EXPECT_NE(gone->body.find("is gone"), std::string::npos) << gone->body;
    std::filesystem::rename(dir.path() / "aside.sqlite3", db);
    EXPECT_EQ(Scrape("/healthz")->status, 200);
}

TEST(GuessBudget, EachGuessingNetworkGetsAnEqualShareAndAQuietNetworkIsNeverRefused) {
    double t = 100;
    // The clock is read through a reference to t, so adding to t ages the guesses already
    // recorded.
    GuessBudget budget(6, [&] { return t; });
    // One network guessing alone may use the whole budget.
    int allowed = 0;
    // Allow only asks and Failed records, so both are needed for each guess. The bound of 100 ends
    // the loop if the budget never refuses.
    while (budget.Allow("10.0.0.0/24") && allowed < 100) {
        budget.Failed("10.0.0.0/24");
        ++allowed;
    }
    EXPECT_EQ(allowed, 6);
    EXPECT_FALSE(budget.Allow("10.0.0.0/24")) << "its share is spent";
    EXPECT_TRUE(budget.Allow("10.0.1.0/24")) << "another network that made no failed guess";
    // A second network guessing halves the share: the first is over it, the second gets three.
    int second = 0;
    while (budget.Allow("10.0.2.0/24") && second < 100) {
        budget.Failed("10.0.2.0/24");
        ++second;
    }
    EXPECT_EQ(second, 3);
    // Guesses weigh less as they age: a few minutes later both may guess again.
    t += 180;
    EXPECT_TRUE(budget.Allow("10.0.0.0/24"));
    EXPECT_TRUE(budget.Allow("10.0.2.0/24"));
    // Many networks guessing at once: the first ones share the budget, and once the share is below
    // one guess each later network gets its first guess only.
    t += 3600;
    int total = 0;
    for (int n = 0; n < 50; ++n)
        for (int i = 0; i < 10; ++i) {
            const std::string a = "192.168." + std::to_string(n) + ".0/24";
            if (!budget.Allow(a)) break;
            budget.Failed(a);
            ++total;
        }
    // Dividing 6 by the number of guessing networks gives shares of 6, 3, 2, 1.5 and 1.2. A
    // network may guess while its count is below its share, so 1.5 and 1.2 still admit two
    // guesses. From the sixth network on the share is 1 or less, giving one guess to each of the
    // remaining 45.
    EXPECT_EQ(total, 6 + 3 + 2 + 2 + 2 + 45);
}

TEST_F(OperationsTest, ANetworkPastItsShareOfFailedGuessesIsAnswered429) {
    ServerOptions options;
    options.guess_budget_per_minute = 3;
    Start(options);
    // REAL has no limit on uses, so its refusals here come from the budget and not from the code
    // being used up.
    srv->codes().Add("REAL", kReward, std::nullopt, std::nullopt, now);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Get(kPrefix + "GUESS" + std::to_string(i))->status, 404);
    auto busy = Get(kPrefix + "GUESS9");
    EXPECT_EQ(busy->status, 429);
    EXPECT_EQ(Get(kPrefix + "REAL")->status, 429) << "the whole network waits, whatever it sends";
    EXPECT_TRUE(busy->has_header("Retry-After"));
    const auto page = Scrape("/metrics")->body;
    EXPECT_TRUE(Has(page, R"(galaxy_idle_refusals_total{cause="guess_budget"} 2)")) << page;
    // The share is the network's: its other addresses wait too, another network does not.
    auto from = [&](const char* address) {
        RawConnection c(port, 2000, address);
        c.Send("GET " + kPrefix + "REAL HTTP/1.1\r\nHost: x\r\n\r\n");
        return StatusOf(c.Response());
    };
    EXPECT_EQ(from("127.0.0.9"), 429) << "another address of the same /24";
    EXPECT_EQ(from("127.0.1.9"), 200) << "an address of another /24";
    monotonic = monotonic + 300;  // five minutes later
    EXPECT_EQ(Get(kPrefix + "REAL")->status, 200);
}

}  // namespace
}  // namespace server::test
