#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Engine {

// The persistent settings store: integers, floats and strings by key, in one SQLite file.
// Every Set and Delete is a transaction of its own and is visible to a store reopened after it,
// even when the process is killed right afterwards (write-ahead log). Save() additionally forces
// everything to the disk, so it also survives a power loss. A key holds one value of one type: a
// getter of another type answers the caller's default.
class SettingsStore {
public:
    // Why a store could not be opened; `corrupt` when the file is not a readable database (as
    // opposed to a missing permission or a lock held too long).
    class OpenError : public std::runtime_error {
    public:
        OpenError(const std::string& message, bool corrupt) : std::runtime_error(message), _corrupt(corrupt) {}
        bool corrupt() const { return _corrupt; }

    private:
        bool _corrupt;
    };

    // Opens or creates the store; throws OpenError.
    explicit SettingsStore(const std::filesystem::path& file);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    bool HasKey(std::string_view key) const;

    enum class ValueType { Int, Float, String };
    // The type of the value stored under `key`; nullopt when none is.
    std::optional<ValueType> TypeOf(std::string_view key) const;
    // Every key that holds a value, in byte order.
    std::vector<std::string> Keys() const;

    // Each answers false (and writes a log line) when the value could not be stored.
    bool SetInt(std::string_view key, int value);
    bool SetFloat(std::string_view key, float value);
    bool SetString(std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view key);
    bool DeleteAll();
    bool Save();

    const std::filesystem::path& file() const { return _file; }

private:
    using Value = std::variant<int, float, std::string>;
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    const Value* Find(std::string_view key) const;
    template <class Bind>
    bool Write(std::string_view key, Bind bind);
    bool Execute(sqlite3_stmt* statement, std::string_view what);
    void LoadAll();
    void Close();

    std::filesystem::path _file;
    std::unordered_map<std::string, Value, KeyHash, std::equal_to<>> _values;
    sqlite3* _db = nullptr;
    sqlite3_stmt* _upsert = nullptr;
    sqlite3_stmt* _delete = nullptr;
    sqlite3_stmt* _deleteAll = nullptr;
};

}  // namespace Engine
