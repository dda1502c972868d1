// Redeem codes in both stores, SQLite and PostgreSQL, by the same cases: reward validation, uses,
// expiry, disabling, listing, atomic redeems and the per-installation record.
#include <atomic>
#include <thread>
#include <vector>

#include "fixture.hpp"
#include "postgres.hpp"
#include "server/code_store.hpp"

namespace server::test {
namespace {

// Checks the rules of the code store by running the same cases against SQLite and PostgreSQL, so a
// difference between the backends shows up as a failure of one parameter. The fixture opens a
// store on empty data for each test, and Open can be called again for a second store on the same
// data, which the reopening and concurrency tests use. Time is passed into the calls that depend
// on it, so expiry is tested by changing an argument rather than by waiting. Reward normalisation
// and files that cannot be opened are tested without the fixture.
constexpr const char* kReward = R"([{"资源":"能源","数量":100000},{"资源":"粮食","数量":5000}])";
constexpr int64_t kNow = 1'700'000'000;

TEST(NormaliseReward, AcceptsRecordListsAndExplainsTheRest) {
    struct Case {
        std::string json;
        std::string normalised;  // empty = refused
    };
    // Accepted rewards come back compact, with 资源 before 数量 and other keys such as 备注 dropped.
    // Amounts run from 0 to 9223372036854775807, the largest int64_t; one more is refused, as are
    // negative, fractional and quoted numbers.
    const Case cases[] = {
        {kReward, R"([{"资源":"能源","数量":100000},{"资源":"粮食","数量":5000}])"},
        {R"( [ { "数量" : 7 , "资源" : "铁矿", "备注": "x" } ] )", R"([{"资源":"铁矿","数量":7}])"},
        {R"([{"资源":"能源","数量":9223372036854775807}])",
         R"([{"资源":"能源","数量":9223372036854775807}])"},
        {R"([{"资源":"能源","数量":0}])", R"([{"资源":"能源","数量":0}])"},
        {"", ""},
        {"not json", ""},
        {"[]", ""},
        {R"({"资源":"能源","数量":1})", ""},
        {R"([1])", ""},
        {R"([{"资源":"能源"}])", ""},
        {R"([{"数量":1}])", ""},
        {R"([{"资源":"","数量":1}])", ""},
        {R"([{"资源":7,"数量":1}])", ""},
        {R"([{"资源":"能源","数量":1.5}])", ""},
        {R"([{"资源":"能源","数量":"100"}])", ""},
        {R"([{"资源":"能源","数量":-1}])", ""},
        {R"([{"资源":"能源","数量":9223372036854775808}])", ""},
    };
    for (const Case& c : cases) {
        if (c.normalised.empty())
            EXPECT_THROW(NormaliseReward(c.json), StoreError) << c.json;
        else
            EXPECT_EQ(NormaliseReward(c.json), c.normalised) << c.json;
    }
}

// Holds the backend under test, chosen by the string parameter. Tests use store() for the main
// connection and Open() for another one.
class CodeStoreTest : public ::testing::TestWithParam<std::string> {
  protected:
    // PostgreSQL data is shared between tests, so it is reset before the store opens. SQLite needs
    // no reset, because each test has its own folder.
    void SetUp() override {
        if (GetParam() == "postgresql") {
            GI_REQUIRE_POSTGRES(pg);
            pg->Reset();
        }
        owned = Open();
    }
    // Each call returns a separate store on the same file or database, so changes made through one
    // are visible through the other.
    std::unique_ptr<CodeStore> Open() {
        return GetParam() == "sqlite" ? OpenSqliteStore(dir.path() / "codes.sqlite3") : OpenPostgresStore(2);
    }
    // Declared before owned so that it is destroyed after it: the store closes its file before the
    // folder goes away.
    TempDir dir;
    std::unique_ptr<CodeStore> owned;
    CodeStore& store() { return *owned; }
};

// The name generator puts the backend in the test name, as in
// Backends/CodeStoreTest.UnlimitedCodeNeverRunsOut/sqlite, where GoogleTest would otherwise use an
// index.
INSTANTIATE_TEST_SUITE_P(Backends, CodeStoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// This form of Redeem names no installation, so every successful call takes a use: two succeed,
// the third returns nullopt and the count stays at 2.
TEST_P(CodeStoreTest, LimitedCodeGivesItsRewardUntilItsUsesAreSpent) {
    ASSERT_EQ(store().Add("WELCOME", kReward, 2, std::nullopt, kNow), CodeStore::AddResult::Added);
    EXPECT_EQ(store().Redeem("WELCOME", kNow), NormaliseReward(kReward));
    EXPECT_EQ(store().Redeem("WELCOME", kNow), NormaliseReward(kReward));
    EXPECT_EQ(store().Redeem("WELCOME", kNow), std::nullopt);
    EXPECT_EQ(store().Find("WELCOME")->uses, 2) << "refused redeems are not counted";
}

TEST_P(CodeStoreTest, UnlimitedCodeNeverRunsOut) {
    store().Add("ALL", kReward, std::nullopt, std::nullopt, kNow);
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(store().Redeem("ALL", kNow));
    EXPECT_EQ(store().Find("ALL")->uses, 50);
}

// The expiry is the first second at which the code no longer works: with kNow + 10, a redeem at
// kNow + 9 succeeds and one at kNow + 10 does not.
TEST_P(CodeStoreTest, CodeWorksUntilItsExpiry) {
    store().Add("SOON", kReward, std::nullopt, kNow + 10, kNow);
    EXPECT_TRUE(store().Redeem("SOON", kNow + 9));
    EXPECT_FALSE(store().Redeem("SOON", kNow + 10));
    EXPECT_FALSE(store().Redeem("SOON", kNow + 1000));
}

TEST_P(CodeStoreTest, DisabledAndUnknownCodesAreRefused) {
    store().Add("OLD", kReward, std::nullopt, std::nullopt, kNow);
    // Disable reports whether the code exists, hence false for NOPE below.
    EXPECT_TRUE(store().Disable("OLD"));
    EXPECT_FALSE(store().Redeem("OLD", kNow));
    EXPECT_FALSE(store().Disable("NOPE"));
    EXPECT_FALSE(store().Redeem("NOPE", kNow));
    EXPECT_FALSE(store().Redeem("old", kNow)) << "codes are compared exactly";
}

TEST_P(CodeStoreTest, HostileCodeTextIsOnlyEverData) {
    // The quote would end a string literal if the code were pasted into SQL text. The redeem by
    // this exact name and the count of one row show that it is stored and compared as plain text.
    const std::string nasty = "x'; DROP TABLE codes; --";
    ASSERT_EQ(store().Add(nasty, kReward, 1, std::nullopt, kNow), CodeStore::AddResult::Added);
    EXPECT_FALSE(store().Redeem("' OR '1'='1", kNow));
    EXPECT_TRUE(store().Redeem(nasty, kNow));
    EXPECT_EQ(store().List().size(), 1u);
}

TEST_P(CodeStoreTest, AddRefusesDuplicatesAndBadValues) {
    EXPECT_EQ(store().Add("A", kReward, 1, std::nullopt, kNow), CodeStore::AddResult::Added);
    // The second add differs in both reward and uses, so an overwrite would show. A duplicate is
    // reported by the return value, whereas invalid values throw StoreError.
    EXPECT_EQ(store().Add("A", R"([{"资源":"粮食","数量":1}])", 5, std::nullopt, kNow),
              CodeStore::AddResult::Exists);
    EXPECT_EQ(store().Find("A")->reward, NormaliseReward(kReward)) << "a duplicate add changes nothing";
    EXPECT_THROW(store().Add("B", kReward, 0, std::nullopt, kNow), StoreError);
    EXPECT_THROW(store().Add("B", kReward, std::nullopt, 0, kNow), StoreError);
    EXPECT_THROW(store().Add("B", "[]", std::nullopt, std::nullopt, kNow), StoreError);
    EXPECT_THROW(store().Add("", kReward, std::nullopt, std::nullopt, kNow), StoreError);
    EXPECT_THROW(store().Add("a\nb", kReward, std::nullopt, std::nullopt, kNow), StoreError);
    EXPECT_FALSE(store().Find("B"));
}

TEST_P(CodeStoreTest, ListShowsEveryFieldInOrderOfCreation) {
    store().Add("潮汐", kReward, 3, kNow + 60, kNow);
    // Created one second later, yet its name sorts before 潮汐 in byte order. Finding it second
    // therefore shows that creation time decides the order, not the code.
    store().Add("FREE", kReward, std::nullopt, std::nullopt, kNow + 1);
    store().Redeem("潮汐", kNow);
    store().Disable("FREE");
    const auto list = store().List();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].code, "潮汐");
    EXPECT_EQ(list[0].max_uses, 3);
    EXPECT_EQ(list[0].uses, 1);
    EXPECT_EQ(list[0].expires_at, kNow + 60);
    EXPECT_FALSE(list[0].disabled);
    EXPECT_EQ(list[0].created_at, kNow);
    EXPECT_EQ(list[1].code, "FREE");
    EXPECT_EQ(list[1].max_uses, std::nullopt);
    EXPECT_EQ(list[1].expires_at, std::nullopt);
    EXPECT_TRUE(list[1].disabled);
}

TEST_P(CodeStoreTest, CodesSurviveReopeningTheDatabase) {
    store().Add("KEEP", kReward, 2, std::nullopt, kNow);
    store().Redeem("KEEP", kNow);
    // The first store stays open, so this is a second connection as well as a reopening. The uses
    // go one to each connection, and the first must then see the limit of 2 reached.
    auto reopened = Open();
    CodeStore& again = *reopened;
    EXPECT_EQ(again.Find("KEEP")->uses, 1);
    EXPECT_TRUE(again.Redeem("KEEP", kNow));
    EXPECT_FALSE(store().Redeem("KEEP", kNow)) << "both connections see the same count";
}

TEST(CodeStoreOpen, UnopenableFileThrows) {
    TempDir dir;
    EXPECT_THROW(OpenSqliteStore(dir.path() / "missing-folder" / "codes.sqlite3"), StoreError);
    // SQLite itself reads a file lazily, so opening one that is not a database can seem to
    // succeed. The throw is expected from OpenSqliteStore already, not from the first query.
    dir.Write("garbage.sqlite3", std::string(8192, 'z'));
    EXPECT_THROW(OpenSqliteStore(dir.path() / "garbage.sqlite3"), StoreError);
}

// Two stores on one file stand for the server and an admin command (or two servers).
TEST_P(CodeStoreTest, ConcurrentRedeemsNeverExceedTheUsesAllowed) {
    auto second = Open();
    CodeStore& other = *second;
    struct Case {
        const char* code;
        int64_t max_uses;
    };
    const Case cases[] = {{"ONCE", 1}, {"FIVE", 5}};
    for (const Case& c : cases) {
        store().Add(c.code, kReward, c.max_uses, std::nullopt, kNow);
        std::atomic<int> wins{0};
        std::vector<std::thread> threads;
        // Sixteen threads with four tries each make 64 redeems for at most 5 uses, split evenly
        // between the two stores so that they compete across connections as well as within one.
        for (int t = 0; t < 16; ++t) {
            // The thread number is captured by value because the loop goes on changing it. The
            // rest is captured by reference, which the join below makes valid by ending the
            // threads before those variables go.
            threads.emplace_back([&, t] {
                CodeStore& s = t % 2 ? store() : other;
                for (int i = 0; i < 4; ++i)
                    if (s.Redeem(c.code, kNow)) ++wins;
            });
        }
        for (auto& th : threads) th.join();
        EXPECT_EQ(wins.load(), c.max_uses) << c.code;
        // The stored count has to match the wins too: a redeem that was granted but not counted
        // would pass the check above.
        EXPECT_EQ(store().Find(c.code)->uses, c.max_uses) << c.code;
    }
}

using Kind = RedeemResult::Kind;

TEST_P(CodeStoreTest, AnInstallationGetsItsRewardAgainWithoutTakingAnotherUse) {
    store().Add("ONE", kReward, 1, kNow + 100, kNow);
    const std::string reward = NormaliseReward(kReward);
    struct Step {
        const char* installation;
        int64_t at;
        Kind kind;
    };
    // The steps run in order on a code with a single use. Once aaaa1111 has taken it, its record
    // is what counts: it gets the reward again with no uses left, and even at kNow + 500, after
    // the expiry at kNow + 100.
    const Step steps[] = {
        {"aaaa1111", kNow, Kind::Taken},
        {"aaaa1111", kNow, Kind::Again},  // the answer was lost: asked again
        {"bbbb2222", kNow, Kind::Refused},
        {"", kNow, Kind::Refused},              // an old client, without an installation
        {"aaaa1111", kNow + 500, Kind::Again},  // even once the code has expired
    };
    for (const Step& s : steps) {
        const RedeemResult r = store().Redeem("ONE", s.installation, s.at, 2.0);
        EXPECT_EQ(r.kind, s.kind) << s.installation << " " << r.why;
        if (s.kind != Kind::Refused) {
            EXPECT_EQ(r.reward, reward);
        }
    }
    EXPECT_EQ(store().Find("ONE")->uses, 1);
}

TEST_P(CodeStoreTest, ABatchOfRedeemsSeesEachRedeemBeforeIt) {
    store().Add("TWO", kReward, 2, std::nullopt, kNow);
    const std::vector<CodeStore::RedeemRequest> batch = {
        {"TWO", "first"}, {"TWO", "first"}, {"TWO", "second"}, {"TWO", "third"}, {"NONE", "first"}, {"", "x"},
    };
    // Results stand in the order of the requests. "first" takes one use and its repeat takes none,
    // "second" takes the other, and "third" finds both spent.
    const Kind want[] = {Kind::Taken, Kind::Again, Kind::Taken, Kind::Refused, Kind::Refused, Kind::Refused};
    const auto got = store().RedeemBatch(batch, kNow, 2.0);
    ASSERT_EQ(got.size(), batch.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].kind, want[i]) << i << " " << got[i].why;
    EXPECT_EQ(store().Find("TWO")->uses, 2);
}

TEST_P(CodeStoreTest, OneInstallationAskingManyTimesAtOnceTakesOneUse) {
    // Five uses leave room for several grants, so only recognising the installation can keep the
    // count at one. Of the 12 threads, one must get Taken and the other 11 Again.
    store().Add("FIVE", kReward, 5, std::nullopt, kNow);
    auto second = Open();
    std::atomic<int> taken{0}, again{0}, other{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 12; ++t)
        threads.emplace_back([&, t] {
            const RedeemResult r = (t % 2 ? store() : *second).Redeem("FIVE", "same-installation", kNow, 5.0);
            (r.kind == Kind::Taken ? taken : r.kind == Kind::Again ? again : other)++;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(taken.load(), 1);
    EXPECT_EQ(again.load(), 11);
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(store().Find("FIVE")->uses, 1);
}

TEST_P(CodeStoreTest, ARefusalSaysWhy) {
    using Refusal = RedeemResult::Refusal;
    store().Add("SPENT", kReward, 1, std::nullopt, kNow);
    store().Add("OLD", kReward, std::nullopt, kNow, kNow - 10);
    // Both reasons apply to this code, which fixes their order: disabling is reported ahead of
    // expiry.
    store().Add("OFF", kReward, std::nullopt, kNow - 5, kNow - 10);  // disabled and expired: disabled
    store().Disable("OFF");
    // Spent by a different installation from the one used in the loop, since "first" would be
    // given its reward again instead of a refusal.
    ASSERT_EQ(store().Redeem("SPENT", "first", kNow, 2.0).kind, Kind::Taken);
    const std::pair<const char*, Refusal> cases[] = {{"SPENT", Refusal::UsedUp},
                                                     {"OLD", Refusal::Expired},
                                                     {"OFF", Refusal::Disabled},
                                                     {"NONE", Refusal::Unknown}};
    for (const auto& [code, why] : cases) {
        const RedeemResult r = store().Redeem(code, "second", kNow, 2.0);
        EXPECT_EQ(r.kind, Kind::Refused) << code;
        EXPECT_EQ(r.refusal, why) << code;
    }
}

TEST_P(CodeStoreTest, AdminChangesEditEnableDeleteAndImport) {
    store().Add("A", kReward, 1, std::nullopt, kNow);
    // Edit: each field given is replaced, the others kept.
    CodeEdit more;
    // Only this field is set, so the edit leaves the reward and expiry alone. The later edit sets
    // those two and must in turn keep the 3.
    more.max_uses = 3;
    EXPECT_TRUE(store().Edit("A", more));
    EXPECT_FALSE(store().Edit("NONE", more));
    CodeEdit bad;
    bad.reward = "[]";
    // An edit validates its reward as an add does, and throws before anything is changed.
    EXPECT_THROW(store().Edit("A", bad), StoreError);
    CodeEdit later;
    later.expires_at = kNow + 60;
    later.reward = R"([{"资源":"铁矿","数量":2}])";
    EXPECT_TRUE(store().Edit("A", later));
    CodeInfo a = *store().Find("A");
    EXPECT_EQ(a.max_uses, 3);
    EXPECT_EQ(a.expires_at, kNow + 60);
    EXPECT_EQ(a.reward, R"([{"资源":"铁矿","数量":2}])");
    // Disable and enable again; the redemptions of a code, with the address.
    EXPECT_TRUE(store().Disable("A"));
    EXPECT_EQ(store().Redeem("A", "x", kNow, 2.0).kind, Kind::Refused);
    EXPECT_TRUE(store().Enable("A"));
    EXPECT_FALSE(store().Enable("NONE"));
    // Both requests fit within the limit of 3 set by the edit. The index picks the result for
    // inst-a, the second request.
    EXPECT_EQ(store().RedeemBatch({{"A", "inst-b", "2001:db8::1"}, {"A", "inst-a", ""}}, kNow, 2.0)[1].kind,
              Kind::Taken);
    const auto got = store().Redemptions("A");
    ASSERT_EQ(got.size(), 2u);
    // Both redeems happened at kNow, and inst-a is listed first although inst-b asked first, so
    // equal times are not listed in the order of the requests.
    EXPECT_EQ(got[0].installation, "inst-a");
    EXPECT_EQ(got[0].address, "");
    EXPECT_EQ(got[1].installation, "inst-b");
    EXPECT_EQ(got[1].address, "2001:db8::1");
    EXPECT_EQ(got[1].at, kNow);
    // Delete takes the records with the code; a new code of that name starts afresh.
    EXPECT_TRUE(store().Delete("A"));
    EXPECT_FALSE(store().Delete("A"));
    EXPECT_FALSE(store().Find("A"));
    store().Add("A", kReward, 1, std::nullopt, kNow);
    // inst-a had already redeemed the deleted code. Taken rather than Again shows that its old
    // record went with it.
    EXPECT_EQ(store().Redeem("A", "inst-a", kNow, 2.0).kind, Kind::Taken);
    // Import: all or nothing.
    const std::vector<NewCode> batch = {{"B1", kReward, 5, std::nullopt},
                                        {"B2", kReward, std::nullopt, kNow + 9}};
    // Import returns the codes that already exist, so an empty result means that all were added.
    EXPECT_TRUE(store().Import(batch, kNow).empty());
    // B3 is valid and comes before the clash, so its absence afterwards shows that nothing was
    // kept. B1 also keeps its 5 uses instead of taking the 1 given here.
    const std::vector<NewCode> clash = {{"B3", kReward, std::nullopt, std::nullopt},
                                        {"B1", kReward, 1, std::nullopt}};
    EXPECT_EQ(store().Import(clash, kNow), std::vector<std::string>{"B1"});
    EXPECT_FALSE(store().Find("B3"));
    EXPECT_EQ(store().Find("B1")->max_uses, 5);
    EXPECT_EQ(store().Find("B2")->expires_at, kNow + 9);
    const std::vector<NewCode> invalid = {{"B4", kReward, std::nullopt, std::nullopt},
                                          {"B5", "nope", 1, std::nullopt}};
    // An invalid entry throws, unlike a clash, which is returned. B4 precedes it and must not
    // remain.
    EXPECT_THROW(store().Import(invalid, kNow), StoreError);
    EXPECT_FALSE(store().Find("B4"));
    EXPECT_EQ(store().Check(2.0), "") << "the health check reads the store";
    // The audit lines, in order.
    store().Audit({kNow, "alice", "edit", "B1", "max uses 5"});
    store().Audit({kNow + 1, "bob", "delete", "B2", ""});
    const auto audit = store().AuditLog();
    // Only the two explicit Audit calls are counted: the edits, deletes and imports made on the
    // store above wrote no lines of their own, so a caller that wants a change audited has to
    // record it.
    ASSERT_EQ(audit.size(), 2u);
    EXPECT_EQ(audit[0].who, "alice");
    EXPECT_EQ(audit[1].action, "delete");
    EXPECT_EQ(audit[1].at, kNow + 1);
}

}  // namespace
}  // namespace server::test
