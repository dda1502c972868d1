// The redeem endpoint over HTTP: decoding, answers, exhaustion, expiry, races and odd input.
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "fixture.hpp"
#include "server/code_store.hpp"
#include "server/path_text.hpp"

namespace server::test {
namespace {

// Drives a running server over HTTP: each test starts it, puts codes straight into its store
// through `srv->codes()`, then checks status, body and, where it matters, the use count. The store
// is reached through `srv`, so StartServer has to come first. Time is moved by hand: `now` decides
// when a code expires, `monotonic` refills request budgets. Client() encodes a path before sending
// it, while the tests of escapes use Get or RawRequest, which must send the target as written.
constexpr const char* kReward = R"([{"资源":"能源","数量":100000}])";
const std::string kPrefix = "/duihuanma/yinhekenhuang/";

// The limit of 1 is spent by the first request, so the same request then gets 404 with an empty
// body, just as an unknown code does.
TEST_F(ServerTest, RedeemAnswersTheRewardListThenAnEmptyBodyOnceUsedUp) {
    StartServer();
    srv->codes().Add("潮汐礼包", kReward, 1, std::nullopt, now);
    auto c = Client();  // encodes the path the way the game does: the code as one segment
    auto r = c->Get(kPrefix + "潮汐礼包");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, R"([{"资源":"能源","数量":100000}])");
    r = c->Get(kPrefix + "潮汐礼包");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(r->body, "");
}

// The three refusals must look alike, so a caller cannot tell a code that once worked from one
// that never existed.
TEST_F(ServerTest, RedeemRefusesExpiredDisabledAndUnknownCodesWithAnEmptyBody) {
    StartServer();
    srv->codes().Add("LATE", kReward, std::nullopt, now + 100, now);
    srv->codes().Add("OFF", kReward, std::nullopt, std::nullopt, now);
    srv->codes().Disable("OFF");
    EXPECT_EQ(Get(kPrefix + "LATE")->status, 200);
    // Lands exactly on the expiry time of LATE, so this also pins the boundary: a code is already
    // refused when `now` equals its expiry.
    now += 100;
    for (const char* code : {"LATE", "OFF", "NONE"}) {
        auto r = Get(kPrefix + code);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404) << code;
        EXPECT_EQ(r->body, "") << code;
    }
}

// Stored codes contain characters that mean something in a URL, so decoding too often, too seldom
// or as form data gives the wrong status. "%2541" decodes once to "%41", which is stored; a second
// pass would make it "A" and answer 404.
TEST_F(ServerTest, RedeemDecodesTheSegmentExactlyOnce) {
    StartServer();
    srv->codes().Add("a/b", kReward, std::nullopt, std::nullopt, now);
    srv->codes().Add("%41", kReward, std::nullopt, std::nullopt, now);
    srv->codes().Add("a+b c", kReward, std::nullopt, std::nullopt, now);
    struct Case {
        std::string segment;
        int status;
    };
    const Case cases[] = {
        {"a%2Fb", 200},                                            // an encoded slash belongs to the code
        {"a/b", 404},                                              // a raw slash is another path
        {"%2541", 200},                                            // "%41" literally
        {"%41", 404},                                              // "A", no such code
        {"a+b%20c", 200},                                          // plus is a plus
        {"a%2Bb+c", 404}, {"a%2Bb%20c", 200}, {"a%2fb?x=1", 200},  // the query is not part of the code
    };
    for (const Case& c : cases) EXPECT_EQ(Get(kPrefix + c.segment)->status, c.status) << c.segment;
}

// 400 is for a segment that cannot be a code at all; a well-formed code that is merely unknown
// gets 404.
TEST_F(ServerTest, MalformedCodesGetBadRequestAndTheServerCarriesOn) {
    StartServer();
    dir.Write("version.txt", "1.3");
    // The rows cover cut or non-hex escapes, control bytes, invalid UTF-8 ("%C0%AF" is an overlong
    // slash) and a code one byte above kMaxCodeBytes.
    const std::string cases[] = {
        "",  // no code at all
        "%",
        "%4",
        "%ZZ",
        "abc%G1",
        "%00",
        "a%0Ab",
        "%7F",  // control bytes
        "%FF%FE",
        "%C0%AF",  // not UTF-8
        std::string(kMaxCodeBytes + 1, 'x'),
        std::string(3000, '%'),
    };
    for (const std::string& seg : cases) {
        // Sent raw because an HTTP client could re-encode a stray percent sign and so repair the
        // request under test.
        const auto answer = RawRequest(port, "GET " + kPrefix + seg + " HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(StatusOf(answer), 400) << seg.substr(0, 40);
    }
    EXPECT_EQ(Get("/qita/yinhekenhuang/BanBenJiaoYan")->body, "1.3");
}

// Random bytes, huge targets and broken request lines: every one gets some answer or a closed
// connection, and afterwards the server still works.
TEST_F(ServerTest, FuzzedRequestsNeverStopTheServer) {
    StartServer();
    srv->codes().Add("ONCE", kReward, 1, std::nullopt, now);
    dir.Write("version.txt", "1.3");
    // A fixed seed gives the same targets on each run, so a failure can be repeated. Changing it
    // or `pieces` can break the last check: the prefix followed by just "ONCE" is a valid redeem
    // and would take the only use.
    std::mt19937 rng(12345);
    const std::string pieces[] = {"%",
                                  "%2",
                                  "%2F",
                                  "%00",
                                  "/",
                                  "..",
                                  "?",
                                  "#",
                                  "\xFF",
                                  "\xE6\xBD",
                                  "\r",
                                  "\n",
                                  " ",
                                  "\t",
                                  "%%",
                                  "+",
                                  "ONCE",
                                  kPrefix,
                                  "/qita/yinhekenhuang/",
                                  "\\"};
    for (int i = 0; i < 300; ++i) {
        // Two targets in three start under the redeem prefix, the others at the root.
        std::string target = i % 3 ? kPrefix : "/";
        const int n = static_cast<int>(rng() % 12);
        for (int k = 0; k < n; ++k) {
            // About one addition in four is a random byte, the others are fragments chosen to form
            // half escapes, cut UTF-8 and stray separators.
            if (rng() % 4 == 0)
                target.push_back(static_cast<char>(rng() % 256));
            else
                target += pieces[rng() % std::size(pieces)];
        }
        // Six of the 300 targets (i = 0, 50, up to 250) are also made very long.
        if (i % 50 == 0) target += std::string(9000, 'A');
        RawRequest(port, "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    // Here the request line, headers or body framing are broken, not just the target.
    const std::string garbage[] = {"",
                                   "\r\n\r\n",
                                   "GET\r\n\r\n",
                                   "GET / HTTP/9.9\r\n\r\n",
                                   "GET  HTTP/1.1\r\n\r\n",
                                   std::string(20000, 'G'),
                                   "GET / HTTP/1.1\r\n" + std::string(20000, 'H') + "\r\n\r\n",
                                   "GET / HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
                                   "GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nZZ\r\n"};
    // Some of these are incomplete and never answered: do not wait long for them.
    for (const std::string& g : garbage) RawRequest(port, g, 100);

    EXPECT_EQ(Get("/qita/yinhekenhuang/BanBenJiaoYan")->body, "1.3");
    EXPECT_EQ(Get(kPrefix + "ONCE")->status, 200) << "no fuzzed request used the code";
}

TEST_F(ServerTest, ManyClientsRacingForOneSingleUseCodeGiveExactlyOneReward) {
    ServerOptions options;
    // One worker for each client, so that the redeems can reach the store together instead of
    // queueing for a thread.
    options.threads = 32;
    StartServer(options);
    srv->codes().Add("FIRST", kReward, 1, std::nullopt, now);
    std::atomic<int> wins{0}, refusals{0}, other{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> clients;
    for (int t = 0; t < 32; ++t) {
        // Each thread builds its client before it waits on `go`, so setup time does not spread the
        // requests out.
        clients.emplace_back([&] {
            auto c = Client();
            while (!go) std::this_thread::yield();
            auto r = c->Get(kPrefix + "FIRST");
            // A win needs the full reward as well; a 200 with any other body counts as `other` and
            // fails the test.
            if (r && r->status == 200 && r->body == R"([{"资源":"能源","数量":100000}])")
                ++wins;
            else if (r && r->status == 404 && r->body.empty())
                ++refusals;
            else
                ++other;
        });
    }
    go = true;
    for (auto& th : clients) th.join();
    EXPECT_EQ(wins.load(), 1);
    EXPECT_EQ(refusals.load(), 31);
    EXPECT_EQ(other.load(), 0);
    // The store's own count must agree with the answers: 31 refusals added nothing to it.
    EXPECT_EQ(srv->codes().Find("FIRST")->uses, 1);
}

TEST_F(ServerTest, EachAddressHasARequestBudget) {
    ServerOptions options;
    options.rate_per_second = 1;
    options.rate_burst = 3;
    StartServer(options);
    dir.Write("version.txt", "1.3");
    auto c = Client();
    // The budget's clock stands still here, so a slow machine cannot earn a fourth request by
    // accident.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c->Get("/qita/yinhekenhuang/BanBenJiaoYan")->status, 200) << i;
    EXPECT_EQ(c->Get("/qita/yinhekenhuang/BanBenJiaoYan")->status, 429);
    monotonic = monotonic + 1.0;  // one second refills one request
    EXPECT_EQ(c->Get("/qita/yinhekenhuang/BanBenJiaoYan")->status, 200);
    EXPECT_EQ(c->Get("/qita/yinhekenhuang/BanBenJiaoYan")->status, 429);
}

// A redeem has to pass this budget besides the general one. The unknown code NOPE spends one of
// the two burst requests and ALL the other, so the third redeem is refused although its code is
// good.
TEST_F(ServerTest, RedeemHasItsOwnTighterBudget) {
    ServerOptions options;
    options.redeem_per_minute = 6;
    options.redeem_burst = 2;
    StartServer(options);
    dir.Write("version.txt", "1.3");
    srv->codes().Add("ALL", kReward, std::nullopt, std::nullopt, now);
    auto c = Client();
    EXPECT_EQ(c->Get(kPrefix + "NOPE")->status, 404);
    EXPECT_EQ(c->Get(kPrefix + "ALL")->status, 200);
    EXPECT_EQ(c->Get(kPrefix + "ALL")->status, 429) << "guessing codes is slowed down";
    EXPECT_EQ(c->Get("/qita/yinhekenhuang/BanBenJiaoYan")->status, 200) << "other endpoints are not";
    // Six a minute is one every ten seconds, so this buys exactly one redeem.
    monotonic = monotonic + 10.0;
    EXPECT_EQ(c->Get(kPrefix + "ALL")->status, 200);
    EXPECT_EQ(srv->codes().Find("ALL")->uses, 2) << "a refused request uses nothing";
}

}  // namespace
}  // namespace server::test
