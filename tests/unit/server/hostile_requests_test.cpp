// Requests no well-behaved client sends. Each gets its expected status (or a closed connection),
// a request that cannot be read safely ends its connection so that nothing after it is answered
// as another request, and no answer is ever larger than the file behind it.
#include <string>

#include "fixture.hpp"
#include "server/code_store.hpp"

namespace server::test {
namespace {

using namespace std::string_literals;

const std::string kHidden = "GET /qita/yinhekenhuang/BanBenJiaoYan HTTP/1.1\r\nHost: x\r\n\r\n";

// Everything the server sends on one connection until it closes it or goes quiet.
std::string AllAnswers(int port, const std::string& bytes) {
    RawConnection c(port, 500);
    c.Send(bytes);
    std::string all;
    for (std::string one; !(one = c.Response()).empty();) all += one;
    return all;
}

TEST_F(ServerTest, HostileRequestsGetTheirStatusAndCloseWhenUnreadable) {
    StartServer();
    dir.Write("version.txt", "1.3");
    dir.Write("changelog.txt", "更新");
    std::string many_ranges = "bytes=0-";
    for (int i = 0; i < 2700; ++i) many_ranges += ",0-";
    struct Case {
        const char* what;
        std::string head;  // the hidden request follows it on the same connection
        int status;        // of the first answer
        bool closes;       // the hidden request is never answered
    };
    const Case cases[] = {
        {"many ranges",
         "GET /qita/yinhekenhuang/GenXinRiZhi HTTP/1.1\r\nHost: x\r\nRange: " + many_ranges + "\r\n\r\n", 200,
         false},
        {"two lengths, 0 then 69",
         "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: " +
             std::to_string(kHidden.size()) + "\r\n\r\n",
         400, true},
        {"two equal lengths",
         "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: 0\r\n\r\n",
         400, true},
        {"a body on a GET",
         "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\nHost: x\r\nContent-Length: " +
             std::to_string(kHidden.size()) + "\r\n\r\n",
         400, true},
        {"chunked body",
         "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", 400, true},
        {"negative length", "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n",
         400, true},
        {"POST with a body",
         "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(kHidden.size()) + "\r\n\r\n", 405,
         true},
        // Forms HTTP/1.1 forbids, each of which the library read as a request without a body, so
        // that the request hidden behind it was answered.
        {"folded header", "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\nHost: x\r\nX-A: 1\r\n folded\r\n\r\n",
         400, true},
        {"folded Transfer-Encoding",
         "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\nHost: x\r\nTransfer-Encoding:\r\n chunked\r\n\r\n", 400,
         true},
        {"space before the colon",
         "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\nHost: x\r\nContent-Length : " +
             std::to_string(kHidden.size()) + "\r\n\r\n",
         400, true},
        {"tab before the colon",
         "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\nHost: x\r\nContent-Length\t: " +
             std::to_string(kHidden.size()) + "\r\n\r\n",
         400, true},
        {"space before the colon of Transfer-Encoding",
         "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\nHost: x\r\nTransfer-Encoding : chunked\r\n\r\n", 400,
         true},
        {"NUL in a length",
         "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\nHost: x\r\nContent-Length: 0\0"s +
             std::to_string(kHidden.size()) + "\r\n\r\n",
         400, true},
        {"NUL in the installation",
         "GET /duihuanma/yinhekenhuang/CODE HTTP/1.1\r\nHost: x\r\nX-Galaxy-Installation: abcdefgh\0ijklmnop\r\n\r\n"s,
         400, true},
        {"NUL in a value before others",
         "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\nHost: x\0y\r\nAccept: */*\r\n\r\n"s, 400, true},
        {"bare CR in a value", "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\nHost: x\r\nX-A: a\rb\r\n\r\n", 400,
         true},
        // What clients do send stays accepted: spaces around values, empty values, bare LF line ends.
        {"spaces and empty values",
         "GET /qita/yinhekenhuang/gonG?a=1&b=%20 HTTP/1.1\r\nHost:x\r\nAccept:   */*  \r\nX-E:\r\nX-F: \r\n"
         "Cookie: a=1; b=2\r\n\r\n",
         200, false},
        {"bare LF line ends", "GET /qita/yinhekenhuang/gonG HTTP/1.1\nHost: x\nAccept: */*\n\n", 200, false},
        {"header without colon", "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\nHost: x\r\nNoColonHere\r\n\r\n",
         400, true},
        {"missing Host", "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\n\r\n", 400, true},
        {"huge head",
         "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\nHost: x\r\nX: " + std::string(40000, 'a') + "\r\n\r\n",
         431, true},
        {"long request line", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414, true},
        {"bare garbage", "hello there\r\n\r\n", 400, true},
        {"no version", "GET\r\n", 0, true},  // closed without an answer
        {"unknown version", "GET /qita/yinhekenhuang/gonG HTTP/9.9\r\nHost: x\r\n\r\n", 505, true},
        // The target ends at the NUL (no such path); the rest of the line is refused and ends the connection.
        {"NUL in the target", std::string("GET /qita/yinhe\0kenhuang/gonG HTTP/1.1\r\nHost: x\r\n\r\n", 52),
         404, true},
        {"bad UTF-8 code", "GET /duihuanma/yinhekenhuang/%FF%FE HTTP/1.1\r\nHost: x\r\n\r\n", 400, false},
        {"encoded traversal", "GET /qita/%2e%2e/%2e%2e/version.txt HTTP/1.1\r\nHost: x\r\n\r\n", 404, false},
        {"raw traversal", "GET /../version.txt HTTP/1.1\r\nHost: x\r\n\r\n", 404, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string all = AllAnswers(port, c.head + kHidden);
        EXPECT_EQ(StatusOf(all), c.status) << all.substr(0, 200);
        EXPECT_EQ(all.find("\r\n\r\n1.3") == std::string::npos, c.closes) << all.substr(0, 400);
        EXPECT_LT(all.size(), 2000u) << "no answer is larger than its file";
    }
    EXPECT_EQ(Get("/qita/yinhekenhuang/BanBenJiaoYan")->body, "1.3") << "the server carries on";
    EXPECT_TRUE(Logged("127.0.0.1 ")) << "refusals carry the address";
}

}  // namespace
}  // namespace server::test
