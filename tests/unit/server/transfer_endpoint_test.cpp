// The save transfer through the real server: upload and one download, the one 404 for unknown,
// taken and expired codes, the checks on what is uploaded, the budgets against flooding and
// guessing, and a code that never reaches the log.
#include <nlohmann/json.hpp>

#include "fixture.hpp"
#include "game/save_text/export_text.hpp"
#include "game/save_text/transfer_code.hpp"
#include "server/transfer_store.hpp"

namespace server::test {
namespace {

// An export text of the given size or so, valid in every part the server checks.
std::string ExportText(std::size_t filler = 0) {
    // The filler is plain x, which JSON does not escape, so each unit of `filler` makes the text
    // exactly one byte longer.
    nlohmann::ordered_json files = {{"版本校验.qdat", R"({"版本校验": {"校验版本号": 1}})"},
                                    {"设置数据.qdat", std::string(filler, 'x')}};
    // The checksum is taken over the same `files` object that goes into the document, and
    // ordered_json keeps the keys in the order written here.
    nlohmann::ordered_json doc = {{"格式", k导出格式},
                                  {"格式版本", k导出格式版本},
                                  {"游戏版本", "1.2"},
                                  {"文件", files},
                                  {"校验", save_text::Checksum(files)}};
    return doc.dump() + "\n";
}

// Helpers around the two transfer endpoints. Upload checks the 201 and the expiry, seven days
// after the test's `now`, and hands back the code that Take or RawTake then spends. Without an
// answer Upload records a failure and returns an empty string, since gtest's ASSERT macros cannot
// be used in a function that returns a value.
class TransferTest : public ServerTest {
  protected:
    httplib::Result Post(const std::string& path, const std::string& body,
                         const std::string& type = "text/plain; charset=utf-8") {
        return Client()->Post(path, body, type);
    }
    // The code of a fresh upload of `text`.
    std::string Upload(const std::string& text) {
        auto r = Post(kTransferPath, text);
        EXPECT_TRUE(r);
        if (!r) return {};
        EXPECT_EQ(r->status, 201) << r->body;
        const auto doc = nlohmann::json::parse(r->body, nullptr, false);
        EXPECT_EQ(doc.value("expires", int64_t{0}), now.load() + 7 * 24 * 3600);
        return doc.value("code", std::string());
    }
    httplib::Result Take(const std::string& code) {
        return Post(kTransferTakePath, nlohmann::json{{"code", code}}.dump(), "application/json");
    }
    // Everything of a raw answer but its Date line.
    std::string RawTake(const std::string& code) {
        const std::string body = nlohmann::json{{"code", code}}.dump();
        std::string answer =
            RawRequest(port, "POST /v1/transfer/take HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        const auto date = answer.find("Date: ");
        // The count runs from the start of the Date line through its line break. Left in, the line
        // would make equal answers differ whenever the second changed between them.
        if (date != std::string::npos) answer.erase(date, answer.find("\r\n", date) + 2 - date);
        return answer;
    }
};

TEST_F(TransferTest, AnUploadedSaveIsDownloadedOnceByItsCode) {
    StartServer();
    const std::string text = ExportText(20000);
    const std::string code = Upload(text);
    ASSERT_TRUE(save_text::ParseTransferCode(code)) << code;
    EXPECT_EQ(code, save_text::FormatTransferCode(*save_text::ParseTransferCode(code)));
    // Moves the clock so that the upload time in the answer can be told from the time of the
    // download.
    now += 60;
    // Typed as a player types it: lower case, spaces instead of dashes.
    std::string typed = code;
    // tolower is undefined for negative values, hence the cast to unsigned char first.
    for (char& c : typed) c = c == '-' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto r = Take(typed);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
    const auto doc = nlohmann::json::parse(r->body);
    EXPECT_EQ(doc["text"], text);
    EXPECT_EQ(doc["uploaded"], now.load() - 60);
    EXPECT_LE(r->body.size(), save_text::kTransferMaxAnswerBytes);
    // The code as it was issued is spent too, so both spellings name the same transfer.
    EXPECT_EQ(Take(code)->status, 404);
    EXPECT_EQ(srv->transfers().store().Count().transfers, 0);
}

// Never made, taken before, expired: the same status, headers and body, from one path.
TEST_F(TransferTest, UnknownTakenAndExpiredCodesAnswerAlike) {
    StartServer();
    const std::string taken = Upload(ExportText());
    ASSERT_EQ(Take(taken)->status, 200);
    const std::string expired = Upload(ExportText());
    // Exactly the lifetime: `now` equals the expiry time, which is the first second the code
    // fails.
    now += 7 * 24 * 3600;
    const std::string unknown = save_text::FormatTransferCode(NewTransferCode());
    const std::string a = RawTake(unknown), b = RawTake(taken), c = RawTake(expired);
    // One status check is enough, as the other two answers must equal this one byte for byte.
    EXPECT_EQ(StatusOf(a), 404) << a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
}

TEST_F(TransferTest, OnlyAWholeExportTextIsKept) {
    ServerOptions o;
    // All cases upload from one address, so the budgets are raised to keep a 429 from hiding the
    // status under test.
    o.transfer.upload_burst_per_address = o.transfer.upload_burst_per_network = 100;
    StartServer(o);
    std::string edited = ExportText();
    edited.replace(edited.find("校验版本号\\\": 1"), 17, "校验版本号\\\": 2");
    struct Case {
        const char* name;
        std::string body;
        int status;
    } cases[] = {
        {"junk", "hello", 400},
        {"empty", "", 400},
        {"JSON of another kind", R"({"a": 1})", 400},
        {"cut short", ExportText().substr(0, 60), 400},
        {"edited", edited, 400},
        {"newer format", std::string(R"({"格式": "银河放置存档", "格式版本": 99})"), 400},
        {"at the limit", ExportText(save_text::kTransferMaxTextBytes - ExportText().size()), 201},
        {"oversized", ExportText(save_text::kTransferMaxTextBytes), 413},
    };
    // "at the limit" fills up what an export without filler leaves free, so it has exactly the
    // largest size allowed. "oversized" is over by the size of such an empty export.
    for (const Case& c : cases) {
        auto r = Post(kTransferPath, c.body);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->status, c.status) << c.name;
    }
    // Only the text at the limit was stored; the refused ones left nothing behind.
    EXPECT_EQ(srv->transfers().store().Count().transfers, 1);
    // A download asks with a code in a JSON object, nothing else.
    for (const char* body : {"", "K7QM-3FXD-92WP", R"({"code": 7})", R"({"code": "K7QM-3FXD-92WO"})", "[]"})
        EXPECT_EQ(Post(kTransferTakePath, body, "application/json")->status, 400) << body;
}

TEST_F(TransferTest, GuessingIsStoppedByTheFailureBudgets) {
    ServerOptions o;
    o.transfer.failed_take_burst_per_address = 5;
    o.transfer.failed_takes_per_hour_per_address = 1;
    StartServer(o);
    const std::string code = Upload(ExportText());
    // Five unknown codes use up the burst of five, and the clock stands still, so no try comes
    // back meanwhile.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Take(save_text::FormatTransferCode(NewTransferCode()))->status, 404);
    auto r = Take(code);  // even the right code: the address has spent its tries
    EXPECT_EQ(r->status, 429);
    EXPECT_EQ(r->get_header_value("Retry-After"), "2");
    monotonic = monotonic + 3600;  // one try back
    // The 429 above did not use up the code: its text is still there once a try is free.
    EXPECT_EQ(Take(code)->status, 200);
}

TEST_F(TransferTest, AllAddressesTogetherHaveOneFailureBudget) {
    ServerOptions o;
    // Only the budget shared by all addresses is lowered, to three failures, so the fourth unknown
    // code gets 429.
    o.transfer.failed_take_burst = 3;
    o.transfer.failed_takes_per_hour = 1;
    StartServer(o);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Take(save_text::FormatTransferCode(NewTransferCode()))->status, 404);
    EXPECT_EQ(Take(save_text::FormatTransferCode(NewTransferCode()))->status, 429);
}

TEST_F(TransferTest, UploadsAreLimitedPerAddress) {
    ServerOptions o;
    o.transfer.upload_burst_per_address = 2;
    o.transfer.uploads_per_hour_per_address = 1;
    StartServer(o);
    EXPECT_EQ(Post(kTransferPath, ExportText())->status, 201);
    EXPECT_EQ(Post(kTransferPath, ExportText())->status, 201);
    EXPECT_EQ(Post(kTransferPath, ExportText())->status, 429);
    // The third upload was refused before anything was stored.
    EXPECT_EQ(srv->transfers().store().Count().transfers, 2);
}

TEST_F(TransferTest, TheCodeIsNeverLoggedAndExpiredTransfersAreDeleted) {
    ServerOptions o;
    o.log_codes = true;  // even so
    // Sweeps every 50 milliseconds, so the deletion at the end is logged soon after the clock
    // moves.
    o.transfer.sweep_seconds = 0.05;
    StartServer(o);
    const std::string code = Upload(ExportText());
    ASSERT_EQ(Take(code)->status, 200);
    // Never downloaded, so it is the one transfer left to expire below.
    const std::string other = Upload(ExportText());
    EXPECT_EQ(Take("AAAA-AAAA-AAAA")->status, 404);
    // Makes sure the last request is in the log before it is searched; otherwise the search could
    // pass for lack of lines.
    ASSERT_TRUE(Logged("POST /v1/transfer/take 404"));
    {
        // The block gives the mutex back before the test looks for the sweep's line below.
        std::lock_guard lock(log_mutex);
        std::string plain = code;
        // The code is also searched without its dashes, as it could be logged in that form.
        plain.erase(std::remove(plain.begin(), plain.end(), '-'), plain.end());
        for (const std::string& line : log) {
            for (const std::string& c : {code, plain, other, std::string("AAAA")})
                EXPECT_EQ(line.find(c), std::string::npos) << line;
        }
    }
    // The first transfer went with its download, so the sweep finds exactly one.
    now += 7 * 24 * 3600;
    ASSERT_TRUE(Logged("expired transfers deleted: 1"));
    EXPECT_EQ(srv->transfers().store().Count().transfers, 0);
}

}  // namespace
}  // namespace server::test
