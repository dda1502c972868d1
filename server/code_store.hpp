// Redeem codes kept in SQLite: the code, the reward list the game credits, how often it may be
// used, how often it was used, an optional expiry and a disabled flag. Every statement is
// prepared with bound parameters; no SQL is ever assembled from text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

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

// Checks an operator-given reward list and returns it in compact form, or throws StoreError
// saying what is wrong. Accepted: a non-empty JSON array of objects, each with a non-empty text
// "资源" and a whole, non-negative "数量" that fits in 64 bits.
std::string NormaliseReward(std::string_view json);

class CodeStore {
  public:
    // Opens (creating when needed) the database file; throws StoreError on failure.
    explicit CodeStore(const std::filesystem::path& file);
    ~CodeStore();
    CodeStore(const CodeStore&) = delete;
    CodeStore& operator=(const CodeStore&) = delete;

    enum class AddResult { Added, Exists };
    // Throws StoreError for an invalid code, reward, use count or expiry.
    AddResult Add(std::string_view code, std::string_view reward_json, std::optional<int64_t> max_uses,
                  std::optional<int64_t> expires_at, int64_t now);

    // One use of the code at time `now`: its reward list when the code exists, is enabled, has
    // uses left and has not expired; otherwise nothing. Atomic: concurrent redeems of a code
    // with one use left give exactly one reward.
    std::optional<std::string> Redeem(std::string_view code, int64_t now);

    bool Disable(std::string_view code);  // false when there is no such code
    std::vector<CodeInfo> List();
    std::optional<CodeInfo> Find(std::string_view code);

  private:
    struct Statement;
    void Exec(const char* sql);
    [[noreturn]] void Fail(const std::string& what);

    std::mutex mutex_;  // one connection shared by the server's workers
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statement> redeem_;
};

}  // namespace server
