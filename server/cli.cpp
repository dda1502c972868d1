// Argument parsing and the code admin subcommands.
#include "server/cli.hpp"

#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>
#include <type_traits>

#include "server/code_store.hpp"
#include "server/game_server.hpp"

namespace server {
namespace {

// Turns a command line into either a running server or one administrative action on the code
// store. RunCommandLine collects flags in a ServerOptions until it meets the word code, which
// hands the rest of the same Args to CodeCommand; without that word, Serve runs the server until
// it stops. Flags that choose the store must therefore stand before code. A malformed command line
// is thrown as UsageError and ends in this text and exit status 2, while a std::exception ends in
// its message and status 1. Import files go through ReadImport, which is finished before the store
// is opened.
constexpr const char* kUsage =
    "usage:\n"
    "  galaxy-idle-server [--data DIR] [--db sqlite|postgresql] [--db-connections N] [--bind ADDR] [--port "
    "N] [--port-file FILE] [--threads N]\n"
    "                     [--rate N] [--burst N] [--redeem-rate N] [--redeem-burst N]\n"
    "                     [--max-connections N] [--max-network N] [--max-total N] [--queue N] [--db-wait "
    "SECONDS]\n"
    "                     [--web DIR] [--allow-origin ORIGIN] [--tls-cert FILE --tls-key FILE]\n"
    "                     [--trust-proxy ADDR[/BITS]] [--log FILE] [--log-max-mb N]\n"
    "                     [--log-keep N] [--log-rate N] [--log-codes] [--fast-commits]\n"
    "                     [--metrics-bind ADDR:PORT] [--guess-budget N]\n"
    "  galaxy-idle-server [--data DIR] [--db sqlite|postgresql] code add CODE --reward JSON [--max-uses N] "
    "[--expires UNIX]\n"
    "  galaxy-idle-server [--data DIR] [--db sqlite|postgresql] code list\n"
    "  galaxy-idle-server [--data DIR] [--db sqlite|postgresql] code disable|enable|delete CODE\n"
    "  galaxy-idle-server [--data DIR] [--db sqlite|postgresql] code edit CODE [--reward JSON]\n"
    "                     [--max-uses N|unlimited] [--expires UNIX|never]\n"
    "  galaxy-idle-server [--data DIR] [--db sqlite|postgresql] code import FILE.csv|FILE.json\n"
    "  galaxy-idle-server [--data DIR] [--db sqlite|postgresql] code redemptions CODE\n"
    "  galaxy-idle-server [--data DIR] [--db sqlite|postgresql] code audit\n"
    "PostgreSQL is found through libpq's environment (PGHOST, PGPORT, PGDATABASE, PGUSER, PGSERVICE)\n"
    "and its password file; no password is ever taken on the command line.\n";

// Not derived from std::exception, so RunCommandLine can catch it apart and print the usage text
// with it.
struct UsageError {
    std::string what;
};

// The whole text must be the number: from_chars skips no leading space and takes no plus sign, and
// the check of p refuses a rest, so "80", but neither " 80" nor "80x", is a port. A value too
// large for T comes back as an error in ec and is refused as well.
template <class T>
T ParseNumber(const std::string& flag, const std::string& text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || p != end || text.empty())
        throw UsageError{flag + " needs a number, got \"" + text + "\""};
    if constexpr (std::is_floating_point_v<T>) {
        // from_chars reads "inf" and "nan" as floating-point values, and a NaN would slip through
        // the range checks of the callers, as its comparisons are false.
        if (!std::isfinite(value)) throw UsageError{flag + " needs a finite number"};
    }
    return value;
}

int64_t SystemNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Gives the same form as the log's time stamps. gmtime_r fails when the year does not fit its int,
// as with a huge --expires; the plain number is shown then.
std::string UtcText(int64_t t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!gmtime_r(&tt, &tm)) return std::to_string(t);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// The system user running an admin command, for its audit line (and who sudo'ed, when so).
std::string Who() {
    // getpwuid returns null for a user id without an account entry, so the number stands in for
    // the name, e.g. "uid 1000".
    const passwd* pw = ::getpwuid(::geteuid());
    std::string who = pw ? pw->pw_name : "uid " + std::to_string(::geteuid());
    // Under sudo the effective user is the target, so the caller's name is added from the
    // environment, as in "root (sudo by operator)". It is left out when both names are the same.
    if (const char* sudo = std::getenv("SUDO_USER"); sudo && *sudo && who != sudo)
        who += " (sudo by " + std::string(sudo) + ")";
    return who;
}

// Reads an optional CSV field, where empty text or the word in none means no value. what is the
// start of the error message and already names the file and the record. As in ParseNumber, the
// whole text must be a number.
std::optional<int64_t> OptionalNumber(const std::string& what, const std::string& text, const char* none) {
    if (text.empty() || text == none) return std::nullopt;
    int64_t v = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size())
        throw StoreError(what + " needs a number, got \"" + text + "\"");
    return v;
}

// Fields of CSV text (RFC 4180: quoted fields may hold commas, quotes doubled and line breaks),
// one vector per record; blank lines are skipped.
std::vector<std::vector<std::string>> CsvRecords(const std::string& text) {
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> record;
    std::string field;
    // any records that the current line has begun a field, even an empty one. After "a," the field
    // is empty but any is true, so the line gives two fields, "a" and ""; a blank line leaves any
    // false and gives no record.
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Must be tested before the closing quote: inside quotes "" stands for one quote
            // character, so "a""b" reads as a"b. The extra ++i steps over the second quote.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            // A quote opens a quoted stretch wherever it stands, so ab"c,d" is the single field
            // abc,d.
            quoted = any = true;
        } else if (c == ',') {
            record.push_back(std::move(field));
            // A moved-from string has an unspecified value, so it is cleared before it is used for
            // the next field.
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            // CR LF counts as one line end, and a lone CR ends a line too.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (any || !field.empty()) record.push_back(std::move(field));
            if (!record.empty()) out.push_back(std::move(record));
            record.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (quoted) throw StoreError("the CSV file ends inside a quoted field");
    // The last line may lack a line end, so what has been collected is stored here by the same
    // rule as above.
    if (any || !field.empty()) record.push_back(std::move(field));
    if (!record.empty()) out.push_back(std::move(record));
    return out;
}

// The codes of an import file: a JSON array of {"code", "reward", "max_uses", "expires"} (reward
// as a JSON array or as its text; max_uses and expires may be null or left out), or CSV with the
// header line code,reward[,max_uses][,expires] (empty fields: unlimited, never).
std::vector<NewCode> ReadImport(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw StoreError("cannot read " + file.string());
    std::stringstream buf;
    buf << in.rdbuf();
    const std::string text = buf.str();
    std::vector<NewCode> out;
    // The format is chosen by content and not by the file's extension: spaces and the bytes of a
    // UTF-8 byte order mark are passed over, and a leading [ means JSON.
    const auto first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (first != std::string::npos && text[first] == '[') {
        // With exceptions switched off, bad JSON gives a discarded value, which is turned into an
        // error naming the file.
        const auto doc = nlohmann::json::parse(text, nullptr, false);
        if (doc.is_discarded() || !doc.is_array()) throw StoreError(file.string() + " is not a JSON array");
        for (std::size_t i = 0; i < doc.size(); ++i) {
            const auto& item = doc[i];
            // Entries are counted from 1 in messages, so doc[0] is "entry 1".
            const std::string where = file.string() + " entry " + std::to_string(i + 1) + ": ";
            if (!item.is_object() || !item.contains("code") || !item["code"].is_string() ||
                !item.contains("reward"))
                throw StoreError(where + "needs a text \"code\" and a \"reward\"");
            NewCode c;
            c.code = item["code"].get<std::string>();
            // A reward given as text is taken as it stands, while other JSON is turned back into
            // text, so that both end up in the same string field.
            c.reward = item["reward"].is_string() ? item["reward"].get<std::string>() : item["reward"].dump();
            for (const char* key : {"max_uses", "expires"}) {
                // A key that is absent or null leaves the optional unset, which means unlimited
                // uses or no expiry.
                if (!item.contains(key) || item[key].is_null()) continue;
                // A fraction, even 5.0, and a number in quotes are refused here.
                if (!item[key].is_number_integer())
                    throw StoreError(where + "\"" + key + "\" must be a whole number");
                (std::string(key) == "max_uses" ? c.max_uses : c.expires_at) = item[key].get<int64_t>();
            }
            out.push_back(std::move(c));
        }
        return out;
    }
    // The byte order mark is cut off first; otherwise it would stick to the first heading, which
    // would then not equal "code".
    const auto records = CsvRecords(text.substr(text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0));
    if (records.empty()) return out;
    // A column stays at -1 until its heading is found, and col below turns -1 into empty text.
    int code_col = -1, reward_col = -1, max_col = -1, exp_col = -1;
    // The left side picks the variable and the right side its value. An unknown heading picks
    // code_col and gives it its own value back, so that column is ignored: code,note,reward sets
    // code_col to 0 and reward_col to 2. Headings must match exactly, columns may come in a free
    // order, and of a repeated heading the last one counts.
    for (std::size_t i = 0; i < records[0].size(); ++i) {
        const std::string& h = records[0][i];
        (h == "code"       ? code_col
         : h == "reward"   ? reward_col
         : h == "max_uses" ? max_col
         : h == "expires"  ? exp_col
                           : code_col) = h == "code" || h == "reward" || h == "max_uses" || h == "expires"
                                            ? static_cast<int>(i)
                                            : code_col;
    }
    if (code_col < 0 || reward_col < 0)
        throw StoreError(file.string() +
                         ": the first line must name the columns: code,reward[,max_uses][,expires]");
    // Starts at 1 because record 0 is the header.
    for (std::size_t r = 1; r < records.size(); ++r) {
        const auto& rec = records[r];
        // A record shorter than the header, or a column the header lacks, reads as empty text, so
        // trailing optional fields can be left out.
        auto col = [&](int i) {
            return i >= 0 && static_cast<std::size_t>(i) < rec.size() ? rec[i] : std::string();
        };
        // The header counts as record 1, so the first code is record 2. Blank lines were skipped
        // by CsvRecords and are not counted, so this can differ from the line number in an editor.
        const std::string where = file.string() + " record " + std::to_string(r + 1) + ": ";
        NewCode c;
        c.code = col(code_col);
        c.reward = col(reward_col);
        c.max_uses = OptionalNumber(where + "max_uses", col(max_col), "unlimited");
        c.expires_at = OptionalNumber(where + "expires", col(exp_col), "never");
        out.push_back(std::move(c));
    }
    return out;
}

// The reverse of OptionalNumber, used for audit details: an unset value is written as the word in
// none.
std::string Optional(const std::optional<int64_t>& v, const char* none) {
    return v ? std::to_string(*v) : none;
}

// A cursor over the arguments, shared by RunCommandLine and CodeCommand so that the second goes on
// where the first stopped. It holds a reference, so the vector must outlive it. Peek and Next do
// not check the end; callers test Done first. Value takes the next argument whatever it looks
// like, so "--data --port" makes "--port" the folder.
class Args {
  public:
    explicit Args(const std::vector<std::string>& a) : a_(a) {}
    bool Done() const { return i_ >= a_.size(); }
    const std::string& Peek() const { return a_[i_]; }
    std::string Next() { return a_[i_++]; }
    std::string Value(const std::string& flag) {
        if (Done()) throw UsageError{flag + " needs a value"};
        return Next();
    }

  private:
    const std::vector<std::string>& a_;
    std::size_t i_ = 0;
};

// Serves until SIGINT or SIGTERM; SIGHUP opens the log file again (after logrotate moved it) and
// reloads the TLS certificate. The signals are blocked in every thread and taken by one waiting
// thread, which acts outside of any signal handler.
int Serve(ServerOptions options, std::ostream& err) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigset_t old;
    // Must come before the server is built and before the waiter starts, because a new thread
    // inherits the mask of its creator. A thread with these signals unblocked could receive one
    // and end the process by the default action instead of leaving it to sigwait.
    pthread_sigmask(SIG_BLOCK, &set, &old);
    // Writing to a connection the peer has closed would otherwise raise SIGPIPE and end the
    // process; ignored, it is an ordinary write error.
    signal(SIGPIPE, SIG_IGN);
    // Every waiting connection is an open file: allow as many as the system lets us.
    rlimit files{};
    // A process may raise its soft limit up to the hard one without privileges. If that fails, the
    // server runs with the limit it has.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    // Puts the caller's mask back on each way out, including the early return when the server
    // cannot be built. It is declared before srv and so destroyed after it, which keeps the
    // signals blocked in this thread while the server is torn down.
    struct RestoreMask {
        sigset_t mask;
        ~RestoreMask() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{old};
    std::unique_ptr<GameServer> srv;
    try {
        srv = std::make_unique<GameServer>(std::move(options));
    } catch (const std::exception& e) {
        err << "galaxy-idle-server: " << e.what() << "\n";
        return 1;
    }
    // Set by this thread and read by the waiter, hence atomic.
    std::atomic<bool> stopping{false};
    std::thread waiter([&] {
        for (;;) {
            int sig = 0;
            sigwait(&set, &sig);
            // Tested before the signal is looked at, so the wake-up sent below is neither logged
            // as a stop request nor answered with a second Stop.
            if (stopping) return;
            if (sig == SIGHUP) {
                // A reload does not end the wait; the loop goes back to sigwait for the next
                // signal.
                srv->Reload();
                continue;
            }
            LogToStderr(std::string("stopping on signal ") + std::to_string(sig));
            srv->Stop();
            return;
        }
    });
    const bool ok = srv->Run();
    // Must be set before the signal is sent, or the waiter could take the wake-up for a real
    // SIGTERM.
    stopping = true;
    pthread_kill(waiter.native_handle(), SIGTERM);  // wakes the waiter if nobody signalled us
    // The waiter uses set, stopping and srv by reference, so it has to end before they go out of
    // scope.
    waiter.join();
    return ok ? 0 : 1;
}

// Works in three steps: read the whole command, then open the store, then run the block of the one
// verb. A mistake in the command or in an import file is thus reported before the store is
// touched. Returns 0 when done and 1 when the code is missing or already there; now is the one
// time used for the whole command, both for expiry and for audit lines.
int CodeCommand(Args& args, const ServerOptions& options, std::ostream& out, std::ostream& err, int64_t now) {
    const std::filesystem::path& data = options.data_dir;
    if (args.Done())
        throw UsageError{"code needs add, list, disable, enable, delete, edit, import, redemptions or audit"};
    const std::string verb = args.Next();
    std::optional<std::string> code;
    std::optional<std::string> reward;
    std::optional<int64_t> max_uses;
    std::optional<int64_t> expires;
    CodeEdit edit;
    const bool with_code = verb == "add" || verb == "disable" || verb == "enable" || verb == "delete" ||
                           verb == "edit" || verb == "redemptions";
    if (with_code || verb == "import") {
        if (args.Done())
            throw UsageError{"code " + verb + (verb == "import" ? " needs a FILE" : " needs a CODE")};
        // For import this holds the file name instead of a code; it is read below as the path and
        // quoted in the audit lines.
        code = args.Next();
    } else if (verb != "list" && verb != "audit") {
        throw UsageError{"unknown code command \"" + verb + "\""};
    }
    // Each flag is accepted only together with its verb, so "code list --reward" ends in the error
    // at the bottom of the chain. A flag given twice keeps its last value.
    while (!args.Done()) {
        const std::string flag = args.Next();
        if (verb == "add" && flag == "--reward")
            reward = args.Value(flag);
        else if (verb == "add" && flag == "--max-uses")
            max_uses = ParseNumber<int64_t>(flag, args.Value(flag));
        else if (verb == "add" && flag == "--expires")
            expires = ParseNumber<int64_t>(flag, args.Value(flag));
        else if (verb == "edit" && flag == "--reward")
            edit.reward = args.Value(flag);
        else if (verb == "edit" && flag == "--max-uses") {
            const std::string v = args.Value(flag);
            edit.max_uses =
                v == "unlimited" ? std::nullopt : std::optional<int64_t>(ParseNumber<int64_t>(flag, v));
        } else if (verb == "edit" && flag == "--expires") {
            const std::string v = args.Value(flag);
            // The conditional has the type optional<int64_t>, so assigning it fills the outer
            // optional of the edit even when the inner one is empty. Leaving the flag out means no
            // change, "never" means a change to no expiry, and 1800000000 a change to that time.
            // Assigning a bare nullopt would clear the outer one and lose the "never".
            edit.expires_at =
                v == "never" ? std::nullopt : std::optional<int64_t>(ParseNumber<int64_t>(flag, v));
        } else
            throw UsageError{"unexpected argument \"" + flag + "\" for code " + verb};
    }
    if (verb == "add" && !reward) throw UsageError{"code add needs --reward JSON"};
    // The outer optionals are tested, so "--expires never" alone counts as a change.
    if (verb == "edit" && !edit.reward && !edit.max_uses && !edit.expires_at)
        throw UsageError{"code edit needs --reward, --max-uses or --expires"};
    // An import file is read whole and checked before the store is opened.
    std::vector<NewCode> imported;
    if (verb == "import") imported = ReadImport(*code);

    std::error_code ec;
    // create_directories returns true only if it made the folder, so an existing one keeps its
    // permissions. PostgreSQL keeps its data elsewhere and needs no folder.
    if (options.db == "sqlite" && std::filesystem::create_directories(data, ec))
        std::filesystem::permissions(data, std::filesystem::perms::owner_all, ec);
    // options is const, so a copy is changed: a command makes its calls one after another and
    // needs a single connection.
    ServerOptions one = options;
    one.db_connections = 1;
    const std::unique_ptr<CodeStore> opened = OpenStore(one);
    CodeStore& store = *opened;
    // Every change leaves an audit line in the store, beside the codes.
    auto audit = [&](const std::string& action, const std::string& which, const std::string& detail) {
        store.Audit({now, Who(), action, which, detail});
    };
    // Returns the exit status, so a verb can report and leave in one statement. It reads *code,
    // which is set for the verbs that use it.
    auto no_code = [&] {
        err << "galaxy-idle-server: no code \"" << *code << "\"\n";
        return 1;
    };
    if (verb == "add") {
        if (store.Add(*code, *reward, max_uses, expires, now) == CodeStore::AddResult::Exists) {
            err << "galaxy-idle-server: code \"" << *code << "\" already exists\n";
            return 1;
        }
        audit("add", *code,
              "reward " + NormaliseReward(*reward) + ", max uses " + Optional(max_uses, "unlimited") +
                  ", expires " + (expires ? UtcText(*expires) : "never"));
        out << "added " << *code << "\n";
        return 0;
    }
    if (verb == "disable" || verb == "enable" || verb == "delete") {
        // The three calls share one answer, whether the code was found, and so one path for the
        // error, the audit line and the message.
        const bool found = verb == "disable"  ? store.Disable(*code)
                           : verb == "enable" ? store.Enable(*code)
                                              : store.Delete(*code);
        if (!found) return no_code();
        audit(verb, *code, "");
        // Each of the three verbs ends in e, so a d makes "disabled", "enabled" or "deleted".
        out << verb << (verb == "delete" ? "d " : "d ") << *code << "\n";
        return 0;
    }
    if (verb == "edit") {
        if (!store.Edit(*code, edit)) return no_code();
        std::string detail;
        // Puts a comma only between parts: a new reward and no expiry give "reward …, expires
        // never", and a single change has no comma.
        auto part = [&](const std::string& p) { detail += (detail.empty() ? "" : ", ") + p; };
        if (edit.reward) part("reward " + NormaliseReward(*edit.reward));
        if (edit.max_uses) part("max uses " + Optional(*edit.max_uses, "unlimited"));
        // The first star opens the outer optional (was a change asked for), the second the inner
        // one (is there a time at all).
        if (edit.expires_at)
            part("expires " + (*edit.expires_at ? UtcText(**edit.expires_at) : std::string("never")));
        audit("edit", *code, detail);
        out << "edited " << *code << "\n";
        return 0;
    }
    if (verb == "import") {
        // The result lists the codes that were already there; if there is even one, the command
        // fails and no audit line is written.
        const std::vector<std::string> existing = store.Import(imported, now);
        if (!existing.empty()) {
            err << "galaxy-idle-server: nothing was imported; these codes already exist:";
            for (const std::string& c : existing) err << " " << c;
            err << "\n";
            return 1;
        }
        // Each code gets its own audit line, with the file it came from, so its history can be
        // found by code.
        for (const NewCode& c : imported)
            audit("import", c.code,
                  "from " + *code + ": reward " + NormaliseReward(c.reward) + ", max uses " +
                      Optional(c.max_uses, "unlimited") + ", expires " +
                      (c.expires_at ? UtcText(*c.expires_at) : "never"));
        out << "imported " << imported.size() << " codes\n";
        return 0;
    }
    if (verb == "redemptions") {
        // Looked up first to tell an unknown code, which is an error, from one nobody has
        // redeemed, which prints the heading alone.
        if (!store.Find(*code)) return no_code();
        out << "installation\tat\taddress\n";
        for (const Redemption& r : store.Redemptions(*code))
            out << r.installation << "\t" << UtcText(r.at) << "\t" << (r.address.empty() ? "-" : r.address)
                << "\n";
        return 0;
    }
    if (verb == "audit") {
        out << "at\twho\taction\tcode\tdetail\n";
        for (const AuditEntry& a : store.AuditLog())
            out << UtcText(a.at) << "\t" << a.who << "\t" << a.action << "\t" << a.code << "\t" << a.detail
                << "\n";
        return 0;
    }
    // Only list gets this far: the other verbs have returned above, and an unknown one was refused
    // before the store was opened.
    out << "code\tuses\tmax_uses\texpires\tstate\treward\n";
    for (const CodeInfo& c : store.List()) {
        // One state is shown even when several apply, in the order disabled, expired, used-up. A
        // code is expired from the very second in expires_at, and used up once uses reaches
        // max_uses, so 5 of 5 is "used-up" while 4 of 5 is "active".
        std::string state = c.disabled ? "disabled" : "active";
        if (!c.disabled && c.expires_at && now >= *c.expires_at) state = "expired";
        if (!c.disabled && state == "active" && c.max_uses && c.uses >= *c.max_uses) state = "used-up";
        out << c.code << "\t" << c.uses << "\t" << (c.max_uses ? std::to_string(*c.max_uses) : "unlimited")
            << "\t" << (c.expires_at ? UtcText(*c.expires_at) : "never") << "\t" << state << "\t" << c.reward
            << "\n";
    }
    return 0;
}

}  // namespace

// Tries XDG_DATA_HOME, then HOME, then falls back to a folder relative to the working directory. A
// variable that is set but empty counts as unset.
std::filesystem::path DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "galaxy-idle-server";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share/galaxy-idle-server";
    return "galaxy-idle-server-data";
}

// now_fn, when given, replaces the system clock for the code commands; Serve is not passed the
// time. The return value is the exit status.
int RunCommandLine(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err,
                   const std::function<int64_t()>& now_fn) {
    const int64_t now = now_fn ? now_fn() : SystemNow();
    try {
        Args args(argv);
        ServerOptions options;
        // Set before the flags are read, so that --data can replace it.
        options.data_dir = DefaultDataDir();
        while (!args.Done()) {
            const std::string flag = args.Peek();
            // The word code ends the server flags: what follows is read by CodeCommand alone, and
            // the checks after the loop do not run for it.
            if (flag == "code") {
                args.Next();
                return CodeCommand(args, options, out, err, now);
            }
            args.Next();
            if (flag == "--help" || flag == "-h") {
                out << kUsage;
                return 0;
            } else if (flag == "--data") {
                options.data_dir = args.Value(flag);
            } else if (flag == "--bind") {
                options.bind = args.Value(flag);
            } else if (flag == "--port") {
                options.port = ParseNumber<int>(flag, args.Value(flag));
                if (options.port < 0 || options.port > 65535) throw UsageError{"--port must be 0 to 65535"};
            } else if (flag == "--threads") {
                options.threads = ParseNumber<int>(flag, args.Value(flag));
                if (options.threads < 0 || options.threads > 4096)
                    throw UsageError{"--threads must be 0 to 4096"};
            } else if (flag == "--port-file") {
                options.port_file = args.Value(flag);
            } else if (flag == "--queue") {
                options.max_queued_redeems = ParseNumber<int>(flag, args.Value(flag));
            } else if (flag == "--max-total") {
                options.max_connections = ParseNumber<int>(flag, args.Value(flag));
            } else if (flag == "--db-wait") {
                options.db_wait_seconds = ParseNumber<double>(flag, args.Value(flag));
                // The bounds exclude 0 and include 60; a NaN, which would pass both comparisons,
                // was refused by ParseNumber.
                if (options.db_wait_seconds <= 0 || options.db_wait_seconds > 60)
                    throw UsageError{"--db-wait must be more than 0 and at most 60 seconds"};
            } else if (flag == "--db") {
                options.db = args.Value(flag);
                if (options.db != "sqlite" && options.db != "postgresql")
                    throw UsageError{"--db must be sqlite or postgresql"};
            } else if (flag == "--db-connections") {
                options.db_connections = ParseNumber<int>(flag, args.Value(flag));
                if (options.db_connections < 1 || options.db_connections > 256)
                    throw UsageError{"--db-connections must be 1 to 256"};
            } else if (flag == "--web") {
                options.web_dir = args.Value(flag);
            } else if (flag == "--allow-origin") {
                options.allow_origin = args.Value(flag);
                if (options.allow_origin.empty()) throw UsageError{"--allow-origin needs an origin"};
                // The unsigned type matters: as a signed char, a byte of 0x80 or more would be
                // negative and count as a control character. Spaces and control characters are
                // refused, so a list of origins separated by spaces does not pass.
                for (unsigned char c : options.allow_origin)
                    if (c <= 0x20 || c == 0x7F)
                        throw UsageError{"--allow-origin must be one origin, e.g. https://example.org"};
            } else if (flag == "--trust-proxy") {
                options.trust_proxy = args.Value(flag);
            } else if (flag == "--tls-cert") {
                options.tls_cert = args.Value(flag);
            } else if (flag == "--tls-key") {
                options.tls_key = args.Value(flag);
            } else if (flag == "--log") {
                options.log_file = args.Value(flag);
            } else if (flag == "--log-max-mb") {
                const double mb = ParseNumber<double>(flag, args.Value(flag));
                // The shift binds tighter than the comparison, so the upper limit is 1048576 MB.
                if (mb < 1 || mb > 1 << 20) throw UsageError{"--log-max-mb must be at least 1"};
                // Fractions are allowed: 1.5 gives 1572864 bytes.
                options.log_max_bytes = static_cast<std::size_t>(mb * (1 << 20));
            } else if (flag == "--log-keep") {
                options.log_keep = ParseNumber<int>(flag, args.Value(flag));
                if (options.log_keep < 1 || options.log_keep > 100)
                    throw UsageError{"--log-keep must be 1 to 100"};
            } else if (flag == "--log-rate") {
                options.log_requests_per_second = ParseNumber<int>(flag, args.Value(flag));
            } else if (flag == "--metrics-bind") {
                // ADDR:PORT or [IPV6]:PORT
                const std::string v = args.Value(flag);
                // The last colon splits address and port, as an IPv6 address has colons of its
                // own: [::1]:9464 gives the host ::1, once the brackets are taken off, and the
                // port 9464.
                const auto colon = v.rfind(':');
                std::string host = colon == std::string::npos ? "" : v.substr(0, colon);
                if (host.size() > 2 && host.front() == '[' && host.back() == ']')
                    host = host.substr(1, host.size() - 2);
                if (host.empty() || colon + 1 >= v.size())
                    throw UsageError{"--metrics-bind needs ADDR:PORT, e.g. 127.0.0.1:9464"};
                options.metrics_bind = host;
                options.metrics_port = ParseNumber<int>(flag, v.substr(colon + 1));
                if (options.metrics_port < 0 || options.metrics_port > 65535)
                    throw UsageError{"--metrics-bind: the port must be 0 to 65535"};
            } else if (flag == "--guess-budget") {
                options.guess_budget_per_minute = ParseNumber<double>(flag, args.Value(flag));
            } else if (flag == "--fast-commits") {
                options.fast_commits = true;
            } else if (flag == "--log-codes") {
                options.log_codes = true;
            } else if (flag == "--max-network") {
                options.max_connections_per_network = ParseNumber<int>(flag, args.Value(flag));
            } else if (flag == "--max-connections") {
                options.max_connections_per_address = ParseNumber<int>(flag, args.Value(flag));
            } else if (flag == "--rate") {
                options.rate_per_second = ParseNumber<double>(flag, args.Value(flag));
            } else if (flag == "--burst") {
                options.rate_burst = ParseNumber<double>(flag, args.Value(flag));
            } else if (flag == "--redeem-rate") {
                options.redeem_per_minute = ParseNumber<double>(flag, args.Value(flag));
            } else if (flag == "--redeem-burst") {
                options.redeem_burst = ParseNumber<double>(flag, args.Value(flag));
            } else {
                throw UsageError{"unknown argument \"" + flag + "\""};
            }
        }
        // Checked after the loop because the two flags may come in either order; having both or
        // neither is accepted.
        if (options.tls_cert.empty() != options.tls_key.empty())
            throw UsageError{"--tls-cert and --tls-key go together"};
        return Serve(std::move(options), err);
    } catch (const UsageError& e) {
        // Status 2 tells a mistake in the command line from a failure while running it, which
        // gives 1.
        err << "galaxy-idle-server: " << e.what << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        err << "galaxy-idle-server: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace server
