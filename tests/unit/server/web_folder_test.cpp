// The browser folder beside the endpoints (--web) and cross-origin answers (--allow-origin).
#include <unistd.h>

#include <string>

#include "fixture.hpp"

namespace server::test {
namespace {

class WebTest : public ServerTest {
  protected:
    void SetUp() override {
        web = dir.path() / "web";
        std::filesystem::create_directories(web / "assets");
        std::filesystem::create_directories(web / "empty");
        std::filesystem::create_directories(dir.path() / "secret");
        Put("index.html", "<html>游戏</html>");
        Put("game.js", "console.log(1)");
        Put("game.js.br", "BROTLI");
        Put("game.js.gz", "GZIP");
        Put("game.wasm", std::string("\0asm", 4));
        Put("assets/a.data", "DATA");
        Put(".hidden", "no");
        std::ofstream(dir.path() / "secret" / "key.txt") << "secret";
        std::filesystem::create_symlink(dir.path() / "secret" / "key.txt", web / "link.txt");
        std::filesystem::create_directory_symlink(dir.path() / "secret", web / "linkdir");
        dir.Write("version.txt", "1.3");
    }
    void Put(const std::string& name, const std::string& text) {
        std::ofstream(web / name, std::ios::binary) << text;
    }
    std::filesystem::path web;
};

TEST_F(WebTest, ServesTheFolderWithTypesEncodingsAndNothingOutsideIt) {
    ServerOptions options;
    options.web_dir = web;
    StartServer(options);
    struct Case {
        const char* path;
        const char* accept;  // Accept-Encoding
        int status;
        const char* body;
        const char* type;
        const char* encoding;
    };
    const Case cases[] = {
        {"/", "", 200, "<html>游戏</html>", "text/html; charset=utf-8", ""},
        {"/index.html", "", 200, "<html>游戏</html>", "text/html; charset=utf-8", ""},
        {"/game.js", "", 200, "console.log(1)", "text/javascript; charset=utf-8", ""},
        {"/game.js", "gzip, deflate, br", 200, "BROTLI", "text/javascript; charset=utf-8", "br"},
        {"/game.js", "gzip", 200, "GZIP", "text/javascript; charset=utf-8", "gzip"},
        {"/game.js", "br;q=0, gzip", 200, "GZIP", "text/javascript; charset=utf-8", "gzip"},
        {"/game.wasm", "gzip", 200, nullptr, "application/wasm", ""},
        {"/assets/a.data", "", 200, "DATA", "application/octet-stream", ""},
        {"/assets/%61.data", "", 200, "DATA", "application/octet-stream", ""},
        {"/qita/yinhekenhuang/BanBenJiaoYan", "", 200, "1.3", "text/plain; charset=utf-8", ""},
        {"/missing.js", "", 404, "", nullptr, ""},
        {"/assets/", "", 404, "", nullptr, ""},  // no listing
        {"/empty", "", 404, "", nullptr, ""},
        {"/.hidden", "", 404, "", nullptr, ""},
        {"/link.txt", "", 404, "", nullptr, ""},  // a link out of the folder is not followed
        {"/linkdir/key.txt", "", 404, "", nullptr, ""},
        {"/../secret/key.txt", "", 404, "", nullptr, ""},
        {"/%2e%2e/secret/key.txt", "", 404, "", nullptr, ""},
        {"/assets/%2e%2e/%2e%2e/secret/key.txt", "", 404, "", nullptr, ""},
        {"/assets/..%2f..%2fsecret/key.txt", "", 404, "", nullptr, ""},
        {"/game.js/", "", 404, "", nullptr, ""},
        {"/a\\..\\secret", "", 404, "", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.accept);
        auto client = Client();
        client->set_url_encode(false);
        client->set_decompress(false);
        httplib::Headers headers;
        if (*c.accept) headers.emplace("Accept-Encoding", c.accept);
        auto r = client->Get(c.path, headers);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        if (c.body) {
            EXPECT_EQ(r->body, c.body);
        }
        if (c.type) {
            EXPECT_EQ(r->get_header_value("Content-Type"), c.type);
        }
        EXPECT_EQ(r->get_header_value("Content-Encoding"), c.encoding);
    }
}

TEST_F(WebTest, AnUnchangedFileIsRevalidatedWithoutItsBody) {
    ServerOptions options;
    options.web_dir = web;
    StartServer(options);
    auto first = Get("/index.html");
    ASSERT_TRUE(first);
    const std::string etag = first->get_header_value("ETag");
    EXPECT_FALSE(etag.empty());
    EXPECT_FALSE(first->get_header_value("Last-Modified").empty());
    EXPECT_EQ(first->get_header_value("Cache-Control"), "no-cache");
    auto again = Client()->Get("/index.html", {{"If-None-Match", etag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_EQ(again->body, "");
    Put("index.html", "<html>新版</html>");
    auto changed = Client()->Get("/index.html", {{"If-None-Match", etag}});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200);
    EXPECT_EQ(changed->body, "<html>新版</html>");
}

TEST_F(WebTest, WithoutAWebFolderOnlyTheEndpointsAnswer) {
    StartServer();
    EXPECT_EQ(Get("/")->status, 404);
    EXPECT_EQ(Get("/index.html")->status, 404);
}

TEST_F(ServerTest, CrossOriginAnswersOnlyForTheNamedOrigin) {
    ServerOptions options;
    options.allow_origin = "https://play.example.org";
    StartServer(options);
    dir.Write("version.txt", "1.3");
    auto c = Client();
    auto pre = c->Options("/duihuanma/yinhekenhuang/ABC",
                          {{"Origin", "https://play.example.org"},
                           {"Access-Control-Request-Method", "GET"},
                           {"Access-Control-Request-Headers", "x-galaxy-installation"}});
    ASSERT_TRUE(pre);
    EXPECT_EQ(pre->status, 204);
    EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), "https://play.example.org");
    EXPECT_NE(pre->get_header_value("Access-Control-Allow-Headers").find(kInstallationHeader),
              std::string::npos);
    EXPECT_NE(pre->get_header_value("Access-Control-Allow-Methods").find("GET"), std::string::npos);

    auto get = c->Get("/qita/yinhekenhuang/BanBenJiaoYan", {{"Origin", "https://play.example.org"}});
    ASSERT_TRUE(get);
    EXPECT_EQ(get->body, "1.3");
    EXPECT_EQ(get->get_header_value("Access-Control-Allow-Origin"), "https://play.example.org");
    auto other = c->Get("/qita/yinhekenhuang/BanBenJiaoYan", {{"Origin", "https://evil.example"}});
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));
    auto other_pre = c->Options("/qita/yinhekenhuang/BanBenJiaoYan", {{"Origin", "https://evil.example"}});
    ASSERT_TRUE(other_pre);
    EXPECT_FALSE(other_pre->has_header("Access-Control-Allow-Origin"));
}

TEST_F(ServerTest, CrossOriginIsOffByDefault) {
    StartServer();
    dir.Write("version.txt", "1.3");
    auto c = Client();
    auto get = c->Get("/qita/yinhekenhuang/BanBenJiaoYan", {{"Origin", "https://play.example.org"}});
    ASSERT_TRUE(get);
    EXPECT_FALSE(get->has_header("Access-Control-Allow-Origin"));
    auto pre = c->Options("/qita/yinhekenhuang/BanBenJiaoYan", {{"Origin", "https://play.example.org"}});
    ASSERT_TRUE(pre);
    EXPECT_EQ(pre->status, 405);
}

}  // namespace
}  // namespace server::test
