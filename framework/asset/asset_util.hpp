#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/bundle/sprite.hpp"
#include "engine/object.hpp"

namespace Framework::Asset {

using IntSpriteTable = std::unordered_map<std::int32_t, std::shared_ptr<Engine::Sprite>>;
using StringSpriteTable = std::unordered_map<std::string, std::shared_ptr<Engine::Sprite>>;

// Sprite tables built from every sprite of a bundle: by number (sprite names that are decimal
// numbers) or by name. The GetAll forms let the bundle reference go after the loader wrapper's
// auto-release delay; the LoadAll forms leave the caller holding one reference, which Unload (or
// UnloadMultiLan for the multi-language forms) gives back. Bundle names are logical names.
class AssetUtil {
public:
    template <class T>
    using FetchAllAssetDelegate = std::function<std::vector<std::shared_ptr<T>>(
        const std::string& bundle, const std::string& variant, bool multiLan)>;

    static IntSpriteTable GetAllIntSprite(const std::string& bundle);
    static IntSpriteTable GetAllMultiLanIntSprite(const std::string& bundle);
    static StringSpriteTable GetAllStringSprite(const std::string& bundle);
    static StringSpriteTable GetAllMultiLanStringSprite(const std::string& bundle);

    static IntSpriteTable LoadAllIntSprite(const std::string& bundle);
    static IntSpriteTable LoadAllMultiLanIntSprite(const std::string& bundle);
    static StringSpriteTable LoadAllStringSprite(const std::string& bundle);
    static StringSpriteTable LoadAllMultiLanStringSprite(const std::string& bundle);

    // Gives back one bundle reference, unloading the objects loaded from the bundle when it closes.
    static void Unload(const std::string& bundle);
    static void UnloadMultiLan(const std::string& bundle);

    // Adds a sprite under the number its name spells; names that are not numbers are skipped, and
    // of two sprites with the same number the first stays (the second is logged as an error).
    static void AddIntSprite(const std::shared_ptr<Engine::Sprite>& asset, IntSpriteTable& table);
    // Adds a sprite under its name; of two with the same name the first stays (the name is logged).
    static void AddStringSprite(const std::shared_ptr<Engine::Sprite>& asset, StringSpriteTable& table);

    // Calls `fetch` and hands every element of its result, in order, to `process` with `table`.
    template <class T, class Table>
    static void Foreach(const FetchAllAssetDelegate<T>& fetch, const std::string& bundle,
                        const std::string& variant, bool multiLan, Table& table,
                        const std::function<void(const std::shared_ptr<T>&, Table&)>& process) {
        for (const auto& asset : fetch(bundle, variant, multiLan)) process(asset, table);
    }

    // The bundle that entry `index` of an asset column belongs to: the entry of `bundles` at that
    // index when it holds a name, else the nearest earlier entry that does ("" when none does).
    // Designers name a bundle once and leave the entries below it empty.
    static std::string_view ColumnBundle(std::span<const std::string> bundles, std::size_t index);
    // ColumnBundle for every index below `count`.
    static std::vector<std::string> ColumnBundles(std::span<const std::string> bundles, std::size_t count);

    // The logical name whose plain form names the same bundle as the multi-language form of
    // `bundle` in the current language: the language string, "_" and `bundle`. Holders keep it to
    // give back the bundle they took even after the language has changed.
    static std::string MultiLanName(const std::string& bundle);

    // A 32-bit signed decimal number with optional surrounding white space and a leading sign.
    static std::optional<std::int32_t> ParseInt32(std::string_view text);

private:
    // The loader wrapper's synchronous all-assets load of T, with and without auto-release.
    template <class T>
    static std::vector<std::shared_ptr<T>> GetAllAssets(const std::string& bundle, const std::string& variant,
                                                        bool multiLan);
    template <class T>
    static std::vector<std::shared_ptr<T>> LoadAllAssets(const std::string& bundle,
                                                         const std::string& variant, bool multiLan);
    template <class Table>
    static Table Build(const FetchAllAssetDelegate<Engine::Sprite>& fetch, const std::string& bundle,
                       bool multiLan, void (*add)(const std::shared_ptr<Engine::Sprite>&, Table&));
};

}  // namespace Framework::Asset
