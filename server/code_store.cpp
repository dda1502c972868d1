// SQLite-backed redeem codes.
#include "server/code_store.hpp"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "server/path_text.hpp"

namespace server {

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
)sql";

// One use is taken in the same statement that checks that one is left, so two workers can never
// both see the last use as free.
constexpr const char* kRedeem = R"sql(
UPDATE codes SET uses = uses + 1
 WHERE code = ?1 AND disabled = 0
   AND (max_uses IS NULL OR uses < max_uses)
   AND (expires_at IS NULL OR ?2 < expires_at)
RETURNING reward;
)sql";

std::optional<int64_t> ColumnOptionalInt(sqlite3_stmt* st, int col) {
    if (sqlite3_column_type(st, col) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(st, col);
}

std::string ColumnText(sqlite3_stmt* st, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, col))) : std::string();
}

}  // namespace

// A prepared statement that is reset and cleared after every use.
struct CodeStore::Statement {
    sqlite3_stmt* st = nullptr;
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            throw StoreError(std::string("cannot prepare statement: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    void Text(int i, std::string_view v) {
        sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void Int(int i, std::optional<int64_t> v) {
        if (v)
            sqlite3_bind_int64(st, i, *v);
        else
            sqlite3_bind_null(st, i);
    }
    int Step() { return sqlite3_step(st); }
    void Reset() {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

std::string NormaliseReward(std::string_view json) {
    const auto doc = nlohmann::ordered_json::parse(json, nullptr, false);
    if (doc.is_discarded()) throw StoreError("reward is not valid JSON");
    if (!doc.is_array() || doc.empty()) throw StoreError("reward must be a non-empty JSON array");
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& item : doc) {
        if (!item.is_object()) throw StoreError("every reward entry must be an object");
        const auto name = item.find("资源");
        const auto amount = item.find("数量");
        if (name == item.end() || !name->is_string() || name->get<std::string>().empty())
            throw StoreError("every reward entry needs a non-empty text \"资源\"");
        if (amount == item.end() || !(amount->is_number_integer()))
            throw StoreError("every reward entry needs a whole number \"数量\"");
        if (amount->is_number_unsigned() && amount->get<uint64_t>() > uint64_t(INT64_MAX))
            throw StoreError("\"数量\" is too large");
        if (amount->get<int64_t>() < 0) throw StoreError("\"数量\" must not be negative");
        if (!IsValidUtf8(name->get<std::string>())) throw StoreError("\"资源\" is not valid UTF-8");
        out.push_back({{"资源", *name}, {"数量", amount->get<int64_t>()}});
    }
    return out.dump();
}

CodeStore::CodeStore(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("cannot open " + file.string() + ": " + msg);
    }
    try {
        // The admin commands run as separate processes beside the server: wait for their locks.
        sqlite3_busy_timeout(db_, 5000);
        Exec("PRAGMA journal_mode=WAL;");
        // In WAL mode NORMAL keeps every commit across a crash of the server; only a power cut or
        // kernel crash may lose the last moment of redeem counts. FULL would fsync every redeem
        // and cut redeem throughput under load by a factor of ten to fifty.
        Exec("PRAGMA synchronous=NORMAL;");
        Exec(kSchema);
        redeem_ = std::make_unique<Statement>(db_, kRedeem);
    } catch (...) {
        redeem_.reset();
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

CodeStore::~CodeStore() {
    redeem_.reset();
    sqlite3_close(db_);
}

void CodeStore::Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw StoreError("database error: " + msg);
    }
}

void CodeStore::Fail(const std::string& what) {
    throw StoreError(what + ": " + sqlite3_errmsg(db_));
}

CodeStore::AddResult CodeStore::Add(std::string_view code, std::string_view reward_json,
                                    std::optional<int64_t> max_uses, std::optional<int64_t> expires_at,
                                    int64_t now) {
    if (!IsValidCode(code))
        throw StoreError("a code must be 1 to " + std::to_string(kMaxCodeBytes) +
                         " bytes of UTF-8 text without control characters");
    if (max_uses && *max_uses < 1) throw StoreError("--max-uses must be at least 1");
    if (expires_at && *expires_at <= 0) throw StoreError("--expires must be a positive Unix time");
    const std::string reward = NormaliseReward(reward_json);
    std::lock_guard lock(mutex_);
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
    return sqlite3_changes(db_) == 1 ? AddResult::Added : AddResult::Exists;
}

std::optional<std::string> CodeStore::Redeem(std::string_view code, int64_t now) {
    if (!IsValidCode(code)) return std::nullopt;
    std::lock_guard lock(mutex_);
    Statement& st = *redeem_;
    st.Text(1, code);
    st.Int(2, now);
    std::optional<std::string> reward;
    int rc = st.Step();
    if (rc == SQLITE_ROW) {
        reward = ColumnText(st.st, 0);
        rc = st.Step();
    }
    st.Reset();
    // The use only counts once the statement has run to its end (the write is committed there).
    if (rc != SQLITE_DONE) {
        const std::string msg = sqlite3_errmsg(db_);
        throw StoreError("redeem failed: " + msg);
    }
    return reward;
}

bool CodeStore::Disable(std::string_view code) {
    std::lock_guard lock(mutex_);
    Statement st(db_, "UPDATE codes SET disabled = 1 WHERE code = ?1;");
    st.Text(1, code);
    if (st.Step() != SQLITE_DONE) Fail("cannot disable code");
    return sqlite3_changes(db_) == 1;
}

namespace {
constexpr const char* kSelect =
    "SELECT code, reward, max_uses, uses, expires_at, disabled, created_at FROM codes";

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
}  // namespace

std::vector<CodeInfo> CodeStore::List() {
    std::lock_guard lock(mutex_);
    Statement st(db_, (std::string(kSelect) + " ORDER BY created_at, code;").c_str());
    std::vector<CodeInfo> out;
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) out.push_back(ReadRow(st.st));
    if (rc != SQLITE_DONE) Fail("cannot list codes");
    return out;
}

std::optional<CodeInfo> CodeStore::Find(std::string_view code) {
    std::lock_guard lock(mutex_);
    Statement st(db_, (std::string(kSelect) + " WHERE code = ?1;").c_str());
    st.Text(1, code);
    const int rc = st.Step();
    if (rc == SQLITE_ROW) return ReadRow(st.st);
    if (rc != SQLITE_DONE) Fail("cannot read code");
    return std::nullopt;
}

}  // namespace server
