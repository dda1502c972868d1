// The four text endpoints: served from the data folder, re-read on change, empty when absent.
#include <string>

#include "fixture.hpp"
#include "server/code_store.hpp"

namespace server::test {
namespace {

// Runs a started server against real requests and checks the answers of its text endpoints, then
// its refusal of odd requests, its port file and its request log. The fixture tests share `dir`,
// the data folder, where a test writes a file and then asks for it through Get, a client or a raw
// socket. Tests that read `log` destroy `srv` first and then hold log_mutex, so they see the
// finished log. The text checks are called directly, with no server.
struct Endpoint {
    const char* path;
    const char* file;
};
constexpr Endpoint kEndpoints[] = {
    {"/qita/yinhekenhuang/BanBenJiaoYan", "version.txt"},
    {"/qita/yinhekenhuang/GenXinRiZhi", "changelog.txt"},
    {"/qita/yinhekenhuang/gonG", "announcement.txt"},
    {"/qita/yinhekenhuang/Qqun", "group-link.txt"},
};

// Each endpoint goes through absent, written, rewritten and removed on one running server, so a
// body kept after its file has changed fails here.
TEST_F(ServerTest, EachTextEndpointServesItsFileAndFollowsChanges) {
    StartServer();
    for (const Endpoint& e : kEndpoints) {
        SCOPED_TRACE(e.path);
        auto r = Get(e.path);
        // A failed request gives an empty result, so this has to stop the test before `r->` is
        // used.
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body, "") << "absent file answers an empty body";
        EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");

        // The body carries the file's own name, so an endpoint that served another one's file
        // would fail too.
        dir.Write(e.file, std::string("first ") + e.file);
        EXPECT_EQ(Get(e.path)->body, std::string("first ") + e.file);
        // Same length, so only the contents and the modification time differ.
        dir.Write(e.file, std::string("later ") + e.file);
        EXPECT_EQ(Get(e.path)->body, std::string("later ") + e.file);

        std::filesystem::remove(dir.path() / e.file);
        EXPECT_EQ(Get(e.path)->body, "") << "a removed file is empty again";
    }
}

TEST_F(ServerTest, TextFilesLoseByteOrderMarkAndTrailingNewlines) {
    StartServer();
    struct Case {
        const char* file;
        const char* path;
        std::string text;
        std::string served;
    };
    // What is trimmed depends on the file. The version loses the mark and the spaces on both
    // sides, and the link its leading newline, but the changelog keeps its two leading spaces and
    // its inner newline and loses only the newlines at the end.
    const Case cases[] = {
        {"version.txt", "/qita/yinhekenhuang/BanBenJiaoYan", "1.3\n", "1.3"},
        {"version.txt", "/qita/yinhekenhuang/BanBenJiaoYan", "\xEF\xBB\xBF 1.10 \r\n", "1.10"},
        {"group-link.txt", "/qita/yinhekenhuang/Qqun", "\nhttps://example.org/join?g=1\n",
         "https://example.org/join?g=1"},
        {"changelog.txt", "/qita/yinhekenhuang/GenXinRiZhi", "  一、修复BUG\n二、新增星系\n\n",
         "  一、修复BUG\n二、新增星系"},
        {"announcement.txt", "/qita/yinhekenhuang/gonG", "\n\r\n", ""},  // blank counts as no announcement
    };
    for (const Case& c : cases) {
        dir.Write(c.file, c.text);
        EXPECT_EQ(Get(c.path)->body, c.served) << c.file << ": " << testing::PrintToString(c.text);
    }
}

TEST(TextChecks, WarnAboutTextsTheGameCannotUse) {
    struct Case {
        // A check returns an empty string when it has no complaint, so `fine` is compared with
        // empty().
        std::string (*check)(const std::string&);
        std::string text;
        bool fine;
    };
    const Case cases[] = {
        {CheckVersionText, "1.3", true},
        {CheckVersionText, "1.10", true},
        {CheckVersionText, "2", true},
        {CheckVersionText, "v1.3", false},
        {CheckVersionText, "1.3.1", false},
        {CheckVersionText, "1.", false},
        {CheckVersionText, ".5", false},
        {CheckVersionText, "1,3", false},
        {CheckLinkText, "https://example.org/join?g=1", true},
        {CheckLinkText, "http://example.org", true},
        {CheckLinkText, "example.org", false},
        {CheckLinkText, "javascript:alert(1)", false},
        {CheckLinkText, "https://a b", false},
        {CheckLinkText, "https://a\xFF", false},
        {CheckUtf8Text, "更新：修复BUG", true},
        {CheckUtf8Text, "\xE6\xBD", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.check(c.text).empty(), c.fine) << c.text;
}

TEST_F(ServerTest, ADoubtfulTextIsServedAndReportedInTheLog) {
    StartServer();
    dir.Write("version.txt", "v1.3");
    EXPECT_EQ(Get("/qita/yinhekenhuang/BanBenJiaoYan")->body, "v1.3");
    srv.reset();
    std::lock_guard lock(log_mutex);
    bool warned = false;
    // rfind with position 0 can match only at the start of the line, so it is a prefix test.
    for (const std::string& line : log)
        warned |= line.rfind("warning: ", 0) == 0 && line.find("version.txt") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(ServerTest, OversizedTextFileIsServedEmpty) {
    StartServer();
    // One byte over the limit is the smallest size that is refused. The answer is still 200 with
    // an empty body, the same as for an absent file.
    dir.Write("announcement.txt", std::string(TextFile::kMaxBytes + 1, 'x'));
    auto r = Get("/qita/yinhekenhuang/gonG");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "");
}

TEST_F(ServerTest, OtherPathsAndMethodsGetAClearStatus) {
    StartServer();
    dir.Write("version.txt", "1.3");
    struct Case {
        std::string request;
        int status;
    };
    // Paths match byte for byte: another case, a trailing slash or %42 in place of B gives 404.
    // The method is judged before the path, so BREW on an unknown path is 405 and not 404. A GET
    // that announces a body is 400 even on a good path.
    const Case cases[] = {
        {"GET /qita/yinhekenhuang/BanBenJiaoYan HTTP/1.1\r\nHost: x\r\n\r\n", 200},
        {"GET /qita/yinhekenhuang/BanBenJiaoYan?v=1 HTTP/1.1\r\nHost: x\r\n\r\n", 200},  // a query is ignored
        {"GET /qita/yinhekenhuang/banbenjiaoyan HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"GET /qita/yinhekenhuang/BanBenJiaoYan/ HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"GET /qita/yinhekenhuang/%42anBenJiaoYan HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"GET /../version.txt HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"GET /version.txt HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"POST /qita/yinhekenhuang/BanBenJiaoYan HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc", 405},
        {"DELETE /qita/yinhekenhuang/BanBenJiaoYan HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"GET /qita/yinhekenhuang/BanBenJiaoYan HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", 400},
        {"BREW /pot HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
    };
    // Requests go out as raw bytes, so no client library can tidy them first. The message is cut
    // to 80 bytes because one target is 20001 bytes long.
    for (const Case& c : cases)
        EXPECT_EQ(StatusOf(RawRequest(port, c.request)), c.status) << c.request.substr(0, 80);
}

TEST_F(ServerTest, BodyOfARefusedRequestIsNotTakenForAnotherRequest) {
    StartServer();
    dir.Write("version.txt", "1.3");
    // Only an answer to this inner request would contain "1.3". The GET heads below ask for the
    // announcement, which has no file here, so their own answers cannot contain it.
    const std::string smuggled = "GET /qita/yinhekenhuang/BanBenJiaoYan HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string heads[] = {
        "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n",
        "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\nHost: x\r\nContent-Length: " +
            std::to_string(smuggled.size()) + "\r\n\r\n",
        "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
            std::to_string(smuggled.size()) + "\r\n",
    };
    for (const std::string& head : heads) {
        RawConnection c(port);
        ASSERT_TRUE(c.Send(head + smuggled));
        const std::string first = c.Response();
        EXPECT_TRUE(StatusOf(first) == 405 || StatusOf(first) == 400) << first;
        // The server closes the connection: nothing more comes, in particular no answer to the body.
        const std::string rest = first.substr(first.find("\r\n\r\n") + 4) + c.Response();
        EXPECT_EQ(rest.find("1.3"), std::string::npos) << head;
    }
}

TEST_F(ServerTest, BoundPortIsWrittenToThePortFile) {
    ServerOptions options;
    options.port_file = dir.path() / "port";
    StartServer(options);
    // Read straight after StartServer, so the file must be complete by the time the server counts
    // as started.
    std::ifstream in(dir.path() / "port");
    int written = 0;
    in >> written;
    EXPECT_EQ(written, port);
    // A missing or unreadable file leaves `written` at 0, so this keeps 0 == 0 from passing the
    // check above.
    EXPECT_GT(port, 0);
}

TEST_F(ServerTest, EveryRequestIsLoggedOnOneEscapedLine) {
    StartServer();
    RawRequest(port, "GET /qita/yinhekenhuang/gonG HTTP/1.1\r\nHost: x\r\n\r\n");
    // The escaped line break must stay escaped: decoded, it would split the entry in two and let a
    // request forge a log line. The raw byte 01 tests a control character.
    RawRequest(port, "GET /a%0D%0Afake\x01 HTTP/1.1\r\nHost: x\r\n\r\n");
    srv.reset();  // joins the workers, which log after they answered
    std::lock_guard lock(log_mutex);
    bool saw_gong = false, saw_odd = false;
    for (const std::string& line : log) {
        EXPECT_EQ(line.find('\n'), std::string::npos);
        // The last two fields are the status and the body size, 0 here because there is no
        // announcement file.
        if (line == "127.0.0.1 GET /qita/yinhekenhuang/gonG 200 0") saw_gong = true;
        if (line.find("/a%0D%0Afake") != std::string::npos) saw_odd = true;
    }
    EXPECT_TRUE(saw_gong);
    EXPECT_TRUE(saw_odd);
}

TEST_F(ServerTest, RequestLinesHaveABudgetAndASummaryUnderLoad) {
    ServerOptions options;
    options.log_requests_per_second = 3;
    StartServer(options);
    dir.Write("version.txt", "1.3");
    auto c = Client();
    // The test's clock stands still during the loop, so all ten requests fall into one interval:
    // three are logged and seven only counted.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(c->Get("/qita/yinhekenhuang/BanBenJiaoYan")->status, 200);
    monotonic = monotonic + 10.0;  // the next interval
    // The summary expected below has "404 0", so it must cover the finished interval without this
    // request.
    ASSERT_EQ(c->Get("/nothing")->status, 404);
    srv.reset();
    std::lock_guard lock(log_mutex);
    int request_lines = 0;
    bool summary = false;
    for (const std::string& line : log) {
        if (line.find(" GET /qita/yinhekenhuang/BanBenJiaoYan 200 3") != std::string::npos) ++request_lines;
        summary |=
            line ==
            "summary: 10 requests (ok 10, 400 0, 404 0, 429 0, 503 0, other 0), 7 log lines not written "
            "(requests 7, refused 0, cut 0, closed 0, other 0)";
    }
    EXPECT_EQ(request_lines, 3);
    EXPECT_TRUE(summary);
}

TEST_F(ServerTest, RedeemCodesAreLoggedMaskedUnlessAskedFor) {
    for (bool full : {false, true}) {
        SCOPED_TRACE(full);
        ServerOptions options;
        options.log_codes = full;
        StartServer(options);
        srv->codes().Add("新春快乐", R"([{"资源":"能源","数量":1}])", std::nullopt, std::nullopt, now);
        ASSERT_EQ(Client()->Get("/duihuanma/yinhekenhuang/新春快乐")->status, 200);
        srv.reset();
        // Locked inside the loop body, so the mutex is free again before the next round starts a
        // server that logs.
        std::lock_guard lock(log_mutex);
        bool masked = false, clear = false;
        for (const std::string& line : log) {
            masked |= line.find("GET /duihuanma/yinhekenhuang/新春** 200") != std::string::npos;
            // The full code counts as shown in either spelling, percent-encoded or plain. The
            // masked form above keeps the first two of its four characters.
            clear |= line.find("%E6%96%B0%E6%98%A5%E5%BF%AB%E4%B9%90") != std::string::npos ||
                     line.find("新春快乐") != std::string::npos;
        }
        EXPECT_EQ(masked, !full);
        EXPECT_EQ(clear, full);
        // `log` outlives the server, so the masked line of the first round would otherwise be
        // found in the second.
        log.clear();
    }
}

}  // namespace
}  // namespace server::test
