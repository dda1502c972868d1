// Redeem codes: the code, the reward list the game credits, how often it may be used, how often
// it was used, an optional expiry, a disabled flag, and which installations redeemed it. Two
// backends behind one interface: an SQLite file (one server) and PostgreSQL (several servers
// sharing one store). Every statement is prepared with bound parameters; no SQL is ever assembled
// from text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace server {

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct CodeInfo {
    std::string code;
    std::string reward;                 // JSON array of {"资源": text, "数量": integer}
    std::optional<int64_t> max_uses;    // empty = unlimited
    int64_t uses = 0;                   // successful redeems so far
    std::optional<int64_t> expires_at;  // Unix seconds; the code works while now < expires_at
    bool disabled = false;
    int64_t created_at = 0;
};

// A change of a code by `code edit`: each field, when set, replaces the code's value (an empty
// inner optional: unlimited uses, no expiry).
struct CodeEdit {
    std::optional<std::optional<int64_t>> max_uses;
    std::optional<std::string> reward;  // JSON, checked as by Add
    std::optional<std::optional<int64_t>> expires_at;
};

// One code of a bulk import.
struct NewCode {
    std::string code;
    std::string reward;
    std::optional<int64_t> max_uses;
    std::optional<int64_t> expires_at;
};

struct Redemption {
    std::string installation;
    int64_t at = 0;
    std::string address;  // empty when not known (recorded before addresses were kept)
};

// One admin change: when, by whom (the system user that ran the command), what, which code, and
// the change itself.
struct AuditEntry {
    int64_t at = 0;
    std::string who;
    std::string action;
    std::string code;
    std::string detail;
};

// Checks an operator-given reward list and returns it in compact form, or throws StoreError
// saying what is wrong. Accepted: a non-empty JSON array of objects, each with a non-empty text
// "资源" and a whole, non-negative "数量" that fits in 64 bits.
std::string NormaliseReward(std::string_view json);

// 1 to 64 of A-Z a-z 0-9 - _ (the game sends 32 hexadecimal digits).
bool IsValidInstallation(std::string_view id);

struct RedeemResult {
    enum class Kind {
        Taken,        // one use taken now: the reward
        Again,        // this installation redeemed the code before: the same reward, no use taken
        Refused,      // unknown, used up, expired or disabled
        Unavailable,  // the store could not answer in time (locked, unreachable, file replaced)
    };
    enum class Refusal { Unknown, UsedUp, Expired, Disabled };
    Kind kind = Kind::Refused;
    std::string reward;                  // for Taken and Again
    std::string why;                     // for Unavailable
    Refusal refusal = Refusal::Unknown;  // for Refused
};

// How a redeem's commit reaches the disk before it is answered.
enum class Commits {
    // The commit is on disk when the redeem is answered: SQLite syncs its write-ahead log on every
    // commit, PostgreSQL commits synchronously. Many redeems waiting at once share one commit.
    Durable,
    // Answered before the commit is on disk: SQLite syncs only at checkpoints, PostgreSQL commits
    // asynchronously (its WAL writer flushes within a fraction of a second). A power cut (SQLite)
    // or a crash of PostgreSQL may then forget redeems that were already answered with a reward,
    // and a single-use code may be given a second time.
    Fast,
};

class CodeStore {
  public:
    virtual ~CodeStore() = default;

    enum class AddResult { Added, Exists };
    // Throws StoreError for an invalid code, reward, use count or expiry, or a store failure.
    AddResult Add(std::string_view code, std::string_view reward_json, std::optional<int64_t> max_uses,
                  std::optional<int64_t> expires_at, int64_t now);

    // One use of the code at time `now`, for `installation` (empty: an old client that sends
    // none). A code this installation already redeemed answers its reward again without taking
    // a use. Atomic: concurrent redeems of a code with one use left give exactly one reward.
    // Waits for the store at most `wait_seconds`, then answers Unavailable (nothing taken).
    virtual RedeemResult Redeem(std::string_view code, std::string_view installation, int64_t now,
                                double wait_seconds) = 0;
    // Several redeems, in order, each as by Redeem; a backend may run them as one transaction
    // (one commit for all). All wait together at most `wait_seconds`.
    struct RedeemRequest {
        std::string_view code;
        std::string_view installation;
        std::string_view address = {};  // the client's, kept with the installation's record
    };
    virtual std::vector<RedeemResult> RedeemBatch(const std::vector<RedeemRequest>& requests, int64_t now,
                                                  double wait_seconds);
    // The same without an installation, waiting up to 5 s; the reward, or nothing (also when
    // the store was unavailable).
    std::optional<std::string> Redeem(std::string_view code, int64_t now);

    virtual bool Disable(std::string_view code) = 0;  // false when there is no such code
    virtual bool Enable(std::string_view code) = 0;   // false when there is no such code
    // The code and its redemption records; false when there is no such code.
    virtual bool Delete(std::string_view code) = 0;
    // Throws StoreError for an invalid reward, use count or expiry; false when there is no such code.
    bool Edit(std::string_view code, const CodeEdit& edit);
    // All codes in one transaction, or none: throws StoreError naming the first invalid entry or
    // a code given twice; returns the codes that already exist (then nothing was added).
    std::vector<std::string> Import(const std::vector<NewCode>& codes, int64_t now);
    virtual std::vector<Redemption> Redemptions(std::string_view code) = 0;  // oldest first
    virtual void Audit(const AuditEntry& entry) = 0;
    virtual std::vector<AuditEntry> AuditLog() = 0;  // oldest first
    virtual std::vector<CodeInfo> List() = 0;
    virtual std::optional<CodeInfo> Find(std::string_view code) = 0;

    // Empty when the store answers a read within `wait_seconds`; else why not (for /healthz).
    virtual std::string Check(double wait_seconds) = 0;

    // How many redeems can usefully run at once.
    virtual int parallelism() const = 0;
    // Whether the workers share one queue; else each has its own and a code's redeems always go
    // to the same one.
    virtual bool one_queue() const { return false; }
    // "SQLite file …" or "PostgreSQL database … on … as …" (never a password).
    virtual std::string description() const = 0;

  protected:
    virtual bool Update(std::string_view code, const CodeEdit& edit) = 0;  // checked already
    virtual std::vector<std::string> InsertAll(const std::vector<NewCode>& codes, int64_t now) = 0;
    virtual AddResult Insert(std::string_view code, const std::string& reward,
                             std::optional<int64_t> max_uses, std::optional<int64_t> expires_at,
                             int64_t now) = 0;
};

// The SQLite file, created (mode 0600) when missing. Throws StoreError when it cannot be opened.
// Redeems answer Unavailable while the file has been deleted or replaced since it was opened.
std::unique_ptr<CodeStore> OpenSqliteStore(const std::filesystem::path& file,
                                           Commits commits = Commits::Durable);

// A PostgreSQL database found the way libpq finds one: PGHOST, PGPORT, PGDATABASE, PGUSER,
// PGSERVICE (pg_service.conf) and the password file (~/.pgpass or PGPASSFILE). `connections`
// connections are opened; the tables are created when missing. Throws StoreError on failure.
// Every connection, first opened or opened again after it broke, gets the same session set-up.
std::unique_ptr<CodeStore> OpenPostgresStore(int connections = 4, Commits commits = Commits::Durable);

}  // namespace server
