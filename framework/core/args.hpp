/*
 * Stores values by int key in one lazily created map per value kind. The setters all go through
 * Put and the getters through Find, so the rules for creating, overwriting and defaulting live in
 * those two templates. Getters answer copies, which stay valid after Reset.
 */
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "framework/core/resetable.hpp"

namespace Framework {

// A bag of typed values keyed by int. The six kinds are separate key spaces; each table is created
// at its first value and kept (emptied) by Reset.
class Args : public IResetable {
public:
    // The setter's kind must match the getter's: after SetInt(1, 5), GetFloat(1, 0) answers 0,
    // because the float table has no key 1.
    void SetBool(int key, bool val) { Put(bools, key, val); }
    void SetInt(int key, std::int32_t val) { Put(ints, key, val); }
    void SetUint(int key, std::uint32_t val) { Put(uints, key, val); }
    void SetFloat(int key, float val) { Put(floats, key, val); }
    void SetString(int key, std::string val) { Put(strings, key, std::move(val)); }
    void SetObj(int key, std::any val) { Put(objs, key, std::move(val)); }

    bool GetBool(int key, bool defaultVal) const { return Find(bools, key, defaultVal); }
    std::int32_t GetInt(int key, std::int32_t defaultVal) const { return Find(ints, key, defaultVal); }
    std::uint32_t GetUint(int key, std::uint32_t defaultVal) const { return Find(uints, key, defaultVal); }
    float GetFloat(int key, float defaultVal) const { return Find(floats, key, defaultVal); }
    std::string GetString(int key, std::string defaultVal) const { return Find(strings, key, std::move(defaultVal)); }
    std::any GetObj(int key, std::any defaultVal) const { return Find(objs, key, std::move(defaultVal)); }

    void Reset() override;

private:
    // An unset optional means that no value of this kind was ever put; Reset empties the map but
    // leaves the optional set.
    template <class V>
    using Table = std::optional<std::unordered_map<int, V>>;

    // A second value for the same key replaces the first.
    template <class V, class T>
    static void Put(Table<V>& table, int key, T&& val) {
        if (!table) table.emplace();
        (*table)[key] = std::forward<T>(val);
    }
    // The default is answered only when the key is absent, so a stored false, 0, empty string or
    // empty std::any is returned as found.
    template <class V>
    static V Find(const Table<V>& table, int key, V defaultVal) {
        if (!table) return defaultVal;
        auto it = table->find(key);
        return it == table->end() ? std::move(defaultVal) : it->second;
    }

    Table<bool> bools;
    Table<std::int32_t> ints;
    Table<std::uint32_t> uints;
    Table<float> floats;
    Table<std::string> strings;
    Table<std::any> objs;
};

}  // namespace Framework
