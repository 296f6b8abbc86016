/*
 * Keeps every setting twice: in a SQLite table and in an in-memory map that LoadAll fills from it
 * when the store opens. Getters read only the map and never touch the database. Setters and
 * deletes run one of three prepared statements first and change the map only once SQLite reports
 * success, so a failed write leaves the old value in both places. Failures while opening throw
 * OpenError; later ones are logged and returned as false.
 */
#include "engine/platform/settings_store.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "engine/debug_log.hpp"

namespace Engine {

namespace {

// Resets the statement when the scope ends, so no lock is held between calls.
class StatementScope {
public:
    explicit StatementScope(sqlite3_stmt* statement) : _statement(statement) {}
    // Resetting a statement keeps its parameters, so they are cleared separately; otherwise the
    // next use could start with the previous key or value.
    ~StatementScope() {
        sqlite3_reset(_statement);
        sqlite3_clear_bindings(_statement);
    }
    StatementScope(const StatementScope&) = delete;
    StatementScope& operator=(const StatementScope&) = delete;

private:
    sqlite3_stmt* _statement;
};

// The key is parameter 1 in both statements that take one. Its length is passed explicitly because
// a string_view need not end in a zero byte, and SQLITE_TRANSIENT makes SQLite take its own copy.
void BindKey(sqlite3_stmt* statement, std::string_view key) {
    sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

}  // namespace

SettingsStore::SettingsStore(const std::filesystem::path& file) : _file(file) {
    int rc = sqlite3_open_v2(file.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Each failure in this constructor body has to release the handles itself, since the
    // destructor does not run for an object whose constructor throws. The message is built before
    // Close() because sqlite3_errmsg needs the open connection.
    auto fail = [&](std::string_view what) {
        // Without a connection handle, the result of the open call is the only error code there
        // is.
        const int code = _db ? sqlite3_errcode(_db) : rc;
        const bool corrupt = code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
        // The first statement is where SQLite opens the file: name what failed, not the step.
        std::string message = "settings store " + file.string() + ": " + std::string(corrupt ? what : "cannot open") +
                              ": " + (_db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc));
        Close();
        throw OpenError(message, corrupt);
    };
    if (rc != SQLITE_OK) fail("cannot open");
    sqlite3_busy_timeout(_db, 2000);
    // The write-ahead log keeps every committed write across a crash of the process; NORMAL
    // syncing leaves only a power loss able to drop the latest commits, which Save() closes.
    // Deleted values are overwritten, so a value moved elsewhere (a leftover password) does not
    // linger in free pages.
    if (sqlite3_exec(_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA secure_delete=ON;", nullptr,
                     nullptr, nullptr) != SQLITE_OK)
        fail("not a settings store");
    // The value column has no declared type, so SQLite keeps each value in the form it was bound:
    // 2.0f comes back as SQLITE_FLOAT, not as the integer 2. LoadAll relies on this to restore the
    // type.
    if (sqlite3_exec(_db, "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("cannot create the settings table");
    // The statements are kept until Close(), which is what the persistent flag tells SQLite to
    // expect. They can only be prepared once the table exists.
    auto prepare = [&](const char* sql, sqlite3_stmt** statement) {
        if (sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) != SQLITE_OK)
            fail("not a settings store");
    };
    prepare("INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
            &_upsert);
    prepare("DELETE FROM settings WHERE key = ?1", &_delete);
    prepare("DELETE FROM settings", &_deleteAll);
    LoadAll();
}

void SettingsStore::LoadAll() {
    sqlite3_stmt* all = nullptr;
    if (sqlite3_prepare_v2(_db, "SELECT key, value FROM settings", -1, &all, nullptr) != SQLITE_OK) {
        std::string message = "settings store " + _file.string() + ": cannot read: " + sqlite3_errmsg(_db);
        Close();
        throw OpenError(message, true);
    }
    int rc;
    // The loop ends on any result other than a row; rc keeps that result so the end of the table
    // can be told from a read error below.
    while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
        std::string key(reinterpret_cast<const char*>(sqlite3_column_text(all, 0)),
                        static_cast<std::size_t>(sqlite3_column_bytes(all, 0)));
        switch (sqlite3_column_type(all, 1)) {
            case SQLITE_INTEGER:
                _values.insert_or_assign(std::move(key), Value(sqlite3_column_int(all, 1)));
                break;
            case SQLITE_FLOAT:
                // SetFloat widens the float to a double, which is exact, so narrowing it here
                // gives back the same float.
                _values.insert_or_assign(std::move(key), Value(static_cast<float>(sqlite3_column_double(all, 1))));
                break;
            case SQLITE_TEXT:
                _values.insert_or_assign(std::move(key),
                                         Value(std::string(reinterpret_cast<const char*>(sqlite3_column_text(all, 1)),
                                                           static_cast<std::size_t>(sqlite3_column_bytes(all, 1)))));
                break;
            default:
                break;  // not written by this store; left alone
        }
    }
    // Finalized before the error check, so the throwing path leaves no statement open on the
    // connection.
    sqlite3_finalize(all);
    if (rc != SQLITE_DONE) {
        std::string message = "settings store " + _file.string() + ": cannot read: " + sqlite3_errmsg(_db);
        Close();
        throw OpenError(message, rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB);
    }
}

SettingsStore::~SettingsStore() { Close(); }

// Statements go before the connection they belong to. Finalizing a null statement does nothing and
// the pointers are nulled, so this also works on a partly opened store and when called twice.
void SettingsStore::Close() {
    for (sqlite3_stmt* statement : {_upsert, _delete, _deleteAll}) sqlite3_finalize(statement);
    _upsert = _delete = _deleteAll = nullptr;
    if (_db) sqlite3_close_v2(_db);
    _db = nullptr;
}

// The map's transparent hash and equality let a string_view be looked up without building a
// string. The pointer is valid until that entry is erased.
const SettingsStore::Value* SettingsStore::Find(std::string_view key) const {
    auto found = _values.find(key);
    return found == _values.end() ? nullptr : &found->second;
}

int SettingsStore::GetInt(std::string_view key, int defaultValue) const {
    const auto* value = Find(key);
    return value && std::holds_alternative<int>(*value) ? std::get<int>(*value) : defaultValue;
}

float SettingsStore::GetFloat(std::string_view key, float defaultValue) const {
    const auto* value = Find(key);
    return value && std::holds_alternative<float>(*value) ? std::get<float>(*value) : defaultValue;
}

std::string SettingsStore::GetString(std::string_view key, std::string_view defaultValue) const {
    const auto* value = Find(key);
    return value && std::holds_alternative<std::string>(*value) ? std::get<std::string>(*value)
                                                                 : std::string(defaultValue);
}

bool SettingsStore::HasKey(std::string_view key) const { return Find(key) != nullptr; }

// Value has three alternatives, so what is neither int nor float is a string.
std::optional<SettingsStore::ValueType> SettingsStore::TypeOf(std::string_view key) const {
    const auto* value = Find(key);
    if (!value) return std::nullopt;
    if (std::holds_alternative<int>(*value)) return ValueType::Int;
    if (std::holds_alternative<float>(*value)) return ValueType::Float;
    return ValueType::String;
}

std::vector<std::string> SettingsStore::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(_values.size());
    for (const auto& [key, value] : _values) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Parameter 1 is bound here and `bind` supplies parameter 2. Execute clears both afterwards,
// whether the step succeeded or not.
template <class Bind>
bool SettingsStore::Write(std::string_view key, Bind bind) {
    BindKey(_upsert, key);
    bind(_upsert);
    return Execute(_upsert, "set");
}

bool SettingsStore::SetInt(std::string_view key, int value) {
    if (!Write(key, [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 2, value); })) return false;
    _values.insert_or_assign(std::string(key), Value(value));
    return true;
}

bool SettingsStore::SetFloat(std::string_view key, float value) {
    if (!Write(key, [&](sqlite3_stmt* s) { sqlite3_bind_double(s, 2, static_cast<double>(value)); })) return false;
    _values.insert_or_assign(std::string(key), Value(value));
    return true;
}

bool SettingsStore::SetString(std::string_view key, std::string_view value) {
    // SQLite takes the length as an int, so a longer value is refused before the cast below could
    // change it.
    if (value.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        Debug::LogError("settings store " + _file.string() + ": set: value of " + std::string(key) + " is too long");
        return false;
    }
    bool written = Write(key, [&](sqlite3_stmt* s) {
        sqlite3_bind_text(s, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    });
    if (!written) return false;
    _values.insert_or_assign(std::string(key), Value(std::string(value)));
    return true;
}

// Deleting a key that is not there also answers true: the statement completes without matching a
// row.
bool SettingsStore::DeleteKey(std::string_view key) {
    BindKey(_delete, key);
    if (!Execute(_delete, "delete")) return false;
    if (auto found = _values.find(key); found != _values.end()) _values.erase(found);
    return true;
}

bool SettingsStore::DeleteAll() {
    if (!Execute(_deleteAll, "delete all")) return false;
    _values.clear();
    return true;
}

bool SettingsStore::Save() {
    int logFrames = 0, checkpointed = 0;
    // A full checkpoint copies the whole log into the database file and syncs it. If another
    // connection still blocks it after the busy timeout, the result is not SQLITE_OK and Save
    // answers false.
    int rc = sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_FULL, &logFrames, &checkpointed);
    if (rc == SQLITE_OK) return true;
    Debug::LogError("settings store " + _file.string() + ": save: " + sqlite3_errmsg(_db));
    return false;
}

bool SettingsStore::Execute(sqlite3_stmt* statement, std::string_view what) {
    // The scope ends after the error text has been read, so the reset cannot disturb the message.
    StatementScope scope(statement);
    if (sqlite3_step(statement) == SQLITE_DONE) return true;
    Debug::LogError("settings store " + _file.string() + ": " + std::string(what) + ": " + sqlite3_errmsg(_db));
    return false;
}

}  // namespace Engine
