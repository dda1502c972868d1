// HTTP GET and POST against a loopback server started by the test: bodies, error statuses, unreachable
// hosts and bad URLs all come back through the main-thread queue; URL parsing and encoding.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/platform/http.hpp"
#include "engine/platform/main_queue.hpp"

namespace {

// A loopback port that nothing listens on: bound once to learn a free number, then closed.
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    // The port stays 0 from the empty initialiser, which asks the system to pick a free one at
    // bind; getsockname then reads back which it was.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // The port is stored in network byte order. Without the conversion, 8080 (bytes 1F 90) would
    // read as 36895 on a little-endian machine.
    return ntohs(addr.sin_port);
}

// Each test gets its own server, listening on a thread of its own, while the test's thread plays
// the game's main thread and drains the queue. The hold members let a test keep one answer back
// until it says so.
class HttpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_.Get("/qita/yinhekenhuang/gonG", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("今天维护", "text/plain; charset=utf-8");
        });
        server_.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "text/plain");
        });
        server_.Get("/teapot", [](const httplib::Request&, httplib::Response& res) {
            res.status = 418;
            res.set_content("short and stout", "text/plain");
        });
        // The pattern also matches slashes, and the server decodes the path before matching, so an
        // encoded code comes back here in its plain form.
        server_.Get(R"(/duihuanma/yinhekenhuang/(.*))",
                    [](const httplib::Request& req, httplib::Response& res) {
                        res.set_content("code=" + req.matches[1].str(), "text/plain");
                    });
        // The handler first reports that it has been reached, then blocks until Release. Waiting
        // on the condition variable gives up the mutex, so the test can take it meanwhile.
        server_.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(holdMutex_);
            holding_ = true;
            holdCv_.notify_all();
            holdCv_.wait(lock, [this] { return released_; });
            res.set_content("late", "text/plain");
        });
        // Exactly the usual limit of 262144 bytes, which must still be accepted; the next route
        // sends one byte more and must be refused.
        server_.Get("/at_cap", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(256 * 1024, 'x'), "text/plain");
        });
        server_.Get("/over_cap", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(256 * 1024 + 1, 'x'), "text/plain");
        });
        // Without a length announced: 64 MiB in chunks, of which the client must stop reading early.
        server_.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            // The offset is the number of bytes sent so far, and done() ends the answer at 64 MiB.
            // Four chunks of 65536 bytes just reach the client's usual limit, so it can refuse
            // during the fifth, long before the end.
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= (64u << 20)) {
                    sink.done();
                    return true;
                }
                std::string chunk(64 * 1024, 'y');
                return sink.write(chunk.data(), chunk.size());
            });
        });
        // A byte now and then, for ever: never idle long enough for the read timeout.
        server_.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return sink.write("y", 1);
            });
        });
        // Echoes what a POST brought: its Content-Type, a header and the body.
        server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // 201 instead of 200, so that the POST test also shows another success status counting
            // as ok.
            res.status = 201;
            res.set_content(req.get_header_value("Content-Type") + "|" +
                                req.get_header_value("X-Galaxy-Installation") + "|" + req.body,
                            "text/plain");
        });
        // The body gives the length of the wanted answer in decimal, which lets a test land
        // exactly on a limit or one byte past it.
        server_.Post("/big", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.body), 'z'), "text/plain");
        });
        server_.Post("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/qita/yinhekenhuang/gonG");
        });
        // Binding comes before the thread starts, so the port is known here; the wait for
        // is_running below keeps a test from stopping a server that hasn't begun to listen.
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
        base_ = "http://127.0.0.1:" + std::to_string(port_);
    }
    // The order matters. A handler still blocked in /hold has to be let go first, or the server
    // couldn't finish and join would wait for ever. The client is shut down next, while the server
    // still exists, and the thread is joined last.
    void TearDown() override {
        Release();
        engine::ShutdownHttp();
        server_.stop();
        thread_.join();
    }
    // The flag is set under the mutex so that a handler about to wait can't miss the wake-up.
    // Calling it twice is harmless, which matters because a test may release before TearDown does.
    void Release() {
        std::lock_guard lock(holdMutex_);
        released_ = true;
        holdCv_.notify_all();
    }

    // Drains the queue like the frame loop does until the answer arrives (bounded, never timed).
    engine::HttpResult Get(const std::string& url) {
        std::optional<engine::HttpResult> got;
        engine::HttpGetAsync(url, [&](engine::HttpResult r) { got = std::move(r); });
        // Nothing may arrive before the queue is drained, not even for an address that is refused
        // at once: callbacks run only inside DrainMainQueue, on the thread that calls it.
        EXPECT_FALSE(got) << "delivered before any drain";
        // Up to 60000 rounds of at least a millisecond give a slow machine a minute or more, while
        // the loop ends as soon as the answer is there.
        for (int i = 0; i < 60000 && !got; ++i) {
            engine::DrainMainQueue();
            if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(got) << url;
        return got.value_or(engine::HttpResult{});
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::string base_;
    // Guards holding_ and released_, which the server's handler threads and the test's thread both
    // use.
    std::mutex holdMutex_;
    std::condition_variable holdCv_;
    bool holding_ = false, released_ = false;
};

TEST_F(HttpTest, AnswersAndErrorsArriveOnTheMainThread) {
    struct Case {
        std::string path;
        bool ok;
        int status;
        std::string body;
        std::string error;
    };
    // A status that isn't a success keeps its code and body and adds an error. An answer over the
    // limit is dropped whole: status 0 and no body, although the server had answered 200.
    const Case cases[] = {
        {"/qita/yinhekenhuang/gonG", true, 200, "今天维护", ""},
        {"/empty", true, 200, "", ""},
        {"/teapot", false, 418, "short and stout", "HTTP 418"},
        {"/nowhere", false, 404, "", "HTTP 404"},
        {"/duihuanma/yinhekenhuang/" + engine::UrlEncodeSegment("礼包 1/2"), true, 200, "code=礼包 1/2", ""},
        {"/at_cap", true, 200, std::string(256 * 1024, 'x'), ""},
        {"/over_cap", false, 0, "", "answer larger than 262144 bytes refused"},
        {"/endless", false, 0, "", "answer larger than 262144 bytes refused"},
    };
    for (const Case& c : cases) {
        engine::HttpResult r = Get(base_ + c.path);
        EXPECT_EQ(r.ok, c.ok) << c.path;
        EXPECT_EQ(r.status, c.status) << c.path;
        // No route answers this path, so whatever body the server puts into its own 404 is left
        // out of the comparison.
        if (c.status != 404) {
            EXPECT_EQ(r.body, c.body) << c.path;
        }
        EXPECT_EQ(r.error, c.error) << c.path;
    }
}

// A POST carries its body, type and headers; it may take a larger answer when it asks for one,
// and is not sent on by a redirect.
TEST_F(HttpTest, PostCarriesItsBodyAndTakesTheAnswerLimitItAsksFor) {
    // Does for POST what Get does above. A limit of 0 asks for the usual one, as the "/big" case
    // with 262145 bytes shows.
    auto post = [&](const std::string& path, std::string body, std::size_t limit) {
        std::optional<engine::HttpResult> got;
        engine::HttpPostAsync(
            base_ + path, std::move(body), "text/plain; charset=utf-8",
            [&](engine::HttpResult r) { got = std::move(r); }, {{"X-Galaxy-Installation", "abc"}}, limit);
        for (int i = 0; i < 60000 && !got; ++i) {
            engine::DrainMainQueue();
            if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(got) << path;
        return got.value_or(engine::HttpResult{});
    };
    // A little over 300000 bytes: more than the usual 262144, so the echo comes back only because
    // the call asks for 1048576.
    const std::string text = std::string("{\"格式\": \"银河放置存档\"}\n") + std::string(300000, 'q');
    engine::HttpResult r = post("/echo", text, 1 << 20);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, "text/plain; charset=utf-8|abc|" + text);

    EXPECT_TRUE(post("/big", "300000", 300000).ok);
    r = post("/big", "300001", 300000);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "answer larger than 300000 bytes refused");
    r = post("/big", "262145", 0);  // the usual limit
    EXPECT_EQ(r.error, "answer larger than 262144 bytes refused");

    // The redirect points to a route that would answer a GET with 200. Getting the 302 itself back
    // proves that it wasn't followed.
    r = post("/moved", "x", 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 302);
}

TEST_F(HttpTest, UnreachableServerAndBadUrlsFailWithAReason) {
    int deadPort = FreePort();
    // The first address is valid but refuses the connection, and the other two are no HTTP
    // addresses at all. All of them end with status 0, meaning that no HTTP answer came, and with
    // a reason.
    for (const std::string& url : {"http://127.0.0.1:" + std::to_string(deadPort) + "/x",
                                   std::string("ftp://x/y"), std::string("not a url")}) {
        engine::HttpResult r = Get(url);
        EXPECT_FALSE(r.ok) << url;
        EXPECT_EQ(r.status, 0) << url;
        EXPECT_FALSE(r.error.empty()) << url;
    }
}

TEST_F(HttpTest, AnAnswerThatNeverEndsIsCutAtTheTotalTimeout) {
    // The limit is shared by all requests, so it goes back to 30 before the next one. At one byte
    // every 20 ms about 15 bytes arrive in 0.3 s, far below the size limit, so only the total time
    // can end this request.
    engine::SetHttpTotalTimeout(0.3);
    engine::HttpResult r = Get(base_ + "/trickle");
    engine::SetHttpTotalTimeout(30);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.error.find("no complete answer within"), std::string::npos) << r.error;
    EXPECT_TRUE(Get(base_ + "/empty").ok);  // the worker is free again
}

TEST_F(HttpTest, ShutdownCutsARequestInFlightWithoutDeliveringIt) {
    bool delivered = false;
    engine::HttpGetAsync(base_ + "/hold", [&](engine::HttpResult) { delivered = true; });
    {
        // Waits until the server is inside the handler, so the shutdown really meets a request
        // under way and not one still queued.
        std::unique_lock lock(holdMutex_);
        holdCv_.wait(lock, [this] { return holding_; });
    }
    engine::ShutdownHttp();  // returns although the server still holds the answer
    Release();
    // The drain gives a wrongly queued answer the chance to arrive; without it the check below
    // would pass for the wrong reason.
    engine::DrainMainQueue();
    EXPECT_FALSE(delivered);
    // The pool starts again on demand.
    EXPECT_TRUE(Get(base_ + "/empty").ok);
}

TEST(HttpUrlTest, ParsesOnlyHttpAddresses) {
    struct Case {
        const char* url;
        bool valid;
        const char* scheme;
        const char* host;
        int port;
        const char* target;
    };
    // The scheme is put in lower case while the host keeps its letters. A missing port becomes 80
    // or 443, a missing path becomes "/", and the fragment is cut off. Ports must lie in 1 to
    // 65535, and user details before the host are refused.
    const Case cases[] = {
        {"http://127.0.0.1:8080/qita/x", true, "http", "127.0.0.1", 8080, "/qita/x"},
        {"HTTP://Example.org", true, "http", "Example.org", 80, "/"},
        {"https://example.org/a?b=c#frag", true, "https", "example.org", 443, "/a?b=c"},
        {"http://example.org?q=1", true, "http", "example.org", 80, "/?q=1"},
        {"http://[::1]:9000/v", true, "http", "[::1]", 9000, "/v"},
        {"http://host:0/", false, "", "", 0, ""},
        {"http://host:65536/", false, "", "", 0, ""},
        {"http://host:12a/", false, "", "", 0, ""},
        {"http://host:/", false, "", "", 0, ""},
        {"http://user:pw@host/", false, "", "", 0, ""},
        {"http:///path", false, "", "", 0, ""},
        {"file:///etc/passwd", false, "", "", 0, ""},
        {"http://a b/", false, "", "", 0, ""},
        {"example.org/x", false, "", "", 0, ""},
        {"", false, "", "", 0, ""},
    };
    for (const Case& c : cases) {
        auto u = engine::ParseHttpUrl(c.url);
        // Stops the test if the verdict differs, before an empty result could be read. Rows that
        // are rightly invalid end at the next line, so their other columns are never compared.
        ASSERT_EQ(u.has_value(), c.valid) << c.url;
        if (!u) continue;
        EXPECT_EQ(u->scheme, c.scheme) << c.url;
        EXPECT_EQ(u->host, c.host) << c.url;
        EXPECT_EQ(u->port, c.port) << c.url;
        EXPECT_EQ(u->target, c.target) << c.url;
    }
}

TEST(HttpUrlTest, EncodeSegmentEscapesAllButUnreserved) {
    EXPECT_EQ(engine::UrlEncodeSegment("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(engine::UrlEncodeSegment("a b/c?d#e%&"), "a%20b%2Fc%3Fd%23e%25%26");
    // Escaping works on bytes, not characters: each of these two takes three bytes in UTF-8, which
    // makes six escapes.
    EXPECT_EQ(engine::UrlEncodeSegment("礼包"), "%E7%A4%BC%E5%8C%85");
    // The explicit length of 2 keeps the zero byte; measured as a C string, the input would be
    // empty.
    EXPECT_EQ(engine::UrlEncodeSegment(std::string_view("\0\xff", 2)), "%00%FF");
    EXPECT_EQ(engine::UrlEncodeSegment(""), "");
}

}  // namespace
