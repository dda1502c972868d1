// The code store failing under a running server: locked by another process, deleted or replaced.
// Redeems answer 503 within the documented wait (the code is not used), the text endpoints never
// wait for the store, and the problem is logged.
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "fixture.hpp"
#include "postgres.hpp"
#include "server/code_store.hpp"

namespace server::test {
namespace {

constexpr const char* kReward = R"([{"资源":"能源","数量":7}])";
const std::string kPrefix = "/duihuanma/yinhekenhuang/";

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

TEST_F(ServerTest, ALockedDatabaseAnswers503WhileTextsGoOn) {
    ServerOptions options;
    options.db_wait_seconds = 0.5;
    StartServer(options);
    dir.Write("version.txt", "1.3");
    srv->codes().Add("LOCKED", kReward, 1, std::nullopt, now);
    // Another process holds the write lock (here: another connection in this one).
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / kCodeDatabase).c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);

    std::thread redeem([&] {
        const auto start = std::chrono::steady_clock::now();
        auto r = Get(kPrefix + "LOCKED");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 503);
        EXPECT_LT(Seconds(start), 2.0) << "a redeem waits for the database only a short time";
    });
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Get("/qita/yinhekenhuang/BanBenJiaoYan")->body, "1.3");
        EXPECT_LT(Seconds(start), 0.3) << "the text endpoints never wait for the database";
    }
    redeem.join();
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(Logged("redeems answered 503, the code store is unavailable: database locked"));
    EXPECT_EQ(Get(kPrefix + "LOCKED")->status, 200) << "the refused redeem did not use the code";
}

TEST_F(ServerTest, ADeletedOrReplacedDatabaseIsNotServedFromTheOldFile) {
    StartServer();
    srv->codes().Add("KEPT", kReward, std::nullopt, std::nullopt, now);
    const std::string db = (dir.path() / kCodeDatabase).string();
    // The database with its write-ahead log and index, moved as one.
    auto move_all = [](const std::string& from, const std::string& to) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::error_code ec;
            std::filesystem::rename(from + suffix, to + suffix, ec);
        }
    };
    const std::string aside = (dir.path() / "aside.sqlite3").string();
    move_all(db, aside);
    EXPECT_EQ(Get(kPrefix + "KEPT")->status, 503) << "deleted";
    EXPECT_TRUE(Logged("is gone"));
    // An admin command now makes a new file, which the running server has not opened.
    OpenSqliteStore(db)->Add("NEW", kReward, std::nullopt, std::nullopt, now);
    EXPECT_EQ(Get(kPrefix + "NEW")->status, 503) << "replaced";
    EXPECT_EQ(Get(kPrefix + "KEPT")->status, 503) << "replaced";
    EXPECT_TRUE(Logged("was replaced"));
    move_all(db, (dir.path() / "new.sqlite3").string());
    move_all(aside, db);  // the original is back
    EXPECT_EQ(Get(kPrefix + "KEPT")->status, 200);
}

// The write-ahead log deleted under the running server: redeems answer 503 with a log line
// instead of committing into the unlinked file, and what was answered before is in the database
// file, which is all a restart after a crash (kill -9) finds.
TEST_F(ServerTest, ADeletedWriteAheadLogAnswers503AndKeepsWhatWasAnswered) {
    StartServer();
    srv->codes().Add("FIVE", kReward, 5, std::nullopt, now);
    auto redeem = [&](const char* installation) {
        return Client()->Get(kPrefix + "FIVE", {{kInstallationHeader, installation}})->status;
    };
    EXPECT_EQ(redeem("first"), 200);
    EXPECT_EQ(redeem("second"), 200);
    const auto db = dir.path() / kCodeDatabase;
    ASSERT_TRUE(std::filesystem::remove(db.string() + "-wal"));
    EXPECT_EQ(redeem("third"), 503);
    EXPECT_TRUE(Logged("write-ahead log " + db.string() + "-wal is gone"));
    // The database file alone, as a crash of the server would leave it.
    TempDir after;
    std::filesystem::copy_file(db, after.path() / kCodeDatabase);
    auto reopened = OpenSqliteStore(after.path() / kCodeDatabase);
    const auto five = reopened->Find("FIVE");
    ASSERT_TRUE(five) << "the code, added before the log was deleted, is lost";
    EXPECT_EQ(five->uses, 2) << "the two answered redeems, and nothing else";
}

TEST_F(ServerTest, DataFilesAreTheOwnersOnly) {
    dir.Write("version.txt", "1.3");
    std::filesystem::remove_all(dir.path());
    ServerOptions options;
    options.port_file = dir.path() / "port";
    StartServer(options);
    struct stat st {};
    ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the data folder";
    ASSERT_EQ(::stat((dir.path() / kCodeDatabase).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the database";
    ASSERT_EQ(::stat((dir.path() / "port").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the port file";
}

// Two server instances sharing one PostgreSQL: 200 players at once, each from their own
// installation, for a code of N uses give exactly N rewards; a winner asking the other server
// again gets the same reward without a use.
TEST(SharedStore, TwoServersOnOnePostgresGiveExactlyTheUsesAllowed) {
    GI_REQUIRE_POSTGRES(pg);
    pg->Reset();
    TempDir a_dir, b_dir;
    auto make = [](const TempDir& d) {
        ServerOptions o;
        o.data_dir = d.path();
        o.db = "postgresql";
        o.db_connections = 4;
        o.port = 0;
        o.threads = 2;
        o.rate_per_second = 0;
        o.redeem_per_minute = 0;
        o.max_connections_per_address = 0;
        o.db_wait_seconds = 10;
        o.log = [](std::string_view) {};
        return std::make_unique<GameServer>(o);
    };
    auto a = make(a_dir), b = make(b_dir);
    ASSERT_TRUE(a->Start());
    ASSERT_TRUE(b->Start());
    constexpr int kUses = 37;
    a->codes().Add("SHARED", kReward, kUses, std::nullopt, 1'700'000'000);
    std::atomic<int> wins{0}, refusals{0}, other{0};
    std::vector<std::string> winners(200);
    std::vector<std::thread> players;
    for (int i = 0; i < 200; ++i)
        players.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", (i % 2 ? a : b)->port());
            c.set_read_timeout(20, 0);
            const std::string id = "player" + std::to_string(i);
            auto r = c.Get(kPrefix + "SHARED", {{kInstallationHeader, id}});
            if (r && r->status == 200) {
                ++wins;
                winners[i] = id;
            } else if (r && r->status == 404) {
                ++refusals;
            } else {
                ++other;
            }
        });
    for (auto& p : players) p.join();
    EXPECT_EQ(wins.load(), kUses);
    EXPECT_EQ(refusals.load(), 200 - kUses);
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(b->codes().Find("SHARED")->uses, kUses);
    for (int i = 0; i < 200; ++i) {
        if (winners[i].empty()) continue;
        httplib::Client c("127.0.0.1", (i % 2 ? b : a)->port());  // the other server this time
        auto r = c.Get(kPrefix + "SHARED", {{kInstallationHeader, winners[i]}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body, NormaliseReward(kReward));
        break;
    }
    EXPECT_EQ(a->codes().Find("SHARED")->uses, kUses) << "asking again took no use";
}

// A server on the test PostgreSQL, with every request budget lifted (the test's clients all
// come from one address).
std::unique_ptr<GameServer> PostgresServer(const TempDir& d, int connections) {
    ServerOptions o;
    o.data_dir = d.path();
    o.db = "postgresql";
    o.db_connections = connections;
    o.port = 0;
    o.threads = 2;
    o.rate_per_second = 0;
    o.redeem_per_minute = 0;
    o.max_connections_per_address = 0;
    o.db_wait_seconds = 5;
    o.log = [](std::string_view) {};
    return std::make_unique<GameServer>(o);
}

// Every installation that got the reward, from a connection of the test's own.
std::set<std::string> RecordedInstallations(const std::string& code) {
    std::set<std::string> out;
    PGconn* c = PQconnectdb("");
    const char* values[] = {code.c_str()};
    PGresult* r = PQexecParams(c, "SELECT installation FROM redemptions WHERE code = $1;", 1, nullptr, values,
                               nullptr, nullptr, 0);
    for (int i = 0; i < PQntuples(r); ++i) out.insert(PQgetvalue(r, i, 0));
    PQclear(r);
    PQfinish(c);
    return out;
}

// Players redeeming from many installations while PostgreSQL crashes (every process killed at
// once, then recovery from its write-ahead log): every redeem answered with the reward is still
// there afterwards, and the code counts exactly the uses recorded.
TEST(SharedStore, APostgresCrashUnderLoadLosesNoAnsweredRedeem) {
    GI_REQUIRE_POSTGRES(pg);
    pg->Reset();
    TempDir d;
    auto srv = PostgresServer(d, 4);
    ASSERT_TRUE(srv->Start());
    srv->codes().Add("CRASH", kReward, std::nullopt, std::nullopt, 1'700'000'000);
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::set<std::string> answered;
    std::atomic<int> before_crash{0};
    std::vector<std::thread> players;
    for (int t = 0; t < 16; ++t)
        players.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", srv->port());
            c.set_read_timeout(20, 0);
            for (int n = 0; !stop; ++n) {
                const std::string id = "p" + std::to_string(t) + "-" + std::to_string(n);
                auto r = c.Get(kPrefix + "CRASH", {{kInstallationHeader, id}});
                if (r && r->status == 200) {
                    std::lock_guard lock(mutex);
                    answered.insert(id);
                    ++before_crash;
                }
            }
        });
    while (before_crash < 300) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(pg->Restart("immediate"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    for (auto& p : players) p.join();
    const std::set<std::string> recorded = RecordedInstallations("CRASH");
    std::vector<std::string> lost;
    for (const std::string& id : answered)
        if (!recorded.count(id)) lost.push_back(id);
    EXPECT_TRUE(lost.empty()) << lost.size() << " of " << answered.size()
                              << " answered redeems are gone, e.g. " << lost.front();
    EXPECT_EQ(srv->codes().Find("CRASH")->uses, static_cast<int64_t>(recorded.size()));
    EXPECT_GE(answered.size(), 300u);
}

// After PostgreSQL restarts, the redeems that follow are answered at once: no pooled connection
// answers 503 for being cut by the restart.
TEST(SharedStore, AfterAPostgresRestartTheNextRedeemsAllSucceed) {
    GI_REQUIRE_POSTGRES(pg);
    pg->Reset();
    TempDir d;
    constexpr int kConnections = 4;
    auto srv = PostgresServer(d, kConnections);
    ASSERT_TRUE(srv->Start());
    srv->codes().Add("AGAIN", kReward, std::nullopt, std::nullopt, 1'700'000'000);
    // As many players at once as there are connections, so that every connection is used, then
    // one after another.
    auto round = [&](const std::string& tag) {
        std::vector<int> status(kConnections * 2, 0);
        std::vector<std::thread> players;
        for (int i = 0; i < kConnections * 2; ++i)
            players.emplace_back([&, i] {
                httplib::Client c("127.0.0.1", srv->port());
                c.set_read_timeout(20, 0);
                auto r = c.Get(kPrefix + "AGAIN", {{kInstallationHeader, tag + std::to_string(i)}});
                status[i] = r ? r->status : -1;
            });
        for (auto& p : players) p.join();
        for (int i = 0; i < kConnections; ++i) {
            httplib::Client c("127.0.0.1", srv->port());
            auto r = c.Get(kPrefix + "AGAIN", {{kInstallationHeader, tag + "-one-" + std::to_string(i)}});
            status.push_back(r ? r->status : -1);
        }
        return status;
    };
    for (int s : round("before")) ASSERT_EQ(s, 200);
    for (const char* mode : {"fast", "immediate"}) {
        ASSERT_TRUE(pg->Restart(mode));
        const auto after = round(std::string("after-") + mode);
        for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i], 200) << "redeem " << i << " after a restart (" << mode << ")";
    }
}

}  // namespace
}  // namespace server::test
