// The PostgreSQL backend: a small pool of libpq connections. A redeem is one call of a stored
// function, so it is one statement and one round trip, atomic like the SQLite transaction.
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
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
ALTER TABLE redemptions ADD COLUMN IF NOT EXISTS address TEXT;
CREATE TABLE IF NOT EXISTS audit (
    id     BIGSERIAL PRIMARY KEY,
    at     BIGINT NOT NULL,
    who    TEXT NOT NULL,
    action TEXT NOT NULL,
    code   TEXT NOT NULL,
    detail TEXT NOT NULL
);
-- Redeems in order, in one transaction (one commit for all): for each, the reward again for an
-- installation that redeemed the code before, else one use taken in the statement that checks
-- one is left, recorded for the installation. The code's row is locked first, so two requests of
-- one installation can never both take a use; callers pass the codes sorted, so two batches
-- always lock rows in the same order and never wait for each other in a circle.
CREATE OR REPLACE FUNCTION galaxy_idle_redeem_many(p_codes TEXT[], p_installations TEXT[],
                                                   p_addresses TEXT[], p_now BIGINT)
    RETURNS TABLE (o_kind TEXT, o_reward TEXT) AS $$
DECLARE
    c codes%ROWTYPE;
BEGIN
    FOR i IN 1 .. coalesce(array_length(p_codes, 1), 0) LOOP
        o_reward := NULL;
        IF p_installations[i] <> '' THEN
            PERFORM 1 FROM codes WHERE code = p_codes[i] FOR UPDATE;
            SELECT cc.reward INTO o_reward FROM redemptions r JOIN codes cc ON cc.code = r.code
             WHERE r.code = p_codes[i] AND r.installation = p_installations[i];
            IF FOUND THEN
                o_kind := 'again';
                RETURN NEXT;
                CONTINUE;
            END IF;
        END IF;
        UPDATE codes SET uses = uses + 1
         WHERE code = p_codes[i] AND NOT disabled
           AND (max_uses IS NULL OR uses < max_uses)
           AND (expires_at IS NULL OR p_now < expires_at)
        RETURNING reward INTO o_reward;
        IF NOT FOUND THEN
            SELECT * INTO c FROM codes WHERE code = p_codes[i];
            o_kind := CASE WHEN NOT FOUND THEN 'unknown'
                           WHEN c.disabled THEN 'disabled'
                           WHEN c.expires_at IS NOT NULL AND p_now >= c.expires_at THEN 'expired'
                           ELSE 'used_up' END;
            o_reward := NULL;
            RETURN NEXT;
            CONTINUE;
        END IF;
        IF p_installations[i] <> '' THEN
            INSERT INTO redemptions (code, installation, at, address)
            VALUES (p_codes[i], p_installations[i], p_now, nullif(p_addresses[i], ''));
        END IF;
        o_kind := 'taken';
        RETURN NEXT;
    END LOOP;
END
$$ LANGUAGE plpgsql;
-- A code and its redemption records; whether there was such a code.
CREATE OR REPLACE FUNCTION galaxy_idle_delete_code(p_code TEXT) RETURNS BOOLEAN AS $$
BEGIN
    DELETE FROM redemptions WHERE code = p_code;
    DELETE FROM codes WHERE code = p_code;
    RETURN FOUND;
END
$$ LANGUAGE plpgsql;
-- All the codes or none: the codes that already exist (then nothing is added), else no rows.
CREATE OR REPLACE FUNCTION galaxy_idle_import(p_codes TEXT[], p_rewards TEXT[], p_max_uses BIGINT[],
                                              p_expires BIGINT[], p_now BIGINT)
    RETURNS SETOF TEXT AS $$
DECLARE
    taken TEXT[];
BEGIN
    SELECT array_agg(c.code ORDER BY c.code COLLATE "C") INTO taken
      FROM codes c WHERE c.code = ANY (p_codes);
    IF taken IS NOT NULL THEN
        RETURN QUERY SELECT unnest(taken);
        RETURN;
    END IF;
    INSERT INTO codes (code, reward, max_uses, expires_at, created_at)
    SELECT u.code, u.reward, u.max_uses, u.expires_at, p_now
      FROM unnest(p_codes, p_rewards, p_max_uses, p_expires) AS u (code, reward, max_uses, expires_at);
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

// One array parameter in PostgreSQL's text form: every element quoted, '"' and '\\' escaped.
std::string ArrayLiteral(const std::vector<std::string_view>& items) {
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += '"';
        for (char ch : items[i]) {
            if (ch == '"' || ch == '\\') out += '\\';
            out += ch;
        }
        out += '"';
    }
    out += '}';
    return out;
}

// A bigint array parameter; NULL for an empty element.
std::string NumberArray(const std::vector<std::optional<int64_t>>& items) {
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += items[i] ? std::to_string(*items[i]) : "NULL";
    }
    out += '}';
    return out;
}

class PostgresStore final : public CodeStore {
  public:
    PostgresStore(int connections, Commits commits) : commits_(commits) {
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
        return RedeemBatch({RedeemRequest{code, installation}}, now, wait_seconds).front();
    }

    // One statement, one transaction and one commit for the whole batch.
    std::vector<RedeemResult> RedeemBatch(const std::vector<RedeemRequest>& requests, int64_t now,
                                          double wait_seconds) override {
        std::vector<RedeemResult> out(requests.size());
        auto all_unavailable = [&](const std::string& why) {
            for (RedeemResult& r : out) r = Unavailable(why);
            return out;
        };
        // Sorted by code, so that every batch locks its codes' rows in one order; a code's
        // redeems keep their order.
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < requests.size(); ++i)
            if (IsValidCode(requests[i].code)) order.push_back(i);
        if (order.empty()) return out;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return requests[a].code < requests[b].code; });
        std::vector<std::string_view> codes, installations, addresses;
        bool all_identified = true;
        for (std::size_t i : order) {
            codes.push_back(requests[i].code);
            installations.push_back(requests[i].installation);
            addresses.push_back(requests[i].address);
            if (requests[i].installation.empty()) all_identified = false;
        }
        const std::string codes_s = ArrayLiteral(codes), inst_s = ArrayLiteral(installations),
                          addr_s = ArrayLiteral(addresses), now_s = std::to_string(now);

        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(std::max(0.0, wait_seconds)));
        Lease lease(*this, deadline);
        if (!lease.conn) return all_unavailable("database busy: no free connection in time");
        std::string error;
        for (int attempt = 0; attempt < 2; ++attempt) {
            // A connection the database ended while it lay in the pool is opened again first, so
            // a restart of the database costs no redeem an error.
            if (!Usable(*lease.conn) && !Reconnect(*lease.conn))
                return all_unavailable("database unreachable: " + Oneline(PQerrorMessage(lease.conn->c)));
            const auto left_ms = std::max<int64_t>(
                1, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            // The statement may take about what is left of the wait, lock waits included. Set
            // again only when what is left differs much from the last setting (a round trip).
            bool sent = false;
            if (lease.conn->timeout_ms < 0 || left_ms > lease.conn->timeout_ms ||
                left_ms * 2 < lease.conn->timeout_ms) {
                const std::string ms = std::to_string(left_ms);
                const char* values[] = {ms.c_str()};
                Result r(PQexecParams(lease.conn->c, "SELECT set_config('statement_timeout', $1, false);", 1,
                                      nullptr, values, nullptr, nullptr, 0));
                if (r.status() != PGRES_TUPLES_OK) {
                    error = r.error();
                    if (!Retry(*lease.conn, attempt, sent, all_identified)) break;
                    continue;
                }
                lease.conn->timeout_ms = left_ms;
            }
            const char* values[] = {codes_s.c_str(), inst_s.c_str(), addr_s.c_str(), now_s.c_str()};
            sent = true;
            Result r(PQexecParams(lease.conn->c,
                                  "SELECT o_kind, o_reward FROM galaxy_idle_redeem_many($1, $2, $3, $4);", 4,
                                  nullptr, values, nullptr, nullptr, 0));
            if (r.status() == PGRES_TUPLES_OK && PQntuples(r.r) == static_cast<int>(order.size())) {
                for (std::size_t k = 0; k < order.size(); ++k)
                    Fill(out[order[k]], r.text(int(k), 0), r, int(k));
                return out;
            }
            // 57014: cancelled by the statement timeout; 55P03: a lock not granted.
            if (r.state() == "57014" || r.state() == "55P03")
                return all_unavailable("database busy: " + Oneline(r.error()));
            error = r.status() == PGRES_TUPLES_OK ? "unexpected answer" : r.error();
            if (!Retry(*lease.conn, attempt, sent, all_identified)) break;
        }
        return all_unavailable("database error: " + Oneline(error));
    }

    std::string Check(double wait_seconds) override {
        Lease lease(*this, std::chrono::steady_clock::now() +
                               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(wait_seconds)));
        if (!lease.conn) return "database busy: no free connection in time";
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!Usable(*lease.conn) && !Reconnect(*lease.conn))
                return "database unreachable: " + Oneline(PQerrorMessage(lease.conn->c));
            // Its own statement timeout, in one round trip (the two statements are one implicit
            // transaction): the connection's may be what a redeem had left of its wait.
            const std::string sql =
                "SET LOCAL statement_timeout = " +
                std::to_string(std::max<int64_t>(1, static_cast<int64_t>(wait_seconds * 1000))) +
                "; SELECT 1 FROM codes LIMIT 1;";
            Result r(PQexec(lease.conn->c, sql.c_str()));
            if (r.status() == PGRES_TUPLES_OK) return {};
            if (PQstatus(lease.conn->c) == CONNECTION_OK || attempt == 1)
                return "database error: " + Oneline(r.error());
        }
        return "database unreachable";
    }

    bool Disable(std::string_view code) override {
        const std::string c(code);
        const char* values[] = {c.c_str()};
        auto r = Admin("UPDATE codes SET disabled = true WHERE code = $1;", 1, values, PGRES_COMMAND_OK,
                       "cannot disable code");
        return std::strcmp(PQcmdTuples(r->r), "1") == 0;
    }

    bool Enable(std::string_view code) override {
        const std::string c(code);
        const char* values[] = {c.c_str()};
        auto r = Admin("UPDATE codes SET disabled = false WHERE code = $1;", 1, values, PGRES_COMMAND_OK,
                       "cannot enable code");
        return std::strcmp(PQcmdTuples(r->r), "1") == 0;
    }

    bool Delete(std::string_view code) override {
        const std::string c(code);
        const char* values[] = {c.c_str()};
        // One statement: the records go with the code (a function, so both run in order).
        auto r =
            Admin("SELECT galaxy_idle_delete_code($1);", 1, values, PGRES_TUPLES_OK, "cannot delete code");
        return r->text(0, 0) == "t";
    }

    std::vector<Redemption> Redemptions(std::string_view code) override {
        const std::string c(code);
        const char* values[] = {c.c_str()};
        auto r = Admin(
            "SELECT installation, at, coalesce(address, '') FROM redemptions WHERE code = $1 "
            "ORDER BY at, installation COLLATE \"C\";",
            1, values, PGRES_TUPLES_OK, "cannot list redemptions");
        std::vector<Redemption> out;
        for (int i = 0; i < PQntuples(r->r); ++i)
            out.push_back({r->text(i, 0), r->number(i, 1).value_or(0), r->text(i, 2)});
        return out;
    }

    void Audit(const AuditEntry& e) override {
        const std::string at = std::to_string(e.at);
        const char* values[] = {at.c_str(), e.who.c_str(), e.action.c_str(), e.code.c_str(),
                                e.detail.c_str()};
        Admin("INSERT INTO audit (at, who, action, code, detail) VALUES ($1, $2, $3, $4, $5);", 5, values,
              PGRES_COMMAND_OK, "cannot write the audit line");
    }

    std::vector<AuditEntry> AuditLog() override {
        auto r = Admin("SELECT at, who, action, code, detail FROM audit ORDER BY id;", 0, nullptr,
                       PGRES_TUPLES_OK, "cannot read the audit lines");
        std::vector<AuditEntry> out;
        for (int i = 0; i < PQntuples(r->r); ++i)
            out.push_back(
                {r->number(i, 0).value_or(0), r->text(i, 1), r->text(i, 2), r->text(i, 3), r->text(i, 4)});
        return out;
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
    bool Update(std::string_view code, const CodeEdit& edit) override {
        const std::string c(code),
            set_max = edit.max_uses ? "t" : "f",
            max = edit.max_uses && *edit.max_uses ? std::to_string(**edit.max_uses) : "",
            set_exp = edit.expires_at ? "t" : "f",
            exp = edit.expires_at && *edit.expires_at ? std::to_string(**edit.expires_at) : "";
        const char* values[] = {c.c_str(),
                                set_max.c_str(),
                                edit.max_uses && *edit.max_uses ? max.c_str() : nullptr,
                                edit.reward ? edit.reward->c_str() : nullptr,
                                set_exp.c_str(),
                                edit.expires_at && *edit.expires_at ? exp.c_str() : nullptr};
        auto r = Admin(
            "UPDATE codes SET max_uses = CASE WHEN $2::boolean THEN $3::bigint ELSE max_uses END,"
            " reward = coalesce($4, reward),"
            " expires_at = CASE WHEN $5::boolean THEN $6::bigint ELSE expires_at END WHERE code = $1;",
            6, values, PGRES_COMMAND_OK, "cannot edit code");
        return std::strcmp(PQcmdTuples(r->r), "1") == 0;
    }

    // One statement: the codes that were added come back, and unless that is all of them the
    // statement's transaction is rolled back by raising an error the caller expects.
    std::vector<std::string> InsertAll(const std::vector<NewCode>& codes, int64_t now) override {
        std::vector<std::string_view> names, rewards;
        std::vector<std::optional<int64_t>> max_uses, expires;
        for (const NewCode& c : codes) {
            names.push_back(c.code);
            rewards.push_back(c.reward);
            max_uses.push_back(c.max_uses);
            expires.push_back(c.expires_at);
        }
        const std::string a = ArrayLiteral(names), b = ArrayLiteral(rewards), m = NumberArray(max_uses),
                          e = NumberArray(expires), n = std::to_string(now);
        const char* values[] = {a.c_str(), b.c_str(), m.c_str(), e.c_str(), n.c_str()};
        auto r = Admin("SELECT galaxy_idle_import($1, $2, $3, $4, $5);", 5, values, PGRES_TUPLES_OK,
                       "cannot import codes");
        std::vector<std::string> existing;
        for (int i = 0; i < PQntuples(r->r); ++i)
            if (!r->null(i, 0)) existing.push_back(r->text(i, 0));
        return existing;
    }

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

    static PGconn* NewConnection() {
        // Everything else comes from libpq's environment variables, service file and password
        // file; nothing of it is ever written to the log but the names below.
        const char* keys[] = {"connect_timeout", "application_name", nullptr};
        const char* values[] = {"5", "galaxy-idle-server", nullptr};
        return PQconnectdbParams(keys, values, 0);
    }

    PGconn* Connect() {
        PGconn* c = NewConnection();
        if (!c) throw StoreError("cannot connect to PostgreSQL: out of memory");
        if (PQstatus(c) != CONNECTION_OK || !SetUp(c)) {
            const std::string e = Oneline(PQerrorMessage(c));
            PQfinish(c);
            throw StoreError("cannot connect to PostgreSQL: " + e);
        }
        return c;
    }

    // The session set-up of every connection, the first time and after every reconnect.
    bool SetUp(PGconn* c) const {
        // The database's notices ("terminating connection due to administrator command") would
        // go to stderr beside the log; a connection it ends is opened again instead.
        PQsetNoticeProcessor(
            c, [](void*, const char*) {}, nullptr);
        // Durable: a commit is answered once it is on disk, whatever the database's default.
        // Fast: commits are flushed within a fraction of a second instead of one flush each, and a
        // crash of the database (not of this server) may forget the redeems of its last moment.
        const char* sql = commits_ == Commits::Fast ? "SET synchronous_commit TO off;"
                                                    : "SELECT set_config('synchronous_commit', 'on', false)"
                                                      " WHERE current_setting('synchronous_commit') = 'off';";
        Result r(PQexec(c, sql));
        return r.status() == PGRES_COMMAND_OK || r.status() == PGRES_TUPLES_OK;
    }

    // Opens the connection again with the same set-up; false when the database does not answer.
    bool Reconnect(Conn& conn) const {
        PQreset(conn.c);
        conn.timeout_ms = -1;
        return PQstatus(conn.c) == CONNECTION_OK && SetUp(conn.c);
    }

    // An idle connection has nothing to read unless the database ended it (a restart, an
    // administrator's pg_terminate_backend): then it is opened again before it is used.
    static bool Usable(Conn& conn) {
        if (PQstatus(conn.c) != CONNECTION_OK) return false;
        pollfd p{PQsocket(conn.c), POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

    // Whether a failed statement is tried once more, on a fresh connection: only when the
    // connection broke, and only when a second run cannot take a use twice: nothing of the redeems
    // was sent, or every one names its installation (a redeem that did commit then answers the
    // same reward again without a use).
    bool Retry(Conn& conn, int attempt, bool sent, bool all_identified) const {
        if (PQstatus(conn.c) == CONNECTION_OK) return false;
        if (attempt > 0 || (sent && !all_identified)) {
            Reconnect(conn);  // for the next redeem
            return false;
        }
        return Reconnect(conn);
    }

    static void Fill(RedeemResult& out, const std::string& kind, const Result& r, int row) {
        if (kind == "taken" || kind == "again") {
            out.kind = kind == "taken" ? RedeemResult::Kind::Taken : RedeemResult::Kind::Again;
            out.reward = r.text(row, 1);
            return;
        }
        out.kind = RedeemResult::Kind::Refused;
        out.refusal = kind == "used_up"    ? RedeemResult::Refusal::UsedUp
                      : kind == "expired"  ? RedeemResult::Refusal::Expired
                      : kind == "disabled" ? RedeemResult::Refusal::Disabled
                                           : RedeemResult::Refusal::Unknown;
    }

    static RedeemResult Unavailable(std::string why) {
        RedeemResult r;
        r.kind = RedeemResult::Kind::Unavailable;
        r.why = std::move(why);
        return r;
    }

    std::unique_ptr<Result> Admin(const std::string& sql, int n, const char* const* values,
                                  ExecStatusType want, const char* what) {
        Lease lease(*this, std::chrono::steady_clock::now() + std::chrono::seconds(10));
        if (!lease.conn) throw StoreError(std::string(what) + ": no free database connection");
        if (!Usable(*lease.conn)) Reconnect(*lease.conn);
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto r = std::make_unique<Result>(
                PQexecParams(lease.conn->c, sql.c_str(), n, nullptr, values, nullptr, nullptr, 0));
            if (r->status() == want) return r;
            if (PQstatus(lease.conn->c) == CONNECTION_OK || attempt == 1)
                throw StoreError(std::string(what) + ": " + Oneline(r->error()));
            if (!Reconnect(*lease.conn)) break;
        }
        throw StoreError(std::string(what) + ": " + Oneline(PQerrorMessage(lease.conn->c)));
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

    Commits commits_;
    std::mutex mutex_;
    std::condition_variable free_;
    std::vector<Conn> idle_;
    int size_ = 0;
    std::string description_;
};

}  // namespace

std::unique_ptr<CodeStore> OpenPostgresStore(int connections, Commits commits) {
    return std::make_unique<PostgresStore>(connections, commits);
}

}  // namespace server
