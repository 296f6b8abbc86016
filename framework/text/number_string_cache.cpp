/*
 * Keeps the text of numbers already formatted, in one hash table per numeric kind. A lookup
 * returns the stored shared text; on a miss the value goes through ToText, and the result is both
 * stored and returned. The tables sit together in one function-local static, which the lookups,
 * the counts and the reset share. A registration object at the end hands Engine a callback that
 * empties them.
 */
#include "framework/text/number_string_cache.hpp"

#include <any>
#include <bit>
#include <unordered_map>

#include "engine/reset_registry.hpp"
#include "framework/text/composite_format.hpp"

namespace Framework {
namespace {

template <class T>
struct Table {
    std::unordered_map<T, NumberStringCache::Text> entries;
    Table() { entries.reserve(NumberStringCache::MaxCapacity); }

    NumberStringCache::Text Get(T value) {
        if (auto it = entries.find(value); it != entries.end()) return it->second;
        // Checked after the lookup has failed, so a full table still serves its hits. The 101st
        // distinct value empties it and is then stored alone.
        if (entries.size() >= NumberStringCache::MaxCapacity) entries.clear();
        auto text = std::make_shared<const std::string>(ToText(std::any(value)));
        entries.emplace(value, text);
        return text;
    }
};

// The float table is keyed by the value's bits, so that 0 and -0 (and every NaN) have their own text.
struct Tables {
    Table<std::int32_t> cache;
    Table<std::uint32_t> uintCache;
    Table<std::uint32_t> floatCache;
    Table<std::uint64_t> ulongCache;
};

// Built on first use, so a call made during static initialisation elsewhere still finds
// constructed tables.
Tables& All() {
    static Tables tables;
    return tables;
}

}  // namespace

NumberStringCache::Text NumberStringCache::Get(std::int32_t value) { return All().cache.Get(value); }
NumberStringCache::Text NumberStringCache::Get(std::uint32_t value) { return All().uintCache.Get(value); }
NumberStringCache::Text NumberStringCache::Get(std::uint64_t value) { return All().ulongCache.Get(value); }

// Does the lookup itself because Table::Get would format its key: 1.0f has the bits 0x3F800000 and
// would come out as 1065353216.
NumberStringCache::Text NumberStringCache::Get(float value) {
    auto& table = All().floatCache.entries;
    const auto bits = std::bit_cast<std::uint32_t>(value);
    if (auto it = table.find(bits); it != table.end()) return it->second;
    if (table.size() >= MaxCapacity) table.clear();
    auto text = std::make_shared<const std::string>(ToText(std::any(value)));
    table.emplace(bits, text);
    return text;
}

void NumberStringCache::Reset() {
    auto& t = All();
    t.cache.entries.clear();
    t.uintCache.entries.clear();
    t.floatCache.entries.clear();
    t.ulongCache.entries.clear();
}

int NumberStringCache::Count(Kind kind) {
    auto& t = All();
    switch (kind) {
        case Kind::Int: return static_cast<int>(t.cache.entries.size());
        case Kind::Uint: return static_cast<int>(t.uintCache.entries.size());
        case Kind::Float: return static_cast<int>(t.floatCache.entries.size());
        case Kind::Ulong: return static_cast<int>(t.ulongCache.entries.size());
    }
    return 0;
}

namespace {
const Engine::ResetRegistration kReset{"NumberStringCache", [] { NumberStringCache::Reset(); }};
}  // namespace

}  // namespace Framework
