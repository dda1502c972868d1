// The transfer codes' randomness and hash, and the SQLite backend of the transfer store.
#include "server/transfer_store.hpp"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sqlite3.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "game/save_text/transfer_code.hpp"
#include "server/code_store.hpp"

namespace server {

// Makes and hashes transfer codes and keeps the transfers in one SQLite table. The store has a
// single connection: Put, Take, DeleteExpired and Count each construct a Turn, which waits for
// busy_ to clear and frees the connection when the method returns, then prepare, step and finalize
// one statement. Rows are found by hash alone, so storing and taking must hash the same plain
// form. Put and Take report a busy or failing database in their result, while the constructor and
// DeleteExpired throw StoreError.
std::string NewTransferCode() {
    std::uint64_t bits = 0;
    auto* p = reinterpret_cast<unsigned char*>(&bits);
    std::size_t got = 0;
    while (got < sizeof bits) {
        // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from byte got until the number is full; a result of 0 counts as failure.
        const ssize_t n = ::getrandom(p + got, sizeof bits - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error(std::string("no random bytes: ") + std::strerror(errno));
        got += static_cast<std::size_t>(n);
    }
    return save_text::TransferCodeFromBits(bits);
}

std::string TransferCodeHash(std::string_view plain_code) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, plain_code.size(), reinterpret_cast<const uint8_t*>(plain_code.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * sizeof digest);
    for (uint8_t b : digest) {
        // High four bits first: byte 0xA7 becomes "a7", and the 32 bytes of the digest become 64
        // characters.
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

namespace {

// WITHOUT ROWID keeps each row in the primary key's own tree, so a hash leads straight to its
// text. The index on expires_at spares DeleteExpired a scan of the whole table.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS transfers (
    code_hash   TEXT PRIMARY KEY NOT NULL,
    text        TEXT NOT NULL,
    uploaded_at INTEGER NOT NULL,
    expires_at  INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS transfers_expiry ON transfers (expires_at);
)sql";

// Taking is deleting: the row goes in the statement that reads it, so it is read once.
constexpr const char* kTake =
    "DELETE FROM transfers WHERE code_hash = ?1 AND ?2 < expires_at RETURNING uploaded_at, text;";
// A duplicate hash is no error here: the statement succeeds and changes no row, which Put reports
// as Exists. An expired row not yet deleted still counts as a duplicate.
constexpr const char* kPut =
    "INSERT INTO transfers (code_hash, text, uploaded_at, expires_at) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT(code_hash) DO NOTHING;";

class SqliteTransferStore final : public TransferStore {
  public:
    explicit SqliteTransferStore(const std::filesystem::path& file) : file_(file) {
        // Creating the file before SQLite opens it gives it mode 0600 from the start; a file that
        // exists keeps its mode and contents.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) throw StoreError("cannot open " + file.string() + ": " + std::strerror(errno));
        ::close(fd);
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
            SQLITE_OK) {
            // SQLite can hand back a connection even when opening fails, and the message must be
            // read before the close. A constructor that throws runs no destructor, so the failure
            // paths from here on close db_ themselves.
            const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError("cannot open " + file.string() + ": " + msg);
        }
        sqlite3_busy_timeout(db_, 5000);
        // An acknowledged upload or download is on disk: FULL syncs the log at every commit.
        // Transfers are rare next to redeems, so the sync costs nothing that matters.
        for (const char* sql : {"PRAGMA journal_mode=WAL;", "PRAGMA synchronous=FULL;", kSchema}) {
            char* err = nullptr;
            if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
                const std::string msg = err ? err : sqlite3_errmsg(db_);
                sqlite3_free(err);
                sqlite3_close(db_);
                throw StoreError("cannot set up " + file.string() + ": " + msg);
            }
        }
    }
    ~SqliteTransferStore() override { sqlite3_close(db_); }

    PutResult Put(std::string_view code_hash, std::string_view text, int64_t now, int64_t expires,
                  double wait_seconds, std::string* why) override {
        // Held to the end of the method, so the sqlite3_errmsg and sqlite3_changes calls below
        // speak of this statement and not of another thread's.
        Turn turn(*this, wait_seconds);
        if (!turn.held) {
            Failed(why, "database busy");
            return PutResult::Unavailable;
        }
        sqlite3_stmt* st = Prepare(kPut);
        if (!st) return Failed(why, sqlite3_errmsg(db_)), PutResult::Unavailable;
        sqlite3_bind_text(st, 1, code_hash.data(), static_cast<int>(code_hash.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 3, now);
        sqlite3_bind_int64(st, 4, expires);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) return Failed(why, sqlite3_errmsg(db_)), PutResult::Unavailable;
        return sqlite3_changes(db_) == 1 ? PutResult::Stored : PutResult::Exists;
    }

    TransferTake Take(std::string_view code_hash, int64_t now, double wait_seconds) override {
        // The kind starts as Refused, so a delete that matches no row goes straight to SQLITE_DONE
        // and returns out as it is.
        TransferTake out;
        Turn turn(*this, wait_seconds);
        if (!turn.held) return Unavailable("database busy");
        sqlite3_stmt* st = Prepare(kTake);
        if (!st) return Unavailable(sqlite3_errmsg(db_));
        sqlite3_bind_text(st, 1, code_hash.data(), static_cast<int>(code_hash.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, now);
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            out.kind = TransferTake::Kind::Taken;
            out.uploaded = sqlite3_column_int64(st, 0);
            // The pointer belongs to the statement and is valid only until the next step, so the
            // text is copied before that.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            out.text.assign(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 1)));
            // The hash is the primary key, so there is one row at most and this step ends the
            // statement; if it fails, the text read is dropped and the caller gets Unavailable.
            rc = sqlite3_step(st);
        }
        sqlite3_finalize(st);
        // The delete counts only once its statement has finished (and so committed).
        if (rc != SQLITE_DONE) return Unavailable(sqlite3_errmsg(db_));
        return out;
    }

    int64_t DeleteExpired(int64_t now) override {
        Turn turn(*this, 3600);
        // The exact complement of the test in kTake: with expires_at 1000, a take at 999 succeeds
        // and one at 1000 is refused, while a sweep at 1000 deletes the row.
        sqlite3_stmt* st = Prepare("DELETE FROM transfers WHERE expires_at <= ?1;");
        if (!st) throw StoreError(std::string("cannot delete expired transfers: ") + sqlite3_errmsg(db_));
        sqlite3_bind_int64(st, 1, now);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw StoreError(std::string("cannot delete expired transfers: ") + sqlite3_errmsg(db_));
        return sqlite3_changes(db_);
    }

    Usage Count() override {
        Turn turn(*this, 3600);
        Usage u;
        // The cast to BLOB makes length count bytes, not characters, and coalesce turns the NULL
        // sum of an empty table into 0. If the statement fails the counts stay 0.
        sqlite3_stmt* st =
            Prepare("SELECT count(*), coalesce(sum(length(CAST(text AS BLOB))), 0) FROM transfers;");
        if (st && sqlite3_step(st) == SQLITE_ROW) {
            u.transfers = sqlite3_column_int64(st, 0);
            u.text_bytes = sqlite3_column_int64(st, 1);
        }
        sqlite3_finalize(st);
        return u;
    }

    std::string description() const override { return "SQLite file " + file_.string(); }

  private:
    // The one connection, taken in turns; a request waits for its turn only until its deadline
    // (and SQLite's own wait for another process's lock is bounded the same way).
    struct Turn {
        SqliteTransferStore& store;
        bool held = false;
        Turn(SqliteTransferStore& s, double wait_seconds) : store(s) {
            std::unique_lock lock(store.mutex_);
            held = store.turn_free_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, wait_seconds)),
                                             [&] { return !store.busy_; });
            if (!held) return;
            store.busy_ = true;
            // At least 1 ms, because 0 would turn SQLite's waiting off, and at most an hour, which
            // keeps the number within int: 0 gives 1, 5 gives 5000.
            sqlite3_busy_timeout(store.db_,
                                 static_cast<int>(std::max(1.0, std::min(wait_seconds, 3600.0) * 1000)));
        }
        ~Turn() {
            // A Turn that timed out must leave busy_ alone, since it belongs to the thread still
            // using the connection.
            if (!held) return;
            {
                std::lock_guard lock(store.mutex_);
                store.busy_ = false;
            }
            store.turn_free_.notify_one();
        }
    };
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return nullptr;
        return st;
    }
    static void Failed(std::string* why, const std::string& what) {
        if (why) *why = what;
    }
    static TransferTake Unavailable(std::string why) {
        TransferTake t;
        t.kind = TransferTake::Kind::Unavailable;
        t.why = std::move(why);
        return t;
    }

    std::filesystem::path file_;
    std::mutex mutex_;  // busy_
    std::condition_variable turn_free_;
    bool busy_ = false;  // a statement runs on the connection
    sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<TransferStore> OpenSqliteTransferStore(const std::filesystem::path& file) {
    return std::make_unique<SqliteTransferStore>(file);
}

}  // namespace server
