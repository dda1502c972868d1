// Request bodies: only a route that declares one gets it, whole, within its size and time; every
// other body is refused unread, and no body is ever taken for the next request on its connection.
#include <string>

#include "fixture.hpp"

namespace server::test {
namespace {

const std::string kHidden = "GET /qita/yinhekenhuang/BanBenJiaoYan HTTP/1.1\r\nHost: x\r\n\r\n";

// An echo route taking at most 64 bytes within 2 s (of the test's clock).
Route Echo() {
    Route r;
    r.method = "POST";
    r.path = "/echo";
    r.body.max_bytes = 64;
    r.body.seconds = 2;
    r.handler = [](const HttpRequest& req, HttpServer::Finish finish) {
        finish(HttpResponse::Text(200, "got:" + req.body));
    };
    return r;
}

std::string Post(const std::string& path, const std::string& extra_headers, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\n" + extra_headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Everything the server sends on one connection until it closes it or goes quiet.
std::string AllAnswers(int port, const std::string& bytes) {
    RawConnection c(port, 500);
    c.Send(bytes);
    std::string all;
    for (std::string one; !(one = c.Response()).empty();) all += one;
    return all;
}

TEST_F(ServerTest, ABodyGoesOnlyToARouteThatTakesOneAndNeverIntoTheNextRequest) {
    routes.push_back(Echo());
    Route no_body = Echo();
    no_body.path = "/plain";
    no_body.body = {};
    routes.push_back(no_body);
    StartServer();
    dir.Write("version.txt", "1.3");
    const std::string json = R"({"a":1,"b":"银河"})";
    struct Case {
        const char* what;
        std::string request;  // the hidden request follows it on the same connection
        int status;
        std::string body;  // expected in the first answer's body ("" = not checked)
        bool closes;       // the hidden request is never answered
    };
    const Case cases[] = {
        {"a body within the limit", Post("/echo", "", json), 200, "got:" + json, false},
        {"a body of exactly the limit", Post("/echo", "", std::string(64, 'x')), 200,
         "got:" + std::string(64, 'x'), false},
        {"no body at all", "POST /echo HTTP/1.1\r\nHost: x\r\n\r\n", 200, "got:", false},
        {"a body made of a request", Post("/echo", "", kHidden), 200, "got:" + kHidden, false},
        {"the client waits for 100 Continue", Post("/echo", "Expect: 100-continue\r\n", "abc"), 100, "",
         false},
        {"one byte over the limit", Post("/echo", "", std::string(65, 'x')), 413, "", true},
        {"a huge length", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999\r\n\r\n", 413, "",
         true},
        {"chunked",
         "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 411, "",
         true},
        {"two lengths", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc",
         400, "", true},
        {"a length with a sign", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: +3\r\n\r\nabc", 400, "",
         true},
        {"a body to a route without one", Post("/plain", "", "abc"), 400, "", true},
        {"a body to no route", Post("/qita/yinhekenhuang/BanBenJiaoYan", "", "abc"), 405, "", true},
        {"another method on the route", "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n", 405, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string all = AllAnswers(port, c.request + kHidden);
        EXPECT_EQ(StatusOf(all), c.status) << all.substr(0, 300);
        if (!c.body.empty()) {
            EXPECT_NE(all.find("\r\n\r\n" + c.body), std::string::npos) << all.substr(0, 300);
        }
        EXPECT_EQ(all.find("\r\n\r\n1.3") == std::string::npos, c.closes) << all.substr(0, 400);
    }
    const auto wrong = Get("/echo");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->get_header_value("Allow"), "POST");
    // A well-behaved client, for good measure.
    const auto res = Client()->Post("/echo", "hello", "application/octet-stream");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "got:hello");
}

TEST_F(ServerTest, ASlowUploadIsCutAtItsRoutesDeadline) {
    routes.push_back(Echo());
    StartServer();
    RawConnection c(port, 3000);
    ASSERT_TRUE(c.Send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc"));
    ::usleep(200'000);  // the head is taken at the clock's start
    monotonic = monotonic + 1.5;
    ::usleep(500'000);  // the deadline sweeper looks several times
    {
        std::lock_guard lock(log_mutex);
        for (const std::string& line : log) EXPECT_EQ(line.find(" cut: "), std::string::npos) << line;
    }
    ASSERT_TRUE(c.Send("de"));
    monotonic = monotonic + 1.0;  // 2.5 s after the head: beyond the route's 2 s
    EXPECT_TRUE(c.Closed());
    EXPECT_EQ(StatusOf(c.Response()), 0) << "nothing is answered";
    EXPECT_TRUE(Logged("cut: request body not complete in time"));
}

TEST_F(ServerTest, CrossOriginPostsAreAnsweredForTheNamedOriginOnly) {
    routes.push_back(Echo());
    ServerOptions options;
    options.allow_origin = "https://play.example.org";
    StartServer(options);
    auto c = Client();
    const auto pre = c->Options("/echo", {{"Origin", "https://play.example.org"},
                                          {"Access-Control-Request-Method", "POST"},
                                          {"Access-Control-Request-Headers", "content-type"}});
    ASSERT_TRUE(pre);
    EXPECT_EQ(pre->status, 204);
    EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), "https://play.example.org");
    EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Methods"), "POST");
    EXPECT_NE(pre->get_header_value("Access-Control-Allow-Headers").find("Content-Type"), std::string::npos);
    const auto post = c->Post("/echo", {{"Origin", "https://play.example.org"}}, "{}", "application/json");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->body, "got:{}");
    EXPECT_EQ(post->get_header_value("Access-Control-Allow-Origin"), "https://play.example.org");
    const auto other = c->Post("/echo", {{"Origin", "https://evil.example"}}, "{}", "application/json");
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));
    // A path without a body route still offers only GET and HEAD.
    const auto plain = c->Options("/qita/yinhekenhuang/gonG", {{"Origin", "https://play.example.org"}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->get_header_value("Access-Control-Allow-Methods"), "GET, HEAD");
}

}  // namespace
}  // namespace server::test
