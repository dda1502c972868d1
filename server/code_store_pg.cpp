// The PostgreSQL backend: a small pool of libpq connections. A redeem is one call of a stored
// function, so it is one statement and one round trip, atomic like the SQLite transaction.
#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "server/code_store.hpp"
#include "server/path_text.hpp"

namespace server {
namespace {

// Several servers may start at once against one empty database: the schema is set up under an
// advisory lock so that only one of them creates it.
constexpr const char* kSchema = R"sql(
SET LOCAL client_min_messages = warning;
SELECT pg_advisory_xact_lock(7242019);
CREATE TABLE IF NOT EXISTS codes (
    code       TEXT PRIMARY KEY,
    reward     TEXT NOT NULL,
    max_uses   BIGINT,
    uses       BIGINT NOT NULL DEFAULT 0,
    expires_at BIGINT,
    disabled   BOOLEAN NOT NULL DEFAULT false,
    created_at BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS redemptions (
    code         TEXT NOT NULL REFERENCES codes (code),
    installation TEXT NOT NULL,
    at           BIGINT NOT NULL,
    PRIMARY KEY (code, installation)
);
-- One redeem: the reward again for an installation that redeemed the code before, else one use
-- taken in the statement that checks one is left, recorded for the installation. The code's row
-- is locked first, so two requests of one installation can never both take a use.
CREATE OR REPLACE FUNCTION galaxy_idle_redeem(p_code TEXT, p_installation TEXT, p_now BIGINT,
                                              OUT o_kind TEXT, OUT o_reward TEXT) AS $$
BEGIN
    IF p_installation <> '' THEN
        PERFORM 1 FROM codes WHERE code = p_code FOR UPDATE;
        SELECT c.reward INTO o_reward FROM redemptions r JOIN codes c ON c.code = r.code
         WHERE r.code = p_code AND r.installation = p_installation;
        IF FOUND THEN
            o_kind := 'again';
            RETURN;
        END IF;
    END IF;
    UPDATE codes SET uses = uses + 1
     WHERE code = p_code AND NOT disabled
       AND (max_uses IS NULL OR uses < max_uses)
       AND (expires_at IS NULL OR p_now < expires_at)
    RETURNING reward INTO o_reward;
    IF NOT FOUND THEN
        o_kind := 'refused';
        RETURN;
    END IF;
    IF p_installation <> '' THEN
        INSERT INTO redemptions (code, installation, at) VALUES (p_code, p_installation, p_now);
    END IF;
    o_kind := 'taken';
END
$$ LANGUAGE plpgsql;
)sql";

constexpr const char* kSelect =
    "SELECT code, reward, max_uses, uses, expires_at, disabled, created_at FROM codes";

struct Result {
    PGresult* r;
    explicit Result(PGresult* res) : r(res) {}
    ~Result() { PQclear(r); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ExecStatusType status() const { return PQresultStatus(r); }
    std::string error() const {
        std::string e = PQresultErrorMessage(r);
        while (!e.empty() && (e.back() == '\n' || e.back() == ' ')) e.pop_back();
        return e;
    }
    std::string state() const {
        const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        return s ? s : "";
    }
    bool null(int row, int col) const { return PQgetisnull(r, row, col); }
    std::string text(int row, int col) const { return PQgetvalue(r, row, col); }
    std::optional<int64_t> number(int row, int col) const {
        if (null(row, col)) return std::nullopt;
        return std::stoll(text(row, col));
    }
};

std::string Oneline(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

class PostgresStore final : public CodeStore {
  public:
    explicit PostgresStore(int connections) {
        try {
            Open(connections);
        } catch (...) {
            Close();
            throw;
        }
    }
    ~PostgresStore() override { Close(); }

    void Open(int connections) {
        for (int i = 0; i < std::max(1, connections); ++i) {
            PGconn* c = Connect();
            if (i == 0) {
                description_ = std::string("PostgreSQL database ") + PQdb(c) + " on " +
                               (PQhost(c) ? PQhost(c) : "?") + " port " + (PQport(c) ? PQport(c) : "?") +
                               " as " + PQuser(c);
                Result r(PQexec(c, (std::string("BEGIN;") + kSchema + "COMMIT;").c_str()));
                if (r.status() != PGRES_COMMAND_OK && r.status() != PGRES_TUPLES_OK) {
                    const std::string e = r.error();
                    PQfinish(c);
                    throw StoreError("cannot set up the tables in the " + description_ + ": " + Oneline(e));
                }
            }
            idle_.push_back({c, -1});
        }
        size_ = static_cast<int>(idle_.size());
    }

    RedeemResult Redeem(std::string_view code, std::string_view installation, int64_t now,
                        double wait_seconds) override {
        RedeemResult out;
        if (!IsValidCode(code)) return out;
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(std::max(0.0, wait_seconds)));
        Lease lease(*this, deadline);
        if (!lease.conn) return Unavailable("database busy: no free connection in time");
        const auto left_ms = std::max<int64_t>(
            1, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        // The statement may take about what is left of the wait, lock waits included.
        // Set again only when what is left differs much from the last setting (an extra round trip).
        if (lease.conn->timeout_ms < 0 || left_ms > lease.conn->timeout_ms ||
            left_ms * 2 < lease.conn->timeout_ms) {
            const std::string ms = std::to_string(left_ms);
            const char* values[] = {ms.c_str()};
            Result r(PQexecParams(lease.conn->c, "SELECT set_config('statement_timeout', $1, false);", 1,
                                  nullptr, values, nullptr, nullptr, 0));
            if (r.status() != PGRES_TUPLES_OK) return Broken(lease, r.error());
            lease.conn->timeout_ms = left_ms;
        }
        const std::string code_s(code), inst(installation), now_s = std::to_string(now);
        const char* values[] = {code_s.c_str(), inst.c_str(), now_s.c_str()};
        Result r(PQexecParams(lease.conn->c, "SELECT o_kind, o_reward FROM galaxy_idle_redeem($1, $2, $3);",
                              3, nullptr, values, nullptr, nullptr, 0));
        if (r.status() != PGRES_TUPLES_OK) {
            // 57014: cancelled by the statement timeout; 55P03: a lock not granted.
            if (r.state() == "57014" || r.state() == "55P03")
                return Unavailable("database busy: " + Oneline(r.error()));
            return Broken(lease, r.error());
        }
        const std::string kind = r.text(0, 0);
        if (kind == "taken" || kind == "again") {
            out.kind = kind == "taken" ? RedeemResult::Kind::Taken : RedeemResult::Kind::Again;
            out.reward = r.text(0, 1);
        }
        return out;
    }

    bool Disable(std::string_view code) override {
        const std::string c(code);
        const char* values[] = {c.c_str()};
        auto r = Admin("UPDATE codes SET disabled = true WHERE code = $1;", 1, values, PGRES_COMMAND_OK,
                       "cannot disable code");
        return std::strcmp(PQcmdTuples(r->r), "1") == 0;
    }

    std::vector<CodeInfo> List() override {
        // Ordered by bytes, as the SQLite file is, whatever the database's collation.
        auto r = Admin(std::string(kSelect) + " ORDER BY created_at, code COLLATE \"C\";", 0, nullptr,
                       PGRES_TUPLES_OK, "cannot list codes");
        std::vector<CodeInfo> out;
        for (int i = 0; i < PQntuples(r->r); ++i) out.push_back(Row(*r, i));
        return out;
    }

    std::optional<CodeInfo> Find(std::string_view code) override {
        const std::string c(code);
        const char* values[] = {c.c_str()};
        auto r =
            Admin(std::string(kSelect) + " WHERE code = $1;", 1, values, PGRES_TUPLES_OK, "cannot read code");
        if (PQntuples(r->r) == 0) return std::nullopt;
        return Row(*r, 0);
    }

    int parallelism() const override { return size_; }
    std::string description() const override { return description_; }

  protected:
    AddResult Insert(std::string_view code, const std::string& reward, std::optional<int64_t> max_uses,
                     std::optional<int64_t> expires_at, int64_t now) override {
        const std::string c(code), m = max_uses ? std::to_string(*max_uses) : "",
                                   e = expires_at ? std::to_string(*expires_at) : "", n = std::to_string(now);
        const char* values[] = {c.c_str(), reward.c_str(), max_uses ? m.c_str() : nullptr,
                                expires_at ? e.c_str() : nullptr, n.c_str()};
        auto r = Admin(
            "INSERT INTO codes (code, reward, max_uses, expires_at, created_at) VALUES ($1, $2, $3, $4, $5) "
            "ON CONFLICT (code) DO NOTHING;",
            5, values, PGRES_COMMAND_OK, "cannot add code");
        return std::strcmp(PQcmdTuples(r->r), "1") == 0 ? AddResult::Added : AddResult::Exists;
    }

  private:
    struct Conn {
        PGconn* c;
        int64_t timeout_ms;  // the statement timeout last set, -1 = the server's default
    };

    // A connection taken from the pool until the lease ends; nothing when none came in time.
    struct Lease {
        PostgresStore& store;
        std::optional<Conn> held;
        Conn* conn = nullptr;
        Lease(PostgresStore& s, std::chrono::steady_clock::time_point deadline) : store(s) {
            std::unique_lock lock(store.mutex_);
            if (!store.free_.wait_until(lock, deadline, [&] { return !store.idle_.empty(); })) return;
            held = store.idle_.back();
            store.idle_.pop_back();
            conn = &*held;
        }
        ~Lease() {
            if (!held) return;
            {
                std::lock_guard lock(store.mutex_);
                store.idle_.push_back(*held);
            }
            store.free_.notify_one();
        }
    };

    static PGconn* Connect() {
        // Everything else comes from libpq's environment variables, service file and password
        // file; nothing of it is ever written to the log but the names below.
        const char* keys[] = {"connect_timeout", "application_name", nullptr};
        const char* values[] = {"5", "galaxy-idle-server", nullptr};
        PGconn* c = PQconnectdbParams(keys, values, 0);
        if (!c) throw StoreError("cannot connect to PostgreSQL: out of memory");
        if (PQstatus(c) != CONNECTION_OK) {
            const std::string e = Oneline(PQerrorMessage(c));
            PQfinish(c);
            throw StoreError("cannot connect to PostgreSQL: " + e);
        }
        // Every redeem updates its code's one row, so with a flush of the write-ahead log per
        // commit the row lock is held for a disk flush and one hot code runs at disk speed.
        // Commits are flushed within a fraction of a second instead: a crash of the database
        // (not of this server) may forget the redeems of its last moment, as the SQLite store may
        // on a power cut.
        PQclear(PQexec(c, "SET synchronous_commit TO off;"));
        return c;
    }

    static RedeemResult Unavailable(std::string why) {
        RedeemResult r;
        r.kind = RedeemResult::Kind::Unavailable;
        r.why = std::move(why);
        return r;
    }

    // A failed statement on a connection that went bad is retried on a fresh connection next time.
    RedeemResult Broken(Lease& lease, const std::string& error) {
        if (PQstatus(lease.conn->c) != CONNECTION_OK) {
            PQreset(lease.conn->c);
            lease.conn->timeout_ms = -1;
        }
        return Unavailable("database error: " + Oneline(error));
    }

    std::unique_ptr<Result> Admin(const std::string& sql, int n, const char* const* values,
                                  ExecStatusType want, const char* what) {
        Lease lease(*this, std::chrono::steady_clock::now() + std::chrono::seconds(10));
        if (!lease.conn) throw StoreError(std::string(what) + ": no free database connection");
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto r = std::make_unique<Result>(
                PQexecParams(lease.conn->c, sql.c_str(), n, nullptr, values, nullptr, nullptr, 0));
            if (r->status() == want) return r;
            if (PQstatus(lease.conn->c) == CONNECTION_OK || attempt == 1)
                throw StoreError(std::string(what) + ": " + Oneline(r->error()));
            PQreset(lease.conn->c);
            lease.conn->timeout_ms = -1;
        }
        throw StoreError(what);
    }

    static CodeInfo Row(const Result& r, int i) {
        CodeInfo c;
        c.code = r.text(i, 0);
        c.reward = r.text(i, 1);
        c.max_uses = r.number(i, 2);
        c.uses = r.number(i, 3).value_or(0);
        c.expires_at = r.number(i, 4);
        c.disabled = r.text(i, 5) == "t";
        c.created_at = r.number(i, 6).value_or(0);
        return c;
    }

    void Close() {
        std::lock_guard lock(mutex_);
        for (Conn& c : idle_) PQfinish(c.c);
        idle_.clear();
    }

    std::mutex mutex_;
    std::condition_variable free_;
    std::vector<Conn> idle_;
    int size_ = 0;
    std::string description_;
};

}  // namespace

std::unique_ptr<CodeStore> OpenPostgresStore(int connections) {
    return std::make_unique<PostgresStore>(connections);
}

}  // namespace server
