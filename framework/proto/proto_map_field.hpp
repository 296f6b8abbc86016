#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/proto/proto_wire.hpp"

namespace Framework::Protobuf {

// A message's map field: keys in insertion order. Setting an existing key replaces the value in
// place and keeps the entry's position; a new key goes to the end. Entries sit in one vector (in
// order) and an open-addressing table of entry indices finds keys once the map is past a handful
// of entries. Keys are read-only: iteration is over const entries, values change through Find,
// operator[], Set or ValueAt.
template <class K, class V>
class MapField {
public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<K, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = const_iterator;

    MapField() = default;

    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }
    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    void clear() {
        _entries.clear();
        _slots.clear();
    }
    void reserve(std::size_t count) { _entries.reserve(count); }

    template <class Q>
    const V* Find(const Q& key) const {
        std::size_t index = IndexOf(key);
        return index == npos ? nullptr : &_entries[index].second;
    }
    template <class Q>
    V* Find(const Q& key) {
        std::size_t index = IndexOf(key);
        return index == npos ? nullptr : &_entries[index].second;
    }
    template <class Q>
    bool Contains(const Q& key) const {
        return IndexOf(key) != npos;
    }

    // The value of `key`, appended with a default value when absent.
    V& operator[](const K& key) {
        std::size_t index = IndexOf(key);
        if (index != npos) return _entries[index].second;
        return Append(K(key), V{});
    }
    // Replaces the value of `key` in place, or appends the entry.
    V& Set(K key, V value) {
        std::uint32_t hash = HashOf(key);
        std::size_t index = IndexOf(key, hash);
        if (index != npos) return _entries[index].second = std::move(value);
        return Append(std::move(key), std::move(value), hash);
    }
    // Appends the entry unless `key` is present; false (and no change) when it is.
    bool Add(K key, V value) {
        std::uint32_t hash = HashOf(key);
        if (IndexOf(key, hash) != npos) return false;
        Append(std::move(key), std::move(value), hash);
        return true;
    }
    // Removes `key`; the later entries move up one place. Linear in the size of the map.
    template <class Q>
    bool Remove(const Q& key) {
        std::size_t index = IndexOf(key);
        if (index == npos) return false;
        _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(index));
        Reindex();
        return true;
    }

    const value_type& At(std::size_t index) const { return _entries.at(index); }
    V& ValueAt(std::size_t index) { return _entries.at(index).second; }

    // Map equality: the same keys with equal values, whatever the order.
    friend bool operator==(const MapField& a, const MapField& b) {
        if (a.size() != b.size()) return false;
        for (const auto& [key, value] : a._entries) {
            const V* other = b.Find(key);
            if (!other || !(*other == value)) return false;
        }
        return true;
    }

    // Order-independent, consistent with operator==.
    template <class ValueHash>
    std::size_t Hash(ValueHash valueHash) const {
        std::size_t sum = _entries.size();
        for (const auto& [key, value] : _entries) {
            std::size_t entry = std::hash<K>{}(key);
            HashCombine(entry, valueHash(value));
            sum += entry;
        }
        return sum;
    }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // Below this many entries a linear scan beats hashing, and no table is kept.
    static constexpr std::size_t LinearLimit = 8;

    struct Slot {
        std::uint32_t index = 0;  // entry index + 1; 0 for an empty slot
        std::uint32_t hash = 0;
    };

    template <class Q>
    static std::uint32_t HashOf(const Q& key) {
        if constexpr (std::is_integral_v<Q>) {
            return static_cast<std::uint32_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ULL) >> 32);
        } else {
            std::size_t h = std::hash<std::string_view>{}(std::string_view(key));
            return static_cast<std::uint32_t>(h ^ (h >> 32));
        }
    }

    template <class Q>
    std::size_t IndexOf(const Q& key) const {
        if constexpr (std::is_integral_v<K> && !std::is_same_v<Q, K>) {
            return IndexOf(static_cast<K>(key));  // hash and compare as the key type
        } else {
            if (_slots.empty()) return ScanFor(key);
            return IndexOf(key, HashOf(key));
        }
    }
    template <class Q>
    std::size_t IndexOf(const Q& key, std::uint32_t hash) const {
        if (_slots.empty()) return ScanFor(key);
        std::size_t mask = _slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = _slots[i];
            if (slot.index == 0) return npos;
            if (slot.hash == hash && _entries[slot.index - 1].first == key) return slot.index - 1;
        }
    }
    template <class Q>
    std::size_t ScanFor(const Q& key) const {
        for (std::size_t i = 0; i < _entries.size(); ++i) {
            if (_entries[i].first == key) return i;
        }
        return npos;
    }

    V& Append(K key, V value) {
        std::uint32_t hash = HashOf(key);
        return Append(std::move(key), std::move(value), hash);
    }
    V& Append(K key, V value, std::uint32_t hash) {
        _entries.emplace_back(std::move(key), std::move(value));
        if (!_slots.empty()) {
            if (_entries.size() * 4 > _slots.size() * 3) {
                Grow(hash);
            } else {
                Place(static_cast<std::uint32_t>(_entries.size() - 1), hash);
            }
        } else if (_entries.size() > LinearLimit) {
            Reindex();
        }
        return _entries.back().second;
    }
    void Place(std::uint32_t index, std::uint32_t hash) {
        std::size_t mask = _slots.size() - 1;
        std::size_t i = hash & mask;
        while (_slots[i].index != 0) i = (i + 1) & mask;
        _slots[i] = Slot{index + 1, hash};
    }
    // Doubles the table, reusing the stored hashes.
    void Grow(std::uint32_t lastHash) {
        std::vector<Slot> old(_slots.size() * 2);
        old.swap(_slots);
        for (const Slot& slot : old) {
            if (slot.index != 0) Place(slot.index - 1, slot.hash);
        }
        Place(static_cast<std::uint32_t>(_entries.size() - 1), lastHash);
    }
    void Reindex() {
        _slots.clear();
        if (_entries.size() <= LinearLimit) return;
        std::size_t capacity = 16;
        while (capacity * 3 < _entries.size() * 4 * 2) capacity *= 2;  // at most 3/8 full after a rebuild
        _slots.assign(capacity, Slot{});
        for (std::size_t i = 0; i < _entries.size(); ++i) {
            Place(static_cast<std::uint32_t>(i), HashOf(_entries[i].first));
        }
    }

    std::vector<value_type> _entries;
    std::vector<Slot> _slots;
};

}  // namespace Framework::Protobuf
