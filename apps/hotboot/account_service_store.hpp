#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;

namespace Hotboot {

class AccountStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AccountRecord {
    std::int64_t id = 0;
    std::string mobile;
    std::string nickname;
    std::string birthday;  // yyyyMMdd once the real name was checked
    bool realName = false;
    std::string openId;   // the distributor's user id it is bound to
    int bindState = 0;    // 0 none, 1 bound, 2 declined
};

// The account service's state in one SQLite file: accounts (passwords as salted SHA-256 digests),
// verification codes, issued tokens and payment orders. Every change is one transaction, so a
// restart finds what the last answer said.
class AccountStore {
public:
    explicit AccountStore(const std::filesystem::path& file);
    ~AccountStore();
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    std::optional<AccountRecord> FindByMobile(const std::string& mobile);
    std::optional<AccountRecord> FindById(std::int64_t id);
    // The new account's id; the password may be empty (an account made with a code).
    std::int64_t CreateAccount(const std::string& mobile, const std::string& password, const std::string& device);
    bool PasswordMatches(std::int64_t id, const std::string& password);
    void DeleteAccount(std::int64_t id);
    void SetRealName(std::int64_t id, const std::string& birthday);
    void SetBinding(std::int64_t id, int state, const std::string& openId);

    // Codes: `kind` is "mail" or "phone".
    void StoreCode(const std::string& kind, const std::string& target, const std::string& code,
                   const std::string& codeToken, std::int64_t expires);
    // Consumes the newest unused code when it matches and has not expired.
    bool ConsumeCode(const std::string& kind, const std::string& target, const std::string& code, std::int64_t now);

    void StoreToken(const std::string& token, std::int64_t userId, std::int64_t expires);
    // The user of a token that was issued, is not revoked and has not expired.
    std::optional<std::int64_t> TokenUser(const std::string& token, std::int64_t now);
    void RevokeToken(const std::string& token);
    void RevokeTokensOf(std::int64_t userId);

    // False when the trade number is taken.
    bool StoreOrder(const std::string& tradeNo, std::int64_t userId, const std::string& provider,
                    const std::string& productId, std::int64_t payMoney, std::int64_t created);

    // `bytes` random bytes as lowercase hex, for tokens and code tokens.
    static std::string RandomHex(std::size_t bytes);

private:
    void Exec(const char* sql);
    sqlite3* _db = nullptr;
};

}  // namespace Hotboot
