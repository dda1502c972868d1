// Save transfers in both stores, SQLite and PostgreSQL, by the same cases: a text is taken once,
// then never again; expiry; only the code's hash is stored; many devices racing with one code
// across several servers get the text exactly once.
#include <libpq-fe.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "fixture.hpp"
#include "game/save_text/transfer_code.hpp"
#include "postgres.hpp"
#include "server/transfer_store.hpp"

namespace server::test {
namespace {

constexpr int64_t kNow = 1'700'000'000;
constexpr int64_t kExpires = kNow + kTransferLifetimeSeconds;
using Kind = TransferTake::Kind;
using Put = TransferStore::PutResult;

TEST(TransferCodes, FreshCodesAreWellFormedAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string code = NewTransferCode();
        EXPECT_EQ(save_text::ParseTransferCode(code), code);
        seen.insert(code);
    }
    EXPECT_EQ(seen.size(), 1000u);  // 60 bits: a repeat in a thousand would be a broken source
}

TEST(TransferCodes, HashIsSha256) {
    EXPECT_EQ(TransferCodeHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(TransferCodeHash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

class TransferStoreTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "postgresql") {
            GI_REQUIRE_POSTGRES(pg);
            PGconn* c = PQconnectdb("");
            PQclear(PQexec(c, "SET client_min_messages = warning; DROP TABLE IF EXISTS transfers;"));
            PQfinish(c);
        }
        owned = Open();
    }
    std::unique_ptr<TransferStore> Open() {
        return GetParam() == "sqlite" ? OpenSqliteTransferStore(dir.path() / kTransferDatabase)
                                      : OpenPostgresTransferStore(2);
    }
    // Everything the database holds for the transfers, as bytes: the file and its log for
    // SQLite, a dump of the table's rows for PostgreSQL.
    std::string Stored() {
        if (GetParam() == "sqlite") {
            std::string all;
            for (const char* suffix : {"", "-wal"}) {
                std::ifstream in(dir.path() / (std::string(kTransferDatabase) + suffix), std::ios::binary);
                std::stringstream s;
                s << in.rdbuf();
                all += s.str();
            }
            return all;
        }
        PGconn* c = PQconnectdb("");
        PGresult* r = PQexec(c, "SELECT t::text FROM transfers t;");
        std::string all;
        for (int i = 0; i < PQntuples(r); ++i) all += PQgetvalue(r, i, 0);
        PQclear(r);
        PQfinish(c);
        return all;
    }
    TempDir dir;
    std::unique_ptr<TransferStore> owned;
    TransferStore& store() { return *owned; }
};

INSTANTIATE_TEST_SUITE_P(Backends, TransferStoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST_P(TransferStoreTest, ATextIsTakenOnceAndUnknownCodesAreRefused) {
    const std::string text = "{\"格式\": \"银河放置存档\", \"文件\": {}}\n";
    const std::string hash = TransferCodeHash("K7QM3FXD92WP");
    ASSERT_EQ(store().Put(hash, text, kNow, kExpires, 5), Put::Stored);
    EXPECT_EQ(store().Put(hash, "other", kNow, kExpires, 5), Put::Exists);
    EXPECT_EQ(store().Count().transfers, 1);
    EXPECT_EQ(store().Count().text_bytes, static_cast<int64_t>(text.size()));
    EXPECT_EQ(store().Take(TransferCodeHash("K7QM3FXD92WQ"), kNow + 1, 5).kind, Kind::Refused);
    TransferTake got = store().Take(hash, kNow + 10, 5);
    EXPECT_EQ(got.kind, Kind::Taken);
    EXPECT_EQ(got.text, text);
    EXPECT_EQ(got.uploaded, kNow);
    EXPECT_EQ(store().Take(hash, kNow + 11, 5).kind, Kind::Refused);
    EXPECT_EQ(store().Count().transfers, 0);
    // Hostile keys are only ever data.
    EXPECT_EQ(store().Take("' OR 1=1; --", kNow, 5).kind, Kind::Refused);
}

TEST_P(TransferStoreTest, AnExpiredTransferIsRefusedAndDeleted) {
    const std::string a = TransferCodeHash("AAAAAAAAAAAA"), b = TransferCodeHash("BBBBBBBBBBBB");
    ASSERT_EQ(store().Put(a, "a", kNow, kNow + 100, 5), Put::Stored);
    ASSERT_EQ(store().Put(b, "b", kNow, kNow + 200, 5), Put::Stored);
    EXPECT_EQ(store().Take(a, kNow + 100, 5).kind, Kind::Refused);  // expiry is the first second it fails
    EXPECT_EQ(store().DeleteExpired(kNow + 150), 1);
    EXPECT_EQ(store().Count().transfers, 1);
    EXPECT_EQ(store().Take(b, kNow + 199, 5).text, "b");
    EXPECT_EQ(store().DeleteExpired(kNow + 10'000), 0);
}

TEST_P(TransferStoreTest, OnlyTheHashOfACodeIsStored) {
    const std::string code = NewTransferCode();
    ASSERT_EQ(store().Put(TransferCodeHash(code), "the text", kNow, kExpires, 5), Put::Stored);
    owned.reset();  // closed: the file holds all it will
    owned = Open();
    const std::string bytes = Stored();
    EXPECT_NE(bytes.find("the text"), std::string::npos);
    EXPECT_NE(bytes.find(TransferCodeHash(code)), std::string::npos);
    EXPECT_EQ(bytes.find(code), std::string::npos);
    EXPECT_EQ(bytes.find(save_text::FormatTransferCode(code)), std::string::npos);
}

// 200 downloads of one code at once, from four stores on one database (four servers), over
// several codes: every code is taken exactly once.
TEST_P(TransferStoreTest, RacingDownloadsAcrossServersTakeATextExactlyOnce) {
    std::vector<std::unique_ptr<TransferStore>> servers;
    for (int i = 0; i < 4; ++i) servers.push_back(Open());
    for (int round = 0; round < 3; ++round) {
        const std::string hash = TransferCodeHash(NewTransferCode());
        const std::string text = "save " + std::to_string(round);
        ASSERT_EQ(store().Put(hash, text, kNow, kExpires, 5), Put::Stored);
        std::atomic<int> taken{0}, refused{0}, other{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 200; ++t) {
            threads.emplace_back([&, t] {
                while (!go) std::this_thread::yield();
                TransferTake r = servers[t % 4]->Take(hash, kNow + 1, 30);
                if (r.kind == Kind::Taken && r.text == text)
                    ++taken;
                else if (r.kind == Kind::Refused)
                    ++refused;
                else
                    ++other;
            });
        }
        go = true;
        for (auto& th : threads) th.join();
        EXPECT_EQ(taken.load(), 1) << round;
        EXPECT_EQ(refused.load(), 199) << round;
        EXPECT_EQ(other.load(), 0) << round;
    }
}

}  // namespace
}  // namespace server::test
