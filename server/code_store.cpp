// The store interface's shared parts, and the SQLite backend.
#include "server/code_store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>

#include "server/path_text.hpp"

namespace server {

// Checks and stores reward codes, and hands each reward out within the code's limits.
// CodeStore::Add validates its input, brings the reward into one fixed form and calls the
// backend's Insert; Redeem and RedeemBatch give a result for each request. The SQLite backend runs
// a batch as one transaction over a single connection, which its callers share by holding a Turn.
// Within that transaction a repeated redeem is answered from the redemptions table before a new
// use is taken, and no result counts until the commit succeeds.
std::string NormaliseReward(std::string_view json) {
    const auto doc = nlohmann::ordered_json::parse(json, nullptr, false);
    // With exceptions switched off in the call above, a syntax error comes back as a discarded
    // value instead of a throw.
    if (doc.is_discarded()) throw StoreError("reward is not valid JSON");
    if (!doc.is_array() || doc.empty()) throw StoreError("reward must be a non-empty JSON array");
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& item : doc) {
        if (!item.is_object()) throw StoreError("every reward entry must be an object");
        const auto name = item.find("资源");
        const auto amount = item.find("数量");
        if (name == item.end() || !name->is_string() || name->get<std::string>().empty())
            throw StoreError("every reward entry needs a non-empty text \"资源\"");
        // Any number written as a fraction is refused, even 1.0, because the parser stores it as a
        // float.
        if (amount == item.end() || !(amount->is_number_integer()))
            throw StoreError("every reward entry needs a whole number \"数量\"");
        // Must come before the signed read below: 9223372036854775808 fits only the unsigned type
        // and would turn negative there, giving the wrong message.
        if (amount->is_number_unsigned() && amount->get<uint64_t>() > uint64_t(INT64_MAX))
            throw StoreError("\"数量\" is too large");
        if (amount->get<int64_t>() < 0) throw StoreError("\"数量\" must not be negative");
        // dump() throws the library's own exception on invalid UTF-8; checking first turns that
        // into a StoreError.
        if (!IsValidUtf8(name->get<std::string>())) throw StoreError("\"资源\" is not valid UTF-8");
        // Building a new object drops other keys and fixes their order: {"数量":5,"x":1,"资源":"gold"}
        // is stored as {"资源":"gold","数量":5}.
        out.push_back({{"资源", *name}, {"数量", amount->get<int64_t>()}});
    }
    return out.dump();
}

// Accepts 1 to 64 ASCII letters, digits, dashes and underscores. An empty id does not pass, since
// the redeem path reads an empty one as no installation given. The ranges are spelled out so that
// the locale has no say.
bool IsValidInstallation(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

namespace {

void CheckCode(std::string_view code, std::optional<int64_t> max_uses, std::optional<int64_t> expires_at) {
    if (!IsValidCode(code))
        throw StoreError("a code must be 1 to " + std::to_string(kMaxCodeCharacters) +
                         " characters of UTF-8 text without control characters");
    if (max_uses && *max_uses < 1) throw StoreError("--max-uses must be at least 1");
    if (expires_at && *expires_at <= 0) throw StoreError("--expires must be a positive Unix time");
}

}  // namespace

CodeStore::AddResult CodeStore::Add(std::string_view code, std::string_view reward_json,
                                    std::optional<int64_t> max_uses, std::optional<int64_t> expires_at,
                                    int64_t now) {
    CheckCode(code, max_uses, expires_at);
    return Insert(code, NormaliseReward(reward_json), max_uses, expires_at, now);
}

bool CodeStore::Edit(std::string_view code, const CodeEdit& edit) {
    CodeEdit checked = edit;
    CheckCode(code, edit.max_uses ? *edit.max_uses : std::nullopt,
              edit.expires_at ? *edit.expires_at : std::nullopt);
    if (edit.reward) checked.reward = NormaliseReward(*edit.reward);
    return Update(code, checked);
}

std::vector<std::string> CodeStore::Import(const std::vector<NewCode>& codes, int64_t now) {
    std::vector<NewCode> checked = codes;
    std::vector<std::string_view> seen;
    for (std::size_t i = 0; i < checked.size(); ++i) {
        const std::string where = "entry " + std::to_string(i + 1) + " (" + checked[i].code + "): ";
        try {
            CheckCode(checked[i].code, checked[i].max_uses, checked[i].expires_at);
            checked[i].reward = NormaliseReward(checked[i].reward);
        } catch (const StoreError& e) {
            throw StoreError(where + e.what());
        }
        seen.push_back(checked[i].code);
    }
    std::sort(seen.begin(), seen.end());
    if (auto d = std::adjacent_find(seen.begin(), seen.end()); d != seen.end())
        throw StoreError("code \"" + std::string(*d) + "\" is given twice");
    return InsertAll(checked, now);
}

// The plain form for a backend without its own batch: requests run one by one and share a single
// time budget.
std::vector<RedeemResult> CodeStore::RedeemBatch(const std::vector<RedeemRequest>& requests, int64_t now,
                                                 double wait_seconds) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::vector<RedeemResult> out;
    out.reserve(requests.size());
    for (const RedeemRequest& r : requests) {
        const double left = wait_seconds - std::chrono::duration<double>(Clock::now() - start).count();
        // With 2 seconds in all and 1.5 spent on the first request, the second gets about 0.5.
        // Once the budget is gone, each later request still gets one millisecond, never a zero or
        // negative wait.
        out.push_back(Redeem(r.code, r.installation, now, std::max(0.001, left)));
    }
    return out;
}

// Redeems without an installation. An unavailable store and a refused code both come back as
// nullopt, so a caller that must tell them apart needs the four-argument form.
std::optional<std::string> CodeStore::Redeem(std::string_view code, int64_t now) {
    RedeemResult r = Redeem(code, {}, now, 5.0);
    if (r.kind == RedeemResult::Kind::Taken || r.kind == RedeemResult::Kind::Again)
        return std::move(r.reward);
    return std::nullopt;
}

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS codes (
    code       TEXT PRIMARY KEY NOT NULL,
    reward     TEXT NOT NULL,
    max_uses   INTEGER,
    uses       INTEGER NOT NULL DEFAULT 0,
    expires_at INTEGER,
    disabled   INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS audit (
    at     INTEGER NOT NULL,
    who    TEXT NOT NULL,
    action TEXT NOT NULL,
    code   TEXT NOT NULL,
    detail TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS redemptions (
    code         TEXT NOT NULL,
    installation TEXT NOT NULL,
    at           INTEGER NOT NULL,
    PRIMARY KEY (code, installation)
) WITHOUT ROWID;
)sql";

// One use is taken in the same statement that checks that one is left, so two workers can never
// both see the last use as free.
constexpr const char* kTake = R"sql(
UPDATE codes SET uses = uses + 1
 WHERE code = ?1 AND disabled = 0
   AND (max_uses IS NULL OR uses < max_uses)
   AND (expires_at IS NULL OR ?2 < expires_at)
RETURNING reward;
)sql";

// The reward of a code this installation redeemed before, whatever the code's state now: the
// answer to that redeem may have been lost on the way.
constexpr const char* kPrior = R"sql(
SELECT c.reward FROM redemptions r JOIN codes c ON c.code = r.code
 WHERE r.code = ?1 AND r.installation = ?2;
)sql";

constexpr const char* kRecord =
    "INSERT INTO redemptions (code, installation, at, address) VALUES (?1, ?2, ?3, nullif(?4, ''));";

// Why a code gave no use: unknown (no row), disabled, expired, else used up.
constexpr const char* kWhyNot =
    "SELECT disabled, expires_at IS NOT NULL AND ?2 >= expires_at FROM codes WHERE code = ?1;";

// ReadRow picks the columns by position, so a change to this order must be made there too. The
// callers add their own ending.
constexpr const char* kSelect =
    "SELECT code, reward, max_uses, uses, expires_at, disabled, created_at FROM codes";

std::optional<int64_t> ColumnOptionalInt(sqlite3_stmt* st, int col) {
    // sqlite3_column_int64 reads NULL as 0, which would turn an unlimited code into one with no
    // uses.
    if (sqlite3_column_type(st, col) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(st, col);
}

std::string ColumnText(sqlite3_stmt* st, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    // The text is copied because SQLite's pointer is valid only until the next step, reset or
    // finalize. Taking the length from SQLite keeps any embedded zero byte.
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, col))) : std::string();
}

// A prepared statement that is reset and cleared after every use.
struct Statement {
    sqlite3_stmt* st = nullptr;
    Statement(sqlite3* db, const char* sql) {
        // On failure SQLite leaves st null, so nothing leaks although the destructor does not run
        // for a constructor that throws.
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            throw StoreError(std::string("cannot prepare statement: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    void Text(int i, std::string_view v) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the view need not outlive this call.
        // Parameter numbers start at 1.
        sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void Int(int i, std::optional<int64_t> v) {
        if (v)
            sqlite3_bind_int64(st, i, *v);
        else
            sqlite3_bind_null(st, i);
    }
    int Step() { return sqlite3_step(st); }
    // Both calls are needed: resetting ends the run so the statement can be stepped afresh, but
    // bound values survive it and would carry over into the next use.
    void Reset() {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

CodeInfo ReadRow(sqlite3_stmt* st) {
    CodeInfo c;
    c.code = ColumnText(st, 0);
    c.reward = ColumnText(st, 1);
    c.max_uses = ColumnOptionalInt(st, 2);
    c.uses = sqlite3_column_int64(st, 3);
    c.expires_at = ColumnOptionalInt(st, 4);
    c.disabled = sqlite3_column_int64(st, 5) != 0;
    c.created_at = sqlite3_column_int64(st, 6);
    return c;
}

class SqliteStore final : public CodeStore {
  public:
    SqliteStore(const std::filesystem::path& file, Commits commits) : file_(file) {
        // Created by us, readable by the owner only; SQLite gives its -wal and -shm files the
        // same mode.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) throw StoreError("cannot open " + file.string() + ": " + std::strerror(errno));
        struct stat st {};
        ::fstat(fd, &st);
        dev_ = st.st_dev;
        ino_ = st.st_ino;
        ::close(fd);
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
            SQLITE_OK) {
            const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw StoreError("cannot open " + file.string() + ": " + msg);
        }
        try {
            // The admin commands run as separate processes beside the server: wait for their locks.
            sqlite3_busy_timeout(db_, 5000);
            Exec("PRAGMA journal_mode=WAL;");
            // NORMAL syncs the write-ahead log and the file at checkpoints only; a commit survives a
            // crash of the server but not a power cut or kernel crash. Durable redeems sync the log
            // themselves after their commit (see RedeemBatch), outside the write lock, so that the
            // next transaction runs while the disk flushes: as with synchronous=FULL an answered
            // redeem is on disk, but the flush no longer holds up the only writer.
            Exec("PRAGMA synchronous=NORMAL;");
            Exec(kSchema);
            if (!HasColumn("redemptions", "address"))
                Exec("ALTER TABLE redemptions ADD COLUMN address TEXT;");
            // The write-ahead log exists from the first transaction on, and stays the same file
            // while a connection is open (a checkpoint only truncates or rewrites it).
            const std::string wal = WalPath();
            if (struct stat w{}; ::stat(wal.c_str(), &w) == 0) {
                wal_dev_ = w.st_dev;
                wal_ino_ = w.st_ino;
            }
            if (commits == Commits::Durable) {
                wal_fd_ = ::open(wal.c_str(), O_RDONLY | O_CLOEXEC);
                if (wal_fd_ < 0) throw StoreError("cannot open " + wal + ": " + std::strerror(errno));
            }
            take_ = std::make_unique<Statement>(db_, kTake);
            prior_ = std::make_unique<Statement>(db_, kPrior);
            record_ = std::make_unique<Statement>(db_, kRecord);
            why_not_ = std::make_unique<Statement>(db_, kWhyNot);
            begin_ = std::make_unique<Statement>(db_, "BEGIN IMMEDIATE;");
            commit_ = std::make_unique<Statement>(db_, "COMMIT;");
        } catch (...) {
            Close();
            throw;
        }
    }
    ~SqliteStore() override { Close(); }

    RedeemResult Redeem(std::string_view code, std::string_view installation, int64_t now,
                        double wait_seconds) override {
        return RedeemBatch({RedeemRequest{code, installation}}, now, wait_seconds).front();
    }

    // All in one transaction: one commit for many redeems, each still seeing the ones before it.
    std::vector<RedeemResult> RedeemBatch(const std::vector<RedeemRequest>& requests, int64_t now,
                                          double wait_seconds) override {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(std::max(0.0, wait_seconds)));
        std::vector<RedeemResult> out(requests.size());
        auto all_unavailable = [&](const std::string& why) {
            for (RedeemResult& r : out) r = Unavailable(why);
            return out;
        };
        if (const std::string gone = FileProblem(); !gone.empty()) return all_unavailable(gone);
        if (!Transaction(requests, now, deadline, out)) return out;
        // On disk before it is answered: one flush of the log covers this commit and every one
        // before it, and meanwhile another worker may run its transaction. Only answers that
        // give a reward need it (a refusal read from a commit not yet flushed gives nothing).
        const bool rewarded = std::any_of(out.begin(), out.end(), [](const RedeemResult& r) {
            return r.kind == RedeemResult::Kind::Taken || r.kind == RedeemResult::Kind::Again;
        });
        if (wal_fd_ >= 0 && rewarded && ::fsync(wal_fd_) != 0)
            return all_unavailable(std::string("cannot flush the write-ahead log: ") + std::strerror(errno));
        return out;
    }

    // The redeems in one transaction under the turn; false (with `out` all Unavailable) when it
    // did not commit.
    bool Transaction(const std::vector<RedeemRequest>& requests, int64_t now,
                     std::chrono::steady_clock::time_point deadline, std::vector<RedeemResult>& out) {
        using Clock = std::chrono::steady_clock;
        auto all_unavailable = [&](const std::string& why) {
            for (RedeemResult& r : out) r = Unavailable(why);
            return false;
        };
        Turn turn(*this, deadline);
        if (!turn.held) return all_unavailable("database busy");
        if (const std::string lost = WalProblem(); !lost.empty()) return all_unavailable(lost);
        const auto left_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        sqlite3_busy_timeout(db_, static_cast<int>(std::max<int64_t>(1, left_ms)));
        if (Run(*begin_) != SQLITE_DONE) {
            const std::string why = std::string("database locked: ") + sqlite3_errmsg(db_);
            sqlite3_busy_timeout(db_, 5000);
            return all_unavailable(why);
        }
        try {
            for (std::size_t i = 0; i < requests.size(); ++i)
                if (IsValidCode(requests[i].code)) RedeemOne(requests[i], now, out[i]);
            // The uses only count once the transaction is committed.
            if (Run(*commit_) != SQLITE_DONE) throw StoreError(sqlite3_errmsg(db_));
        } catch (const StoreError& e) {
            sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
            sqlite3_busy_timeout(db_, 5000);
            return all_unavailable(std::string("redeem failed: ") + e.what());
        }
        sqlite3_busy_timeout(db_, 5000);
        // The commit went into the log this connection has open; were that deleted meanwhile,
        // the commit would be in no file a restart finds. WalProblem has then copied it into the
        // database file, and the redeems are answered only when that worked.
        if (const std::string lost = WalProblem(); !lost.empty() && !wal_saved_) return all_unavailable(lost);
        return true;
    }

    std::string Check(double wait_seconds) override {
        if (std::string gone = FileProblem(); !gone.empty()) return gone;
        Turn turn(*this, std::chrono::steady_clock::now() +
                             std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(wait_seconds)));
        if (!turn.held) return "database busy";
        if (std::string lost = WalProblem(); !lost.empty()) return lost;
        Statement st(db_, "SELECT 1 FROM codes LIMIT 1;");
        const int rc = st.Step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return std::string("database error: ") + sqlite3_errmsg(db_);
        return {};
    }

    bool Disable(std::string_view code) override {
        // Declared before the statement and so destroyed after it: the statement is finalized
        // while the turn is still held. The other admin calls rely on the same order.
        Turn turn(*this, std::chrono::steady_clock::now() + std::chrono::hours(1));
        Statement st(db_, "UPDATE codes SET disabled = 1 WHERE code = ?1;");
        st.Text(1, code);
        if (st.Step() != SQLITE_DONE) Fail("cannot disable code");
        // SQLite counts a matched row even if its value stays the same, so disabling a code twice
        // returns true both times; false means the code does not exist.
        return sqlite3_changes(db_) == 1;
    }

    bool Enable(std::string_view code) override {
        Turn turn(*this, std::chrono::steady_clock::now() + std::chrono::hours(1));
        Statement st(db_, "UPDATE codes SET disabled = 0 WHERE code = ?1;");
        st.Text(1, code);
        if (st.Step() != SQLITE_DONE) Fail("cannot enable code");
        return sqlite3_changes(db_) == 1;
    }

    bool Delete(std::string_view code) override {
        Turn turn(*this, std::chrono::steady_clock::now() + std::chrono::hours(1));
        Exec("BEGIN IMMEDIATE;");
        try {
            Statement records(db_, "DELETE FROM redemptions WHERE code = ?1;");
            records.Text(1, code);
            if (records.Step() != SQLITE_DONE) Fail("cannot delete code");
            Statement st(db_, "DELETE FROM codes WHERE code = ?1;");
            st.Text(1, code);
            if (st.Step() != SQLITE_DONE) Fail("cannot delete code");
            const bool found = sqlite3_changes(db_) == 1;
            Exec("COMMIT;");
            return found;
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
            throw;
        }
    }

    std::vector<Redemption> Redemptions(std::string_view code) override {
        Turn turn(*this, std::chrono::steady_clock::now() + std::chrono::hours(1));
        Statement st(db_,
                     "SELECT installation, at, coalesce(address, '') FROM redemptions WHERE code = ?1 "
                     "ORDER BY at, installation;");
        st.Text(1, code);
        std::vector<Redemption> out;
        int rc;
        while ((rc = st.Step()) == SQLITE_ROW)
            out.push_back({ColumnText(st.st, 0), sqlite3_column_int64(st.st, 1), ColumnText(st.st, 2)});
        if (rc != SQLITE_DONE) Fail("cannot list redemptions");
        return out;
    }

    void Audit(const AuditEntry& e) override {
        Turn turn(*this, std::chrono::steady_clock::now() + std::chrono::hours(1));
        Statement st(db_, "INSERT INTO audit (at, who, action, code, detail) VALUES (?1, ?2, ?3, ?4, ?5);");
        st.Int(1, e.at);
        st.Text(2, e.who);
        st.Text(3, e.action);
        st.Text(4, e.code);
        st.Text(5, e.detail);
        if (st.Step() != SQLITE_DONE) Fail("cannot write the audit line");
    }

    std::vector<AuditEntry> AuditLog() override {
        Turn turn(*this, std::chrono::steady_clock::now() + std::chrono::hours(1));
        Statement st(db_, "SELECT at, who, action, code, detail FROM audit ORDER BY rowid;");
        std::vector<AuditEntry> out;
        int rc;
        while ((rc = st.Step()) == SQLITE_ROW)
            out.push_back({sqlite3_column_int64(st.st, 0), ColumnText(st.st, 1), ColumnText(st.st, 2),
                           ColumnText(st.st, 3), ColumnText(st.st, 4)});
        if (rc != SQLITE_DONE) Fail("cannot read the audit lines");
        return out;
    }

    std::vector<CodeInfo> List() override {
        Turn turn(*this, std::chrono::steady_clock::now() + std::chrono::hours(1));
        // The code breaks ties between rows created in the same second, so the order is
        // repeatable. The temporary string lives until the constructor has returned.
        Statement st(db_, (std::string(kSelect) + " ORDER BY created_at, code;").c_str());
        std::vector<CodeInfo> out;
        int rc;
        while ((rc = st.Step()) == SQLITE_ROW) out.push_back(ReadRow(st.st));
        // The loop also ends on an error, and without this check a partial list would look
        // complete.
        if (rc != SQLITE_DONE) Fail("cannot list codes");
        return out;
    }

    std::optional<CodeInfo> Find(std::string_view code) override {
        Turn turn(*this, std::chrono::steady_clock::now() + std::chrono::hours(1));
        Statement st(db_, (std::string(kSelect) + " WHERE code = ?1;").c_str());
        st.Text(1, code);
        const int rc = st.Step();
        // ReadRow copies every column, so the result stays valid after the statement is finalized.
        if (rc == SQLITE_ROW) return ReadRow(st.st);
        if (rc != SQLITE_DONE) Fail("cannot read code");
        return std::nullopt;
    }

    // One connection and one writer at a time; a second worker runs its transaction while the
    // first waits for its flush. Both take from one queue.
    int parallelism() const override { return 2; }
    bool one_queue() const override { return true; }
    std::string description() const override { return "SQLite file " + file_.string(); }

  protected:
    bool Update(std::string_view code, const CodeEdit& edit) override {
        Turn turn(*this, std::chrono::steady_clock::now() + std::chrono::hours(1));
        Statement st(db_,
                     "UPDATE codes SET max_uses = CASE WHEN ?2 THEN ?3 ELSE max_uses END,"
                     " reward = coalesce(?4, reward),"
                     " expires_at = CASE WHEN ?5 THEN ?6 ELSE expires_at END WHERE code = ?1;");
        st.Text(1, code);
        st.Int(2, edit.max_uses ? 1 : 0);
        st.Int(3, edit.max_uses ? *edit.max_uses : std::nullopt);
        if (edit.reward)
            st.Text(4, *edit.reward);
        else
            st.Int(4, std::nullopt);
        st.Int(5, edit.expires_at ? 1 : 0);
        st.Int(6, edit.expires_at ? *edit.expires_at : std::nullopt);
        if (st.Step() != SQLITE_DONE) Fail("cannot edit code");
        return sqlite3_changes(db_) == 1;
    }

    std::vector<std::string> InsertAll(const std::vector<NewCode>& codes, int64_t now) override {
        Turn turn(*this, std::chrono::steady_clock::now() + std::chrono::hours(1));
        std::vector<std::string> existing;
        Exec("BEGIN IMMEDIATE;");
        try {
            Statement st(
                db_,
                "INSERT INTO codes (code, reward, max_uses, expires_at, created_at) VALUES (?1, ?2, ?3, "
                "?4, ?5) ON CONFLICT(code) DO NOTHING;");
            for (const NewCode& c : codes) {
                st.Text(1, c.code);
                st.Text(2, c.reward);
                st.Int(3, c.max_uses);
                st.Int(4, c.expires_at);
                st.Int(5, now);
                if (st.Step() != SQLITE_DONE) Fail("cannot import codes");
                if (sqlite3_changes(db_) != 1) existing.push_back(c.code);
                st.Reset();
            }
            Exec(existing.empty() ? "COMMIT;" : "ROLLBACK;");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
            throw;
        }
        return existing;
    }

    AddResult Insert(std::string_view code, const std::string& reward, std::optional<int64_t> max_uses,
                     std::optional<int64_t> expires_at, int64_t now) override {
        Turn turn(*this, std::chrono::steady_clock::now() + std::chrono::hours(1));
        Statement st(
            db_,
            "INSERT INTO codes (code, reward, max_uses, expires_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT(code) DO NOTHING;");
        st.Text(1, code);
        st.Text(2, reward);
        st.Int(3, max_uses);
        st.Int(4, expires_at);
        st.Int(5, now);
        if (st.Step() != SQLITE_DONE) Fail("cannot add code");
        // A duplicate code is no error under DO NOTHING: the step still ends in SQLITE_DONE, but
        // zero rows change and the stored code keeps its old reward and limits.
        return sqlite3_changes(db_) == 1 ? AddResult::Added : AddResult::Exists;
    }

  private:
    static RedeemResult Unavailable(std::string why) {
        RedeemResult r;
        r.kind = RedeemResult::Kind::Unavailable;
        r.why = std::move(why);
        return r;
    }

    // One redeem inside the open transaction; throws StoreError when a statement fails.
    void RedeemOne(const RedeemRequest& request, int64_t now, RedeemResult& out) {
        const std::string_view code = request.code, installation = request.installation;
        if (!installation.empty()) {
            prior_->Text(1, code);
            prior_->Text(2, installation);
            int rc = prior_->Step();
            if (rc == SQLITE_ROW) {
                out.kind = RedeemResult::Kind::Again;
                out.reward = ColumnText(prior_->st, 0);
                rc = prior_->Step();
            }
            prior_->Reset();
            if (rc != SQLITE_DONE) throw StoreError(sqlite3_errmsg(db_));
            if (out.kind == RedeemResult::Kind::Again) return;
        }
        take_->Text(1, code);
        take_->Int(2, now);
        int rc = take_->Step();
        if (rc == SQLITE_ROW) {
            out.kind = RedeemResult::Kind::Taken;
            out.reward = ColumnText(take_->st, 0);
            rc = take_->Step();
        }
        take_->Reset();
        if (rc != SQLITE_DONE) throw StoreError(sqlite3_errmsg(db_));
        if (out.kind == RedeemResult::Kind::Refused) {
            why_not_->Text(1, code);
            why_not_->Int(2, now);
            rc = why_not_->Step();
            if (rc == SQLITE_ROW)
                out.refusal = sqlite3_column_int64(why_not_->st, 0)   ? RedeemResult::Refusal::Disabled
                              : sqlite3_column_int64(why_not_->st, 1) ? RedeemResult::Refusal::Expired
                                                                      : RedeemResult::Refusal::UsedUp;
            why_not_->Reset();
            return;
        }
        if (!installation.empty()) {
            record_->Text(1, code);
            record_->Text(2, installation);
            record_->Int(3, now);
            record_->Text(4, request.address);
            rc = record_->Step();
            record_->Reset();
            if (rc != SQLITE_DONE) throw StoreError(sqlite3_errmsg(db_));
        }
    }

    // Empty while the path still names the file we opened; else what happened to it. A deleted
    // or replaced file would otherwise go on being served from the open, unlinked one, and codes
    // added to the new file would never be seen.
    std::string FileProblem() const {
        struct stat st {};
        if (::stat(file_.c_str(), &st) != 0) return "database file " + file_.string() + " is gone";
        if (st.st_dev != dev_ || st.st_ino != ino_)
            return "database file " + file_.string() +
                   " was replaced (restart the server to use the new one)";
        return {};
    }

    std::string WalPath() const { return file_.string() + "-wal"; }

    // Empty while the write-ahead log is the file this connection opened; else what happened to
    // it. A log deleted under a running server would take every commit since the last
    // checkpoint with it once the server stops, and the commits after it would go to the unlinked
    // file: what was committed is copied into the database file at once (a checkpoint, still
    // possible through the open log), and redeems answer Unavailable until the server is restarted
    // (or the log is back). Runs under the turn.
    std::string WalProblem() {
        struct stat st {};
        const bool present = ::stat(WalPath().c_str(), &st) == 0;
        if (present && wal_ino_ == 0) {
            wal_dev_ = st.st_dev;
            wal_ino_ = st.st_ino;
        }
        if (present && st.st_dev == wal_dev_ && st.st_ino == wal_ino_) {
            wal_saved_ = false;
            wal_problem_ = false;
            return {};
        }
        std::string why = "write-ahead log " + WalPath() + (present ? " was replaced" : " is gone");
        if (!wal_problem_) {
            wal_problem_ = true;
            int frames = 0, copied = 0;
            wal_saved_ = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &frames,
                                                   &copied) == SQLITE_OK;
        }
        why += wal_saved_ ? " (what was committed is saved in the database file; restart the server)"
                          : " (restart the server; the last commits may be lost: " +
                                std::string(sqlite3_errmsg(db_)) + ")";
        return why;
    }

    // For statements that return no rows, here BEGIN and COMMIT. SQLITE_DONE means success.
    int Run(Statement& st) {
        const int rc = st.Step();
        st.Reset();
        return rc;
    }

    void Exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            // Copied before the free, because err is memory that SQLite allocated and the caller
            // must release.
            const std::string msg = err ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            throw StoreError("database error: " + msg);
        }
    }

    bool HasColumn(const char* table, const char* column) {
        Statement st(
            db_, (std::string("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = ?1;").c_str());
        st.Text(1, column);
        return st.Step() == SQLITE_ROW;
    }

    // Reads the connection's latest error, so call it before anything else uses the connection.
    [[noreturn]] void Fail(const std::string& what) { throw StoreError(what + ": " + sqlite3_errmsg(db_)); }

    void Close() {
        if (wal_fd_ >= 0) ::close(wal_fd_);
        wal_fd_ = -1;
        take_.reset();
        prior_.reset();
        record_.reset();
        why_not_.reset();
        begin_.reset();
        commit_.reset();
        sqlite3_close(db_);
        db_ = nullptr;
    }

    std::filesystem::path file_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    int wal_fd_ = -1;  // the write-ahead log, flushed after each durable commit
    dev_t wal_dev_ = 0;
    ino_t wal_ino_ = 0;         // 0: not seen yet
    bool wal_problem_ = false;  // the log is gone or replaced, and a checkpoint was tried
    bool wal_saved_ = false;    // that checkpoint copied every commit into the database file
    // One connection shared by the redeem threads and the admin calls, taken in turns; a redeem
    // waits for its turn only until its deadline.
    struct Turn {
        SqliteStore& store;
        bool held = false;
        Turn(SqliteStore& s, std::chrono::steady_clock::time_point deadline) : store(s) {
            std::unique_lock lock(store.turn_mutex_);
            // The condition is tested before the deadline, so a free connection is granted even
            // when the time is already up.
            held = store.turn_free_.wait_until(lock, deadline, [&] { return !store.busy_; });
            if (held) store.busy_ = true;
        }
        ~Turn() {
            // A turn that timed out never set busy_; clearing it here would let a second thread in
            // beside the current holder.
            if (!held) return;
            {
                std::lock_guard lock(store.turn_mutex_);
                store.busy_ = false;
            }
            // Waking one waiter is enough, since only one can take the turn.
            store.turn_free_.notify_one();
        }
    };
    std::mutex turn_mutex_;
    std::condition_variable turn_free_;
    bool busy_ = false;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statement> take_, prior_, record_, why_not_, begin_, commit_;
};

}  // namespace

std::unique_ptr<CodeStore> OpenSqliteStore(const std::filesystem::path& file, Commits commits) {
    return std::make_unique<SqliteStore>(file, commits);
}

}  // namespace server
