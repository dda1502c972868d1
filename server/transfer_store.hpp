// Save transfers: an exported save text held for one download under a transfer code. The code
// itself is never stored, only its SHA-256 (so the table, a backup of it or a log of its
// statements gives no code away); the text beside it is what the game uploaded, already checked.
// A download takes the text and deletes the row in one statement, so of two devices racing with
// one code exactly one gets it, also across several servers sharing one PostgreSQL database.
// Two backends like the code store's: an SQLite file (its own, transfers.sqlite3, so a large
// upload never holds the redeems' write lock) and PostgreSQL.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace server {

inline constexpr const char* kTransferDatabase = "transfers.sqlite3";
inline constexpr int64_t kTransferLifetimeSeconds = 7 * 24 * 3600;

// A fresh code in its plain form: 60 bits from the system's random source (getrandom). Throws
// std::runtime_error when the source fails.
std::string NewTransferCode();
// The stored key for a plain code: its SHA-256 in 64 lowercase hex digits.
std::string TransferCodeHash(std::string_view plain_code);

struct TransferTake {
    enum class Kind {
        Taken,        // the text, now deleted
        Refused,      // no such code: never made, taken before, or expired
        Unavailable,  // the store did not answer in time; nothing was taken
    };
    Kind kind = Kind::Refused;
    std::string text;
    int64_t uploaded = 0;  // Unix seconds
    std::string why;       // for Unavailable
};

class TransferStore {
  public:
    virtual ~TransferStore() = default;

    enum class PutResult { Stored, Exists, Unavailable };
    // Keeps `text` under `code_hash` until `expires` (Unix seconds). Exists: that hash is taken
    // (the caller makes another code). Waits for the store at most `wait_seconds`.
    virtual PutResult Put(std::string_view code_hash, std::string_view text, int64_t now, int64_t expires,
                          double wait_seconds, std::string* why = nullptr) = 0;
    // Takes the text of `code_hash` at time `now` and deletes it, in one atomic statement.
    virtual TransferTake Take(std::string_view code_hash, int64_t now, double wait_seconds) = 0;
    // Deletes the transfers expired at `now`; how many. Throws StoreError on failure.
    virtual int64_t DeleteExpired(int64_t now) = 0;
    // Transfers held and the bytes of their texts (for the operator and the tests).
    struct Usage {
        int64_t transfers = 0;
        int64_t text_bytes = 0;
    };
    virtual Usage Count() = 0;

    virtual std::string description() const = 0;
};

// transfers.sqlite3 style file, created (mode 0600) when missing. Throws StoreError.
std::unique_ptr<TransferStore> OpenSqliteTransferStore(const std::filesystem::path& file);
// PostgreSQL found as the code store finds it (libpq's environment); the table is created when
// missing. Throws StoreError.
std::unique_ptr<TransferStore> OpenPostgresTransferStore(int connections = 2);

}  // namespace server
