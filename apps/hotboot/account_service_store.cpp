#include "apps/hotboot/account_service_store.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <array>
#include <vector>

namespace Hotboot {
namespace {

std::string Hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string Sha256Hex(const std::string& text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr);
    return Hex(digest.data(), size);
}

}  // namespace

std::string AccountStore::RandomHex(std::size_t bytes) {
    std::vector<unsigned char> random(bytes);
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) throw AccountStoreError("no random bytes");
    return Hex(random.data(), random.size());
}

namespace {

// One prepared statement with its parameters bound in order.
class Statement {
public:
    template <class... Values>
    Statement(sqlite3* db, const char* sql, const Values&... values) : _db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &_statement, nullptr) != SQLITE_OK) Fail();
        int index = 0;
        (Bind(++index, values), ...);
    }
    ~Statement() { sqlite3_finalize(_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // True while there is a row.
    bool Step() {
        const int result = sqlite3_step(_statement);
        if (result == SQLITE_ROW) return true;
        if (result != SQLITE_DONE) Fail();
        return false;
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(_statement, column); }
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(_statement, column);
        return text ? reinterpret_cast<const char*>(text) : "";
    }

private:
    void Bind(int index, const std::string& value) {
        sqlite3_bind_text(_statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    void Bind(int index, std::int64_t value) { sqlite3_bind_int64(_statement, index, value); }
    void Bind(int index, int value) { sqlite3_bind_int64(_statement, index, value); }
    [[noreturn]] void Fail() const { throw AccountStoreError(std::string("account database: ") + sqlite3_errmsg(_db)); }

    sqlite3* _db;
    sqlite3_stmt* _statement = nullptr;
};

AccountRecord ReadAccount(const Statement& row) {
    AccountRecord account;
    account.id = row.Int(0);
    account.mobile = row.Text(1);
    account.nickname = row.Text(2);
    account.birthday = row.Text(3);
    account.realName = row.Int(4) != 0;
    account.openId = row.Text(5);
    account.bindState = static_cast<int>(row.Int(6));
    return account;
}

constexpr const char* kAccountColumns = "id, mobile, nickname, birthday, real_name, open_id, bind_state";

}  // namespace

AccountStore::AccountStore(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string reason = _db ? sqlite3_errmsg(_db) : "out of memory";
        sqlite3_close(_db);
        _db = nullptr;
        throw AccountStoreError("account database " + file.string() + ": " + reason);
    }
    sqlite3_busy_timeout(_db, 5000);
    try {
        Exec("PRAGMA journal_mode=WAL");
        Exec("CREATE TABLE IF NOT EXISTS accounts (id INTEGER PRIMARY KEY AUTOINCREMENT, mobile TEXT UNIQUE NOT NULL,"
             " salt TEXT NOT NULL, password TEXT NOT NULL, device TEXT NOT NULL, nickname TEXT NOT NULL,"
             " birthday TEXT NOT NULL DEFAULT '', real_name INTEGER NOT NULL DEFAULT 0,"
             " open_id TEXT NOT NULL DEFAULT '', bind_state INTEGER NOT NULL DEFAULT 0)");
        // Ids start at 10001.
        Exec("INSERT INTO sqlite_sequence (name, seq) SELECT 'accounts', 10000"
             " WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'accounts')");
        Exec("CREATE TABLE IF NOT EXISTS codes (kind TEXT NOT NULL, target TEXT NOT NULL, code TEXT NOT NULL,"
             " code_token TEXT NOT NULL, expires INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0)");
        Exec("CREATE TABLE IF NOT EXISTS tokens (token TEXT PRIMARY KEY, user_id INTEGER NOT NULL,"
             " expires INTEGER NOT NULL, revoked INTEGER NOT NULL DEFAULT 0)");
        Exec("CREATE TABLE IF NOT EXISTS orders (trade_no TEXT PRIMARY KEY, user_id INTEGER NOT NULL,"
             " provider TEXT NOT NULL, product_id TEXT NOT NULL, pay_money INTEGER NOT NULL, created INTEGER NOT NULL)");
    } catch (...) {
        sqlite3_close(_db);
        _db = nullptr;
        throw;
    }
}

AccountStore::~AccountStore() { sqlite3_close(_db); }

void AccountStore::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string reason = error ? error : "failed";
        sqlite3_free(error);
        throw AccountStoreError("account database: " + reason);
    }
}

std::optional<AccountRecord> AccountStore::FindByMobile(const std::string& mobile) {
    Statement row(_db, (std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE mobile = ?").c_str(), mobile);
    if (!row.Step()) return std::nullopt;
    return ReadAccount(row);
}

std::optional<AccountRecord> AccountStore::FindById(std::int64_t id) {
    Statement row(_db, (std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE id = ?").c_str(), id);
    if (!row.Step()) return std::nullopt;
    return ReadAccount(row);
}

std::int64_t AccountStore::CreateAccount(const std::string& mobile, const std::string& password, const std::string& device) {
    const std::string salt = RandomHex(16);
    const std::string digest = password.empty() ? "" : Sha256Hex(salt + password);
    Statement insert(_db, "INSERT INTO accounts (mobile, salt, password, device, nickname) VALUES (?, ?, ?, ?, '')",
                     mobile, salt, digest, device);
    insert.Step();
    const std::int64_t id = sqlite3_last_insert_rowid(_db);
    Statement name(_db, "UPDATE accounts SET nickname = ? WHERE id = ?", "player" + std::to_string(id), id);
    name.Step();
    return id;
}

bool AccountStore::PasswordMatches(std::int64_t id, const std::string& password) {
    Statement row(_db, "SELECT salt, password FROM accounts WHERE id = ?", id);
    if (!row.Step() || row.Text(1).empty()) return false;
    return Sha256Hex(row.Text(0) + password) == row.Text(1);
}

void AccountStore::DeleteAccount(std::int64_t id) {
    Exec("BEGIN IMMEDIATE");
    try {
        Statement(_db, "DELETE FROM accounts WHERE id = ?", id).Step();
        Statement(_db, "UPDATE tokens SET revoked = 1 WHERE user_id = ?", id).Step();
        Exec("COMMIT");
    } catch (...) {
        Exec("ROLLBACK");
        throw;
    }
}

void AccountStore::SetRealName(std::int64_t id, const std::string& birthday) {
    Statement(_db, "UPDATE accounts SET real_name = 1, birthday = ? WHERE id = ?", birthday, id).Step();
}

void AccountStore::SetBinding(std::int64_t id, int state, const std::string& openId) {
    Statement(_db, "UPDATE accounts SET bind_state = ?, open_id = ? WHERE id = ?", state, openId, id).Step();
}

void AccountStore::StoreCode(const std::string& kind, const std::string& target, const std::string& code,
                             const std::string& codeToken, std::int64_t expires) {
    Statement(_db, "INSERT INTO codes (kind, target, code, code_token, expires) VALUES (?, ?, ?, ?, ?)", kind, target,
              code, codeToken, expires)
        .Step();
}

bool AccountStore::ConsumeCode(const std::string& kind, const std::string& target, const std::string& code,
                               std::int64_t now) {
    Statement row(_db,
                  "SELECT rowid, code, expires FROM codes WHERE kind = ? AND target = ? AND used = 0"
                  " ORDER BY rowid DESC LIMIT 1",
                  kind, target);
    if (!row.Step() || row.Text(1) != code || row.Int(2) < now) return false;
    Statement(_db, "UPDATE codes SET used = 1 WHERE rowid = ?", row.Int(0)).Step();
    return true;
}

void AccountStore::StoreToken(const std::string& token, std::int64_t userId, std::int64_t expires) {
    Statement(_db, "INSERT INTO tokens (token, user_id, expires) VALUES (?, ?, ?)", token, userId, expires).Step();
}

std::optional<std::int64_t> AccountStore::TokenUser(const std::string& token, std::int64_t now) {
    Statement row(_db, "SELECT user_id, expires, revoked FROM tokens WHERE token = ?", token);
    if (!row.Step() || row.Int(2) != 0 || row.Int(1) < now) return std::nullopt;
    return row.Int(0);
}

void AccountStore::RevokeToken(const std::string& token) {
    Statement(_db, "UPDATE tokens SET revoked = 1 WHERE token = ?", token).Step();
}

void AccountStore::RevokeTokensOf(std::int64_t userId) {
    Statement(_db, "UPDATE tokens SET revoked = 1 WHERE user_id = ?", userId).Step();
}

bool AccountStore::StoreOrder(const std::string& tradeNo, std::int64_t userId, const std::string& provider,
                              const std::string& productId, std::int64_t payMoney, std::int64_t created) {
    Statement exists(_db, "SELECT 1 FROM orders WHERE trade_no = ?", tradeNo);
    if (exists.Step()) return false;
    Statement(_db, "INSERT INTO orders (trade_no, user_id, provider, product_id, pay_money, created) VALUES (?, ?, ?, ?, ?, ?)",
              tradeNo, userId, provider, productId, payMoney, created)
        .Step();
    return true;
}

}  // namespace Hotboot
