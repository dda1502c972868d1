// The browser folder beside the endpoints (--web) and cross-origin answers (--allow-origin).
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "fixture.hpp"
#include "server/web_folder.hpp"

namespace server::test {
namespace {

// Exercises static file serving, background gzip copies and cross-origin headers, for the most
// part through real HTTP requests. The fixture lays out a web folder and a neighbouring folder
// that must stay unreachable, both inside the temporary `dir`. A test then fills in ServerOptions,
// calls StartServer and sends its requests, so the options must be complete before the start.
// Files may still be rewritten while the server runs, which is how stale answers are provoked. The
// copy limits are checked on a WebFolder directly, without a server, and the cross-origin tests
// need no web folder at all.
class WebTest : public ServerTest {
  protected:
    void SetUp() override {
        web = dir.path() / "web";
        std::filesystem::create_directories(web / "assets");
        std::filesystem::create_directories(web / "empty");
        // Sits next to `web`, so one step up from the served folder leads to a file that really
        // exists. A 404 for it then means the path was refused, not that nothing was there.
        std::filesystem::create_directories(dir.path() / "secret");
        Put("index.html", "<html>游戏</html>");
        Put("game.js", "console.log(1)");
        // The two siblings hold marker words instead of compressed data, so a body shows exactly
        // which file was picked.
        Put("game.js.br", "BROTLI");
        Put("game.js.gz", "GZIP");
        // The length is given because the text starts with a zero byte; built from the bare
        // literal, the string would be empty.
        Put("game.wasm", std::string("\0asm", 4));
        Put("assets/a.data", "DATA");
        Put(".hidden", "no");
        std::ofstream(dir.path() / "secret" / "key.txt") << "secret";
        std::filesystem::create_symlink(dir.path() / "secret" / "key.txt", web / "link.txt");
        std::filesystem::create_directory_symlink(dir.path() / "secret", web / "linkdir");
        dir.Write("version.txt", "1.3");
    }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // bytes are written out before the next request is sent.
    void Put(const std::string& name, const std::string& text) {
        std::ofstream(web / name, std::ios::binary) << text;
    }
    std::filesystem::path web;
};

TEST_F(WebTest, ServesTheFolderWithTypesEncodingsAndNothingOutsideIt) {
    ServerOptions options;
    options.web_dir = web;
    StartServer(options);
    // A null `body` or `type` skips that check. `encoding` is compared in every row, and "" stands
    // for a missing header, because get_header_value returns an empty string then.
    struct Case {
        const char* path;
        const char* accept;  // Accept-Encoding
        int status;
        const char* body;
        const char* type;
        const char* encoding;
    };
    // The escaped rows decode to real climbs: /assets/%2e%2e/%2e%2e/secret/key.txt goes from
    // assets to web, then to `dir`, then to the existing key.txt. In "br;q=0, gzip" the zero
    // weight rules brotli out, so the .gz sibling is expected although a .br one exists.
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
        // Sends each path as the table spells it, so the escapes and backslashes reach the server
        // unchanged.
        client->set_url_encode(false);
        // The marker bodies are not valid gzip or brotli, so the client must not try to decode
        // them.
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
    // Both versions are 19 bytes long (6 + 6 + 7), so a tag built from the size alone would still
    // match and wrongly give 304.
    Put("index.html", "<html>新版</html>");
    auto changed = Client()->Get("/index.html", {{"If-None-Match", etag}});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200);
    EXPECT_EQ(changed->body, "<html>新版</html>");
}

// Unpacks a complete gzip body in one call. Failures come back as a marker text, which makes the
// caller's comparison fail with a readable reason. Output is limited to 1 MiB; a longer text would
// not reach the end of the stream and would count as "(not gzip)".
std::string Gunzip(const std::string& gz) {
    z_stream z{};
    // 15 is the largest window, and adding 16 makes zlib accept only the gzip wrapper, not a bare
    // zlib stream.
    if (inflateInit2(&z, 15 + 16) != Z_OK) return "(no inflate)";
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // Only Z_STREAM_END means the data was whole and its checksum matched; a truncated body ends
    // with another code.
    const int rc = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : "(not gzip)";
}

// Text that compresses, but not to nothing: words drawn from a small list.
std::string Words(std::size_t bytes, unsigned seed) {
    static const char* kWords[] = {"星系", "energy", "colony", "ship", "能源", "planet", "return", "var"};
    std::string s;
    while (s.size() < bytes) {
        // Unsigned arithmetic wraps, so a seed gives the same text on every run. The picks below
        // use higher bits because the low bits of such a generator repeat after a short cycle.
        seed = seed * 1103515245u + 12345u;
        s += kWords[(seed >> 16) % 8];
        s += (seed >> 8) % 5 ? ' ' : '\n';
    }
    // May cut a Chinese character in half, which does no harm as the texts are compared as bytes.
    s.resize(bytes);
    return s;
}

// Letters from a list of sixteen: about 58 % of their size gzipped.
std::string Letters(std::size_t bytes, unsigned seed) {
    std::string s(bytes, 'a');
    for (char& c : s) {
        seed = seed * 1103515245u + 12345u;
        // Sixteen equally likely letters carry 4 bits per byte, so gzip cannot get far below half
        // the size. That keeps the copy sizes predictable for the limits test.
        c = static_cast<char>('a' + (seed >> 16) % 16);
    }
    return s;
}

// Asks for `path` with gzip accepted until an answer comes gzipped (at most 3 s).
httplib::Result GzippedSoon(httplib::Client& client, const std::string& path) {
    for (int i = 0; i < 300; ++i) {
        auto r = client.Get(path, {{"Accept-Encoding", "gzip"}});
        // A failed request counts as not ready yet and is tried again.
        if (r && r->get_header_value("Content-Encoding") == "gzip") return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After the last try the answer is returned whatever its encoding, so the caller has to check
    // it.
    return client.Get(path, {{"Accept-Encoding", "gzip"}});
}

TEST_F(WebTest, TextFilesWithoutASiblingAreGzippedInTheBackground) {
    const std::string text = Words(20000, 1);
    Put("pathfind.js", text);
    // The content would compress well, so only the file type can keep it from being gzipped.
    Put("art.png", Words(20000, 2));
    ServerOptions options;
    options.web_dir = web;
    StartServer(options);
    auto client = Client();
    client->set_decompress(false);

    auto first = client->Get("/pathfind.js", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->get_header_value("Content-Encoding"), "") << "the first answer never waits for a copy";
    EXPECT_EQ(first->body, text);
    auto gz = GzippedSoon(*client, "/pathfind.js");
    ASSERT_TRUE(gz);
    ASSERT_EQ(gz->get_header_value("Content-Encoding"), "gzip");
    EXPECT_LT(gz->body.size(), text.size());
    EXPECT_EQ(Gunzip(gz->body), text);
    EXPECT_EQ(gz->get_header_value("Vary"), "Accept-Encoding");
    const std::string etag = gz->get_header_value("ETag");
    // The plain and gzipped forms need different tags; otherwise a client holding one could be
    // told 304 about the other.
    EXPECT_NE(etag, first->get_header_value("ETag"));
    auto again = client->Get("/pathfind.js", {{"Accept-Encoding", "gzip"}, {"If-None-Match", etag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    auto plain = client->Get("/pathfind.js");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->get_header_value("Content-Encoding"), "");
    EXPECT_EQ(plain->body, text) << "a client that does not accept gzip gets the file";

    // Not a text type: never compressed.
    client->Get("/art.png", {{"Accept-Encoding", "gzip"}});
    // That something never happens cannot be polled for, so the request above gives a copy the
    // chance to start and this wait the time to finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto art = client->Get("/art.png", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(art);
    EXPECT_EQ(art->get_header_value("Content-Encoding"), "");

    // A changed file is never answered with the old copy.
    const std::string changed = Words(30000, 3);
    // The old gzipped copy exists by now, so the next answer has to notice the change and fall
    // back to the new plain file.
    Put("pathfind.js", changed);
    auto fresh = client->Get("/pathfind.js", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->get_header_value("Content-Encoding"), "");
    EXPECT_EQ(fresh->body, changed);
    auto fresh_gz = GzippedSoon(*client, "/pathfind.js");
    ASSERT_TRUE(fresh_gz);
    EXPECT_EQ(Gunzip(fresh_gz->body), changed);
}

// The copies' bounds, on the folder alone: sizes outside the range are never compressed, and the
// kept copies stay under their total (the least recently used goes).
TEST(GzipCopies, OnlyFilesInTheSizeRangeAreCompressedAndTheCopiesStayBounded) {
    TempDir dir;
    auto put = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir.path() / name, std::ios::binary) << text;
    };
    // 500 bytes is under the minimum of 1024 and 9000 over the maximum of 8000; the two files of
    // 6000 lie between.
    put("small.js", Letters(500, 4));
    put("large.js", Letters(9000, 5));
    put("a.js", Letters(6000, 6));
    put("b.js", Letters(6000, 7));
    GzipCache::Limits limits;
    limits.min_file_bytes = 1024;
    limits.max_file_bytes = 8000;
    limits.max_total_bytes = 5000;  // room for one copy of a.js or b.js (each ~3.5 KB), not both
    WebFolder folder(dir.path(), limits);
    // The answer's encoding ("" = the file as it is); an answer's file is closed here.
    auto encoding = [&](const std::string& path) {
        HttpRequest req;
        req.path = req.target = path;
        req.header = [](const char* name) -> std::optional<std::string> {
            if (std::string(name) == "Accept-Encoding") return "gzip";
            return std::nullopt;
        };
        auto r = folder.Serve(req);
        // Keeps a refused path apart from a file sent uncompressed, which gives "".
        if (!r) return std::string("(none)");
        // The caller owns the descriptor. Polling may ask 300 times, so each one has to be closed.
        if (r->file_fd >= 0) ::close(r->file_fd);
        for (const auto& [k, v] : r->headers)
            if (k == "Content-Encoding") return v;
        return std::string();
    };
    auto gzipped_soon = [&](const std::string& path) {
        for (int i = 0; i < 300; ++i) {
            if (encoding(path) == "gzip") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    // A first answer is plain for a file of any size, so these two calls mainly offer the files
    // for compression. The same checks at the end, after the waits, are the telling ones.
    EXPECT_EQ(encoding("/small.js"), "");
    EXPECT_EQ(encoding("/large.js"), "");
    ASSERT_TRUE(gzipped_soon("/a.js"));
    // The second copy brings the total to about 7 KB against a limit of 5000, so a.js's, used
    // longer ago, has to go. The order of these two waits decides which one is dropped.
    ASSERT_TRUE(gzipped_soon("/b.js"));
    EXPECT_EQ(encoding("/a.js"), "") << "a.js's copy made room for b.js's";
    EXPECT_EQ(encoding("/small.js"), "");
    EXPECT_EQ(encoding("/large.js"), "");
}

// The folder's cache, with a clock of its own: a file changed or replaced in any way a new build
// is staged (renamed over, written in place, removed, the folder swapped) is answered as it now
// is, a new sibling once the recheck time has passed; whatever the folder becomes, nothing outside
// it is ever answered; small files come from memory, larger ones from the kept file, and the
// copies stay within their bounds.
TEST(WebCache, ChangesAreSeenAfterTheRecheckAndNothingOutsideIsEverServed) {
    TempDir dir;
    const auto site = dir.path() / "site";
    std::filesystem::create_directories(site / "sub");
    std::filesystem::create_directories(dir.path() / "outside");
    auto put = [&](const std::filesystem::path& file, const std::string& text, int age_seconds) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        // Distinct times, as files of two builds have (two writes may share one clock tick).
        std::filesystem::last_write_time(
            file, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
    };
    auto stage = [&](const std::string& name, const std::string& text, int age) {  // by rename
        put(dir.path() / "staged", text, age);
        std::filesystem::rename(dir.path() / "staged", site / name);
    };
    put(site / "index.html", "one", 100);
    put(site / "a.js", "script", 100);
    put(site / "sub" / "b.js", "below", 100);
    put(site / "big.wasm", std::string(300, 'w'), 100);
    put(site / "c.css", "css", 100);
    put(dir.path() / "outside" / "b.js", "secret", 100);
    put(dir.path() / "outside" / "a.js", "secret", 100);

    double t = 1000;
    WebCacheLimits limits;
    limits.recheck_seconds = 1;
    limits.max_paths = 4;
    limits.max_copy_bytes = 100;  // big.wasm is served from its file
    limits.max_total_bytes = 12;  // "one" + "script" + "css"; "below" no longer fits
    WebFolder folder(site, limits, [&] { return t; });
    struct Answer {
        bool found = false;
        bool from_memory = false;
        std::string body;
    };
    auto get = [&](const std::string& path, std::string accept = "") {
        HttpRequest req;
        req.path = req.target = path;
        req.header = [accept](const char* name) -> std::optional<std::string> {
            if (std::string(name) == "Accept-Encoding" && !accept.empty()) return accept;
            return std::nullopt;
        };
        Answer a;
        auto r = folder.Serve(req);
        if (!r) return a;
        a.found = true;
        a.from_memory = r->file_fd < 0;
        if (r->body) a.body = *r->body;
        if (r->file_fd >= 0) {
            a.body.resize(r->file_size);
            a.body.resize(std::max<ssize_t>(0, ::pread(r->file_fd, a.body.data(), a.body.size(), 0)));
            ::close(r->file_fd);
        }
        return a;
    };

    EXPECT_EQ(get("/index.html").body, "one");
    EXPECT_EQ(get("/a.js").body, "script");
    EXPECT_EQ(get("/c.css").body, "css");
    const Answer big = get("/big.wasm");
    EXPECT_FALSE(big.from_memory);
    EXPECT_EQ(big.body, std::string(300, 'w'));
    EXPECT_TRUE(get("/index.html").from_memory);
    const Answer below = get("/sub/b.js");  // a fifth path: served, not kept
    EXPECT_EQ(below.body, "below");
    EXPECT_EQ(folder.cache_counts().paths, 4u);
    EXPECT_EQ(folder.cache_counts().copied_bytes, 12u);

    // A new build: renamed over, written in place (same size), removed. The file about to be sent
    // is looked at before each answer, so each change is seen at once.
    stage("index.html", "two!", 50);
    put(site / "c.css", "CSS", 50);
    std::filesystem::remove(site / "big.wasm");
    EXPECT_EQ(get("/index.html").body, "two!");
    EXPECT_EQ(get("/c.css").body, "CSS");
    EXPECT_FALSE(get("/big.wasm").found);
    EXPECT_LE(folder.cache_counts().copied_bytes, limits.max_total_bytes);
    // A sibling that appears beside a kept file is taken at the next lookup, a second on.
    put(site / "c.css.gz", "GZ", 50);
    EXPECT_EQ(get("/c.css", "gzip").body, "CSS");
    t += 1;
    EXPECT_EQ(get("/c.css", "gzip").body, "GZ");
    std::filesystem::remove(site / "c.css.gz");
    EXPECT_EQ(get("/c.css", "gzip").body, "CSS") << "a sibling gone is seen at once";

    // The folder's files turned into links out of it, a file or a folder on the way: refused at
    // once, whatever is kept.
    EXPECT_EQ(get("/a.js").body, "script");
    std::filesystem::remove(site / "a.js");
    std::filesystem::create_symlink(dir.path() / "outside" / "a.js", site / "a.js");
    std::filesystem::rename(site / "sub", dir.path() / "old-sub");
    std::filesystem::create_directory_symlink(dir.path() / "outside", site / "sub");
    EXPECT_FALSE(get("/a.js").found);
    EXPECT_FALSE(get("/sub/b.js").found);
    t += 1;
    EXPECT_FALSE(get("/a.js").found);
    // The whole folder swapped for another: what is at the path now is served.
    EXPECT_EQ(get("/index.html").body, "two!");
    std::filesystem::rename(site, dir.path() / "old-site");
    std::filesystem::create_directories(site);
    put(site / "index.html", "three", 10);
    EXPECT_EQ(get("/index.html").body, "three");
    EXPECT_FALSE(get("/c.css").found);
}

// The files are on disk but web_dir is not set, so their mere presence must not get them served.
TEST_F(WebTest, WithoutAWebFolderOnlyTheEndpointsAnswer) {
    StartServer();
    EXPECT_EQ(Get("/")->status, 404);
    EXPECT_EQ(Get("/index.html")->status, 404);
}

TEST_F(ServerTest, CrossOriginAnswersOnlyForTheNamedOrigin) {
    ServerOptions options;
    options.allow_origin = "https://play.example.org";
    StartServer(options);
    // Written after the start, so the answer below depends on the file being read later than
    // start-up.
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
    // A foreign origin still gets an answer; without the header, it is the browser that keeps the
    // page from reading it.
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
    // With no origin configured OPTIONS is just an unsupported method, where the named origin gets
    // 204 in the test above.
    EXPECT_EQ(pre->status, 405);
}

}  // namespace
}  // namespace server::test
