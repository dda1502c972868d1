// The PostgreSQL backend of the transfer store: a small pool of libpq connections of its own.
// Commits are synchronous (the session default): an acknowledged upload or download is durable.
#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "server/code_store.hpp"
#include "server/transfer_store.hpp"

namespace server {
namespace {

// Set up under the same advisory lock as the code store's tables, so servers starting at once
// against one empty database create it once.
constexpr const char* kSchema = R"sql(
BEGIN;
SET LOCAL client_min_messages = warning;
SELECT pg_advisory_xact_lock(7242019);
CREATE TABLE IF NOT EXISTS transfers (
    code_hash   TEXT PRIMARY KEY,
    text        TEXT NOT NULL,
    uploaded_at BIGINT NOT NULL,
    expires_at  BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS transfers_expiry ON transfers (expires_at);
COMMIT;
)sql";

// Taking is deleting: two servers deleting one row at once are put in order by its row lock, and
// the second finds nothing.
constexpr const char* kTake =
    "DELETE FROM transfers WHERE code_hash = $1 AND $2::bigint < expires_at RETURNING uploaded_at, text;";
constexpr const char* kPut =
    "INSERT INTO transfers (code_hash, text, uploaded_at, expires_at) VALUES ($1, $2, $3, $4) "
    "ON CONFLICT (code_hash) DO NOTHING;";

std::string Oneline(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

class PostgresTransferStore final : public TransferStore {
  public:
    explicit PostgresTransferStore(int connections) {
        try {
            for (int i = 0; i < std::max(1, connections); ++i) {
                PGconn* c = Connect();
                idle_.push_back(c);
                if (i == 0) {
                    description_ = std::string("PostgreSQL database ") + PQdb(c) + " on " +
                                   (PQhost(c) ? PQhost(c) : "?") + " port " + (PQport(c) ? PQport(c) : "?") +
                                   " as " + PQuser(c);
                    PGresult* r = PQexec(c, kSchema);
                    const bool ok =
                        PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
                    const std::string e = Oneline(PQresultErrorMessage(r));
                    PQclear(r);
                    if (!ok)
                        throw StoreError("cannot set up the transfers table in the " + description_ + ": " +
                                         e);
                }
            }
        } catch (...) {
            for (PGconn* c : idle_) PQfinish(c);
            throw;
        }
    }
    ~PostgresTransferStore() override {
        for (PGconn* c : idle_) PQfinish(c);
    }

    PutResult Put(std::string_view code_hash, std::string_view text, int64_t now, int64_t expires,
                  double wait_seconds, std::string* why) override {
        const std::string h(code_hash), t(text), n = std::to_string(now), e = std::to_string(expires);
        const char* values[] = {h.c_str(), t.c_str(), n.c_str(), e.c_str()};
        const int lengths[] = {0, static_cast<int>(t.size()), 0, 0};
        Lease lease(*this, wait_seconds);
        if (!lease.conn) {
            if (why) *why = "database busy: no free connection in time";
            return PutResult::Unavailable;
        }
        // An insert that failed on a broken connection is tried once more on a fresh one: a
        // second insert of the same hash does nothing, so the retry cannot store twice.
        for (int attempt = 0; attempt < 2; ++attempt) {
            PGresult* r = PQexecParams(lease.conn, kPut, 4, nullptr, values, lengths, nullptr, 0);
            const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            const bool stored = ok && std::strcmp(PQcmdTuples(r), "1") == 0;
            const std::string err = Oneline(PQresultErrorMessage(r));
            PQclear(r);
            if (ok) return stored ? PutResult::Stored : PutResult::Exists;
            if (PQstatus(lease.conn) == CONNECTION_OK || attempt == 1) {
                if (why) *why = "database error: " + err;
                return PutResult::Unavailable;
            }
            PQreset(lease.conn);
        }
        return PutResult::Unavailable;
    }

    TransferTake Take(std::string_view code_hash, int64_t now, double wait_seconds) override {
        TransferTake out;
        const std::string h(code_hash), n = std::to_string(now);
        const char* values[] = {h.c_str(), n.c_str()};
        Lease lease(*this, wait_seconds);
        if (!lease.conn) return Unavailable("database busy: no free connection in time");
        PGresult* r = PQexecParams(lease.conn, kTake, 2, nullptr, values, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            // Not retried: the delete may have committed before the connection broke, and a
            // second try would answer "no such code" for a text that was never delivered.
            out = Unavailable("database error: " + Oneline(PQresultErrorMessage(r)));
            PQclear(r);
            if (PQstatus(lease.conn) != CONNECTION_OK) PQreset(lease.conn);
            return out;
        }
        if (PQntuples(r) == 1) {
            out.kind = TransferTake::Kind::Taken;
            out.uploaded = std::stoll(PQgetvalue(r, 0, 0));
            out.text.assign(PQgetvalue(r, 0, 1), static_cast<std::size_t>(PQgetlength(r, 0, 1)));
        }
        PQclear(r);
        return out;
    }

    int64_t DeleteExpired(int64_t now) override {
        const std::string n = std::to_string(now);
        const char* values[] = {n.c_str()};
        Lease lease(*this, 10);
        if (!lease.conn) throw StoreError("cannot delete expired transfers: no free database connection");
        PGresult* r = PQexecParams(lease.conn, "DELETE FROM transfers WHERE expires_at <= $1::bigint;", 1,
                                   nullptr, values, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        const std::string err = Oneline(PQresultErrorMessage(r));
        const int64_t count = ok ? std::atoll(PQcmdTuples(r)) : 0;
        PQclear(r);
        if (!ok) {
            if (PQstatus(lease.conn) != CONNECTION_OK) PQreset(lease.conn);
            throw StoreError("cannot delete expired transfers: " + err);
        }
        return count;
    }

    Usage Count() override {
        Usage u;
        Lease lease(*this, 10);
        if (!lease.conn) return u;
        PGresult* r =
            PQexec(lease.conn, "SELECT count(*), coalesce(sum(octet_length(text)), 0) FROM transfers;");
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) {
            u.transfers = std::atoll(PQgetvalue(r, 0, 0));
            u.text_bytes = std::atoll(PQgetvalue(r, 0, 1));
        }
        PQclear(r);
        return u;
    }

    std::string description() const override { return description_; }

  private:
    static PGconn* Connect() {
        // Everything else comes from libpq's environment, service and password files. Each
        // statement may run 5 s at most, so a stuck lock never holds a connection for ever.
        const char* keys[] = {"connect_timeout", "application_name", "options", nullptr};
        const char* values[] = {"5", "galaxy-idle-server", "-c statement_timeout=5000", nullptr};
        PGconn* c = PQconnectdbParams(keys, values, 0);
        if (!c) throw StoreError("cannot connect to PostgreSQL: out of memory");
        if (PQstatus(c) != CONNECTION_OK) {
            const std::string e = Oneline(PQerrorMessage(c));
            PQfinish(c);
            throw StoreError("cannot connect to PostgreSQL: " + e);
        }
        return c;
    }

    static TransferTake Unavailable(std::string why) {
        TransferTake t;
        t.kind = TransferTake::Kind::Unavailable;
        t.why = std::move(why);
        return t;
    }

    struct Lease {
        PostgresTransferStore& store;
        PGconn* conn = nullptr;
        Lease(PostgresTransferStore& s, double wait_seconds) : store(s) {
            std::unique_lock lock(store.mutex_);
            const auto deadline = std::chrono::steady_clock::now() +
                                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(std::max(0.0, wait_seconds)));
            if (!store.free_.wait_until(lock, deadline, [&] { return !store.idle_.empty(); })) return;
            conn = store.idle_.back();
            store.idle_.pop_back();
        }
        ~Lease() {
            if (!conn) return;
            {
                std::lock_guard lock(store.mutex_);
                store.idle_.push_back(conn);
            }
            store.free_.notify_one();
        }
    };

    std::mutex mutex_;
    std::condition_variable free_;
    std::vector<PGconn*> idle_;
    std::string description_;
};

}  // namespace

std::unique_ptr<TransferStore> OpenPostgresTransferStore(int connections) {
    return std::make_unique<PostgresTransferStore>(connections);
}

}  // namespace server
