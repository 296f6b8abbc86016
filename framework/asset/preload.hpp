#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/bundle/sprite.hpp"
#include "framework/asset/asset_util.hpp"

namespace Framework::Asset {

// A process-wide store of sprite tables per logical bundle name, shared by many users. The LoadAll
// forms count holders: the first builds the table (keeping one bundle reference), the last Unload
// forgets it and gives the reference back. The Get forms build a table once without counting and
// without keeping the bundle open. Multi-language tables are kept by logical name alone, whatever
// the language they were built for; the last holder gives back the bundle its table came from.
// Main thread only.
class Preload {
public:
    template <class Table>
    using Tables = std::unordered_map<std::string, Table>;
    using Counts = std::unordered_map<std::string, std::int32_t>;

    static inline Tables<IntSpriteTable> sprites;
    static inline Tables<StringSpriteTable> stringSprites;
    static inline Tables<IntSpriteTable> multiLanSprites;
    static inline Tables<StringSpriteTable> multiLanStringSprites;
    static inline Counts intCachedBundle;
    static inline Counts stringCachedBundle;
    static inline Counts multiLanIntCachedBundle;
    static inline Counts multiLanStringCachedBundle;

    static void LoadAllIntSprites(const std::string& bundle);
    static void UnloadIntSprites(const std::string& bundle);
    static void LoadAllStringSprites(const std::string& bundle);
    static void UnloadStringSprites(const std::string& bundle);
    static void LoadAllMultiLanIntSprites(const std::string& bundle);
    static void UnloadMultiLanIntSprites(const std::string& bundle);
    static void LoadAllMultiLanStringSprites(const std::string& bundle);
    static void UnloadMultiLanStringSprites(const std::string& bundle);

    // The table, built first when there is none; the reference is valid until the table is removed.
    static const IntSpriteTable& GetIntSprites(const std::string& bundle);
    static const IntSpriteTable& GetMultiLanIntSprites(const std::string& bundle);
    static const StringSpriteTable& GetStringSprites(const std::string& bundle);
    static const StringSpriteTable& GetMultiLanStringSprites(const std::string& bundle);

    // Destroys the sprites of the table and forgets it; holder counts and bundle references stay.
    static void RemoveIntSprites(const std::string& bundle);
    static void RemoveMultiLanIntSprites(const std::string& bundle);
    static void RemoveStringSprites(const std::string& bundle);
    static void RemoveMultiLanStringSprites(const std::string& bundle);
    // Forgets every multi-language table and holder count (bundle references are not given back).
    static void RemoveMultiLanSprites();
    // Forgets every table and holder count.
    static void Remove();

    // Null for an empty bundle name, a bundle without a table or a missing key.
    static std::shared_ptr<Engine::Sprite> GetSprite(const std::string& bundle, std::int32_t val);
    static std::shared_ptr<Engine::Sprite> GetSprite(const std::string& bundle, const std::string& val);
    static std::shared_ptr<Engine::Sprite> GetMultiLanSprite(const std::string& bundle, std::int32_t val);
    static std::shared_ptr<Engine::Sprite> GetMultiLanSprite(const std::string& bundle,
                                                             const std::string& val);

    // Adds `delta` to the holders of `bundle` and answers the new count; a count that would fall
    // below 0 stays 0 and is logged as an error.
    static std::int32_t AddBundleRef(Counts& counts, const std::string& bundle, std::int32_t delta);

    using Taken = std::unordered_map<std::string, std::string>;

private:
    // The language-prefixed logical name of the bundle each held multi-language table took, so the
    // last holder gives back that bundle even when the language has changed since.
    static inline Taken _multiLanIntTaken;
    static inline Taken _multiLanStringTaken;
};

}  // namespace Framework::Asset
