// The command line: code add, list and disable against a data folder, and usage errors.
#include <sstream>

#include "fixture.hpp"
#include "postgres.hpp"
#include "server/cli.hpp"
#include "server/code_store.hpp"

namespace server::test {
namespace {

// Runs the command line in-process against a temporary data folder and checks its exit status,
// output and errors; several tests then open the database directly to check the stored rows. Every
// run goes through Cli, which supplies the folder and a clock fixed at kNow, so printed times and
// states are predictable. Runs within a test share state only through the database, so their order
// matters: a code has to be added before it can be disabled, edited or refused as a duplicate.
// Status 0 means done, 1 an operation that failed and 2 a malformed command line.
constexpr int64_t kNow = 1'700'000'000;

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Takes args by value, because it puts the --data option in front of them. Options such as --db or
// --port given by a test therefore follow --data and still precede the subcommand.
CliRun Cli(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--data", dir.path().string()});
    std::ostringstream out, err;
    const int status = RunCommandLine(args, out, err, [] { return kNow; });
    return {status, out.str(), err.str()};
}

TEST(Cli, AddListAndDisableCodes) {
    TempDir dir;
    const std::string reward = R"([{"资源":"能源","数量":100000}])";
    EXPECT_EQ(Cli(dir, {"code", "add", "新春快乐", "--reward", reward, "--max-uses", "100", "--expires",
                        "1700003600"})
                  .status,
              0);
    EXPECT_EQ(Cli(dir, {"code", "add", "FOREVER", "--reward", reward}).status, 0);
    // An expiry equal to the current time already counts as expired: kNow is 22:13:20, and the
    // listing below shows this code with that time and the state "expired".
    EXPECT_EQ(Cli(dir, {"code", "add", "GONE", "--reward", reward, "--expires", std::to_string(kNow)}).status,
              0);
    EXPECT_EQ(Cli(dir, {"code", "disable", "FOREVER"}).status, 0);

    const CliRun list = Cli(dir, {"code", "list"});
    EXPECT_EQ(list.status, 0);
    // All three codes are added at the same clock time, and the rows come out in byte order of the
    // code, not in the order of the add commands. The ASCII names therefore precede the Chinese
    // one, which was added first.
    EXPECT_EQ(list.out,
              "code\tuses\tmax_uses\texpires\tstate\treward\n"
              "FOREVER\t0\tunlimited\tnever\tdisabled\t" +
                  reward +
                  "\n"
                  "GONE\t0\tunlimited\t2023-11-14T22:13:20Z\texpired\t" +
                  reward +
                  "\n"
                  "新春快乐\t0\t100\t2023-11-14T23:13:20Z\tactive\t" +
                  reward + "\n");

    // Opens the file the commands wrote, which shows that the printed states agree with what a
    // redeem does: the active code is granted and the disabled one is not.
    auto store = OpenSqliteStore(dir.path() / kCodeDatabase);
    EXPECT_TRUE(store->Redeem("新春快乐", kNow));
    EXPECT_FALSE(store->Redeem("FOREVER", kNow));
}

TEST(Cli, UsedUpCodesShowAsSuch) {
    TempDir dir;
    Cli(dir, {"code", "add", "ONE", "--reward", R"([{"资源":"粮食","数量":1}])", "--max-uses", "1"});
    // Spends the single use through the store, since this must happen between the add and the
    // listing. The row then reads 1 use of 1, and the state changes to used-up although the code
    // never expires.
    OpenSqliteStore(dir.path() / kCodeDatabase)->Redeem("ONE", kNow);
    EXPECT_NE(Cli(dir, {"code", "list"}).out.find("ONE\t1\t1\tnever\tused-up\t"), std::string::npos);
}

TEST(Cli, FailuresAndUsageErrorsSayWhatIsWrong) {
    TempDir dir;
    const std::string reward = R"([{"资源":"能源","数量":1}])";
    // DUP must exist before the table runs: the duplicate add and both edits of DUP depend on it.
    Cli(dir, {"code", "add", "DUP", "--reward", reward});
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err_has;
    };
    // The status separates the two kinds of failure. "--max-uses many" cannot be parsed as a
    // number and gives 2, while "--max-uses 0" parses but is refused as a value and gives 1. Each
    // err_has is only a fragment, so the rest of a message may change freely.
    const Case cases[] = {
        {{"code", "add", "DUP", "--reward", reward}, 1, "already exists"},
        {{"code", "disable", "NOPE"}, 1, "no code"},
        {{"code", "add", "X", "--reward", "[{\"资源\":\"能源\"}]"}, 1, "数量"},
        {{"code", "add", "X", "--reward", "nonsense"}, 1, "not valid JSON"},
        {{"code", "add", "X", "--reward", reward, "--max-uses", "0"}, 1, "at least 1"},
        {{"code", "add", "X"}, 2, "--reward"},
        {{"code", "add", "X", "--reward", reward, "--max-uses", "many"}, 2, "needs a number"},
        {{"code", "add", "X", "--reward", reward, "--max-uses"}, 2, "needs a value"},
        {{"code", "add", "X", "--reward", reward, "--colour", "red"}, 2, "unexpected argument"},
        {{"code", "add"}, 2, "needs a CODE"},
        {{"code", "list", "extra"}, 2, "unexpected argument"},
        {{"code", "rename"}, 2, "unknown code command"},
        {{"code"}, 2, "add, list, disable, enable"},
        {{"code", "enable", "NOPE"}, 1, "no code"},
        {{"code", "delete", "NOPE"}, 1, "no code"},
        {{"code", "edit", "NOPE", "--max-uses", "3"}, 1, "no code"},
        {{"code", "edit", "DUP"}, 2, "needs --reward, --max-uses or --expires"},
        {{"code", "edit", "DUP", "--max-uses", "0"}, 1, "at least 1"},
        {{"code", "redemptions", "NOPE"}, 1, "no code"},
        {{"code", "import", (dir.path() / "missing.csv").string()}, 1, "cannot read"},
        {{"--port", "70000"}, 2, "0 to 65535"},
        {{"--rate", "nan"}, 2, "finite"},
        {{"--frobnicate"}, 2, "unknown argument"},
    };
    for (const Case& c : cases) {
        const CliRun r = Cli(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    }
    // DUP is the one row expected. Every attempt to add X failed, whether at parsing or at
    // validation, and none may leave a code behind.
    EXPECT_EQ(OpenSqliteStore(dir.path() / kCodeDatabase)->List().size(), 1u) << "no failed add left a row";
}

TEST(Cli, ServingFailsCleanlyWhenThePortIsTaken) {
    TempDir dir;
    // Stays in scope during the run below, so the port is still held when the command line tries
    // to serve on it. Without a "code" subcommand, the arguments lead to serving.
    httplib::Server holder;
    const int port = holder.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    const CliRun r = Cli(dir, {"--port", std::to_string(port)});
    EXPECT_EQ(r.status, 1);
}

// Enable, edit, delete, the redemptions of a code and the audit lines of every change.
TEST(Cli, AdminChangesAreMadeAndAudited) {
    TempDir dir;
    const std::string reward = R"([{"资源":"能源","数量":1}])";
    ASSERT_EQ(Cli(dir, {"code", "add", "EDITME", "--reward", reward, "--max-uses", "1"}).status, 0);
    EXPECT_EQ(Cli(dir, {"code", "disable", "EDITME"}).out, "disabled EDITME\n");
    EXPECT_EQ(Cli(dir, {"code", "enable", "EDITME"}).out, "enabled EDITME\n");
    // "unlimited" removes the limit of 1 set by the add, which the store reports as nullopt rather
    // than as a number.
    EXPECT_EQ(Cli(dir, {"code", "edit", "EDITME", "--max-uses", "unlimited", "--reward",
                        R"([{"资源":"粮食","数量":9}])", "--expires", "1700003600"})
                  .status,
              0);
    {
        // The inner scope closes this store before the next command opens the same file. The
        // redeem made here also supplies the row that "code redemptions" prints later.
        auto store = OpenSqliteStore(dir.path() / kCodeDatabase);
        const CodeInfo c = *store->Find("EDITME");
        EXPECT_EQ(c.max_uses, std::nullopt);
        EXPECT_EQ(c.reward, R"([{"资源":"粮食","数量":9}])");
        EXPECT_EQ(c.expires_at, 1700003600);
        EXPECT_FALSE(c.disabled);
        CodeStore::RedeemRequest r{"EDITME", "inst-1", "203.0.113.7"};
        EXPECT_EQ(store->RedeemBatch({r}, kNow, 2.0).front().kind, RedeemResult::Kind::Taken);
    }
    // "never" clears the expiry set by the previous edit, as "unlimited" does for the uses.
    EXPECT_EQ(Cli(dir, {"code", "edit", "EDITME", "--expires", "never"}).status, 0);
    EXPECT_EQ(OpenSqliteStore(dir.path() / kCodeDatabase)->Find("EDITME")->expires_at, std::nullopt);
    EXPECT_EQ(Cli(dir, {"code", "redemptions", "EDITME"}).out,
              "installation\tat\taddress\ninst-1\t2023-11-14T22:13:20Z\t203.0.113.7\n");
    EXPECT_EQ(Cli(dir, {"code", "delete", "EDITME"}).out, "deleted EDITME\n");
    EXPECT_FALSE(OpenSqliteStore(dir.path() / kCodeDatabase)->Find("EDITME"));

    const std::string audit = Cli(dir, {"code", "audit"}).out;
    std::vector<std::string> actions;
    std::istringstream lines(audit);
    std::string line;
    // Takes the header off first, so that the loop sees only entries and can require EDITME in
    // each of them.
    std::getline(lines, line);
    EXPECT_EQ(line, "at\twho\taction\tcode\tdetail");
    while (std::getline(lines, line)) {
        // The three tabs end the at, who and action columns, so the action is the text between t2
        // and t3.
        const auto t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1);
        actions.push_back(line.substr(t2 + 1, t3 - t2 - 1));
        EXPECT_NE(line.find("\tEDITME\t"), std::string::npos) << line;
    }
    // Two edits were run, so two are listed. The redeem and the "redemptions" query leave no audit
    // line.
    EXPECT_EQ(actions, (std::vector<std::string>{"add", "disable", "enable", "edit", "edit", "delete"}));
    // The detail has its own fixed order of reward, uses and expiry, although the command gave
    // --max-uses first.
    EXPECT_NE(audit.find("edit\tEDITME\treward [{\"资源\":\"粮食\",\"数量\":9}], max uses unlimited, expires "
                         "2023-11-14T23:13:20Z"),
              std::string::npos)
        << audit;
}

// A bulk import from CSV or JSON is one transaction: every code, or none when one is invalid or
// already exists.
TEST(Cli, ImportAddsEveryCodeOfAFileOrNone) {
    TempDir dir;
    // Covers CRLF line ends, doubled quotes inside quoted fields and a comma inside a code. An
    // empty expires field means no expiry, as the SPRING check below shows.
    dir.Write("codes.csv",
              "code,reward,max_uses,expires\r\n"
              "SPRING,\"[{\"\"资源\"\":\"\"能源\"\",\"\"数量\"\":5}]\",10,\r\n"
              "\"WITH,COMMA\",\"[{\"\"资源\"\":\"\"粮食\"\",\"\"数量\"\":1}]\",,1700003600\r\n");
    // The reward may be a JSON array or a string holding one. SUMMER leaves out expires and AUTUMN
    // sets it to null.
    dir.Write("codes.json", R"([{"code": "SUMMER", "reward": [{"资源": "能源", "数量": 6}], "max_uses": 2},
                               {"code": "AUTUMN", "reward": "[{\"资源\":\"能源\",\"数量\":7}]", "expires": null}])");
    // In this file and in bad.csv the valid entry comes first, so an import that stored entries as
    // it went would leave NEW or GOOD behind.
    dir.Write("again.json", R"([{"code": "NEW", "reward": [{"资源": "能源", "数量": 1}]},
                              {"code": "SPRING", "reward": [{"资源": "能源", "数量": 1}]}])");
    dir.Write("bad.csv",
              "code,reward\nGOOD,\"[{\"\"资源\"\":\"\"能源\"\",\"\"数量\"\":1}]\"\nBAD,not json\n");
    dir.Write("twice.json", R"([{"code": "T", "reward": [{"资源": "能源", "数量": 1}]},
                              {"code": "T", "reward": [{"资源": "能源", "数量": 1}]}])");
    // Has to run before again.json, whose refusal depends on SPRING being stored already.
    EXPECT_EQ(Cli(dir, {"code", "import", (dir.path() / "codes.csv").string()}).out, "imported 2 codes\n");
    EXPECT_EQ(Cli(dir, {"code", "import", (dir.path() / "codes.json").string()}).out, "imported 2 codes\n");
    const struct {
        const char* file;
        const char* err_has;
    } refused[] = {
        {"again.json", "already exist: SPRING"},
        {"bad.csv", "entry 2 (BAD): reward is not valid JSON"},
        {"twice.json", "\"T\" is given twice"},
    };
    for (const auto& r : refused) {
        const CliRun run = Cli(dir, {"code", "import", (dir.path() / r.file).string()});
        EXPECT_EQ(run.status, 1) << r.file;
        EXPECT_NE(run.err.find(r.err_has), std::string::npos) << run.err;
    }
    auto store = OpenSqliteStore(dir.path() / kCodeDatabase);
    const auto codes = store->List();
    // Two codes from each accepted file; NEW, GOOD and T must be absent.
    ASSERT_EQ(codes.size(), 4u) << "nothing of the refused files";
    EXPECT_EQ(store->Find("SPRING")->max_uses, 10);
    EXPECT_EQ(store->Find("SPRING")->expires_at, std::nullopt);
    EXPECT_EQ(store->Find("WITH,COMMA")->expires_at, 1700003600);
    EXPECT_EQ(store->Find("SUMMER")->reward, R"([{"资源":"能源","数量":6}])");
    EXPECT_EQ(store->Find("AUTUMN")->max_uses, std::nullopt);
    EXPECT_EQ(store->AuditLog().size(), 4u) << "an audit line for each imported code";
}

// The same import into PostgreSQL through the command line: a thousand codes in one run.
TEST(Cli, ImportIntoPostgres) {
    GI_REQUIRE_POSTGRES(pg);
    // The database outlives a single test, unlike the temporary folder, and the exact counts of
    // 1000 below need it to start empty.
    pg->Reset();
    TempDir dir;
    std::string csv = "code,reward,max_uses\n";
    for (int i = 0; i < 1000; ++i)
        csv += "BULK" + std::to_string(i) + ",\"[{\"\"资源\"\":\"\"能源\"\",\"\"数量\"\":1}]\",3\n";
    dir.Write("bulk.csv", csv);
    // FRESH is new but shares the file with BULK7, which the first import stored, so neither may
    // be added.
    dir.Write("again.csv",
              "code,reward\nFRESH,\"[{\"\"资源\"\":\"\"能源\"\",\"\"数量\"\":1}]\"\nBULK7,\"[{\"\"资源\"\":"
              "\"\"能源\"\",\"\"数量\"\":1}]\"\n");
    EXPECT_EQ(Cli(dir, {"--db", "postgresql", "code", "import", (dir.path() / "bulk.csv").string()}).out,
              "imported 1000 codes\n");
    const CliRun again =
        Cli(dir, {"--db", "postgresql", "code", "import", (dir.path() / "again.csv").string()});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already exist: BULK7"), std::string::npos) << again.err;
    auto store = OpenPostgresStore(1);
    EXPECT_EQ(store->List().size(), 1000u);
    EXPECT_FALSE(store->Find("FRESH"));
    EXPECT_EQ(store->Find("BULK999")->max_uses, 3);
    // One line for each code of the first import; the refused one adds none.
    EXPECT_EQ(store->AuditLog().size(), 1000u);
}

}  // namespace
}  // namespace server::test
