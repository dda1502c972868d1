// The command line: code add, list and disable against a data folder, and usage errors.
#include <sstream>

#include "fixture.hpp"
#include "server/cli.hpp"
#include "server/code_store.hpp"

namespace server::test {
namespace {

// Stands for 2023-11-14T22:13:20Z. A fixed clock keeps the expiry states and printed dates the
// same on every run.
constexpr int64_t kNow = 1'700'000'000;

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the command line inside the test process, with the data folder put in front of the
// arguments and the clock replaced by kNow. Calls share nothing but that folder, so what one
// command sees of another has been through the disk.
CliRun Cli(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--data", dir.path().string()});
    std::ostringstream out, err;
    const int status = RunCommandLine(args, out, err, [] { return kNow; });
    return {status, out.str(), err.str()};
}

TEST(Cli, AddListAndDisableCodes) {
    TempDir dir;
    const std::string reward = R"([{"资源":"能源","数量":100000}])";
    // 1700003600 is kNow plus 3600 seconds, so this code has an hour left and must be listed as
    // active.
    EXPECT_EQ(Cli(dir, {"code", "add", "新春快乐", "--reward", reward, "--max-uses", "100", "--expires",
                        "1700003600"})
                  .status,
              0);
    EXPECT_EQ(Cli(dir, {"code", "add", "FOREVER", "--reward", reward}).status, 0);
    // An expiry equal to the current time is accepted by add, yet the code already counts as
    // expired.
    EXPECT_EQ(Cli(dir, {"code", "add", "GONE", "--reward", reward, "--expires", std::to_string(kNow)}).status,
              0);
    EXPECT_EQ(Cli(dir, {"code", "disable", "FOREVER"}).status, 0);

    const CliRun list = Cli(dir, {"code", "list"});
    EXPECT_EQ(list.status, 0);
    // All three codes were created at the same kNow, and they are expected in byte order of the
    // code, not in the order they were added: ASCII letters come before the UTF-8 Chinese text.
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

    // Opens the same database directly, to show that redeeming obeys what the commands stored.
    auto store = OpenSqliteStore(dir.path() / kCodeDatabase);
    EXPECT_TRUE(store->Redeem("新春快乐", kNow));
    EXPECT_FALSE(store->Redeem("FOREVER", kNow));
}

TEST(Cli, UsedUpCodesShowAsSuch) {
    TempDir dir;
    Cli(dir, {"code", "add", "ONE", "--reward", R"([{"资源":"粮食","数量":1}])", "--max-uses", "1"});
    // Spends the one allowed use through the store itself. The temporary store is gone by the end
    // of the statement, before the list command runs.
    OpenSqliteStore(dir.path() / kCodeDatabase)->Redeem("ONE", kNow);
    // The columns are uses 1, max_uses 1 and no expiry, so the state comes from the spent uses
    // alone.
    EXPECT_NE(Cli(dir, {"code", "list"}).out.find("ONE\t1\t1\tnever\tused-up\t"), std::string::npos);
}

TEST(Cli, FailuresAndUsageErrorsSayWhatIsWrong) {
    TempDir dir;
    const std::string reward = R"([{"资源":"能源","数量":1}])";
    Cli(dir, {"code", "add", "DUP", "--reward", reward});
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err_has;
    };
    // Status 1 means the command was understood but could not be carried out, 2 that the arguments
    // themselves are wrong. So --max-uses 0, a number with a refused value, gives 1, while "many",
    // which is no number, gives 2.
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
        {{"code"}, 2, "add, list or disable"},
        {{"--port", "70000"}, 2, "0 to 65535"},
        {{"--rate", "nan"}, 2, "finite"},
        {{"--frobnicate"}, 2, "unknown argument"},
    };
    for (const Case& c : cases) {
        const CliRun r = Cli(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    }
    // DUP was added before the cases, all of which run on this folder, so one row means that none
    // of the refused adds was stored.
    EXPECT_EQ(OpenSqliteStore(dir.path() / kCodeDatabase)->List().size(), 1u) << "no failed add left a row";
}

TEST(Cli, ServingFailsCleanlyWhenThePortIsTaken) {
    TempDir dir;
    // Keeps the port bound for as long as it lives, that is until the test ends, so the command
    // below finds it taken.
    httplib::Server holder;
    const int port = holder.bind_to_any_port("127.0.0.1");
    // The library reports a failed bind as a negative port, and without a held port the test would
    // prove nothing.
    ASSERT_GT(port, 0);
    const CliRun r = Cli(dir, {"--port", std::to_string(port)});
    EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace server::test
