/*
 * Turns the sprites of a bundle into lookup tables and works out which bundle an asset column
 * entry uses. Each public table getter picks a fetch function, a language flag and an add
 * function, and hands them to Build, which runs the fetched sprites through Foreach into a new
 * table. The add functions decide what enters: the integer one goes through ParseInt32 first, the
 * string one uses the name as it is. The class keeps no state, so whoever takes a LoadAll table
 * must remember the bundle name for the matching unload call.
 */
#include "framework/asset/asset_util.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "engine/debug_log.hpp"
#include "framework/asset/asset_loader_wrapper.hpp"
#include "framework/locale/language_manager.hpp"

namespace Framework::Asset {

namespace {

// The white space a number may stand between: tab to carriage return, and the space.
constexpr bool IsNumberSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

// Trims both ends, takes one sign, then requires digits up to the end of the text. " -12 " gives
// -12, while "", "- 5", "+-5" and "12a" give nullopt, so a failure can't be confused with a real
// 0.
std::optional<std::int32_t> AssetUtil::ParseInt32(std::string_view text) {
    while (!text.empty() && IsNumberSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsNumberSpace(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would take its own sign: only digits may follow ours.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    // Held in 64 bits so that "-2147483648" works: its magnitude is one more than a 32-bit signed
    // value can hold until the sign is applied.
    std::int64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // The error covers digits that overflow even 64 bits; the end check rejects trailing
    // characters, which from_chars itself would accept.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

void AssetUtil::AddIntSprite(const std::shared_ptr<Engine::Sprite>& asset, IntSpriteTable& table) {
    if (!asset || asset->IsDestroyed()) return;
    const auto number = ParseInt32(asset->name);
    if (!number) return;
    // The key is the parsed value, not the spelling, so "7", "07" and "+7" collide here.
    if (table.contains(*number)) {
        Engine::Debug::LogError("asset.name :" + asset->name);
        Engine::Debug::LogError("asset.id :" + std::to_string(*number));
        return;
    }
    table.emplace(*number, asset);
}

void AssetUtil::AddStringSprite(const std::shared_ptr<Engine::Sprite>& asset, StringSpriteTable& table) {
    // The null test must come first, and both tests precede any use of the name.
    if (!asset || asset->IsDestroyed()) return;
    if (table.contains(asset->name)) {
        Engine::Debug::Log(asset->name);
        return;
    }
    table.emplace(asset->name, asset);
}

std::string AssetUtil::MultiLanName(const std::string& bundle) {
    return Locale::LanguageManager::CurrentLanguageString() + "_" + bundle;
}

// The result is a view into `bundles`, so those strings must outlive it and stay unchanged.
std::string_view AssetUtil::ColumnBundle(std::span<const std::string> bundles, std::size_t index) {
    if (bundles.empty()) return {};
    // An index past the end is clamped to the last entry. The counter starts one higher because
    // the condition lowers it before the body runs: with 3 entries and index 5 it starts at 3 and
    // visits 2, 1, 0, and the unsigned value is never used after wrapping.
    for (std::size_t i = std::min(index, bundles.size() - 1) + 1; i-- > 0;) {
        if (!bundles[i].empty()) return bundles[i];
    }
    return {};
}

std::vector<std::string> AssetUtil::ColumnBundles(std::span<const std::string> bundles, std::size_t count) {
    std::vector<std::string> out;
    out.reserve(count);
    std::string_view current;
    for (std::size_t i = 0; i < count; ++i) {
        // Carries the last name forward in one pass instead of searching back for each index:
        // {"a", "", "b"} with count 5 gives a, a, b, b, b.
        if (i < bundles.size() && !bundles[i].empty()) current = bundles[i];
        out.emplace_back(current);
    }
    return out;
}

template <class T>
std::vector<std::shared_ptr<T>> AssetUtil::GetAllAssets(const std::string& bundle, const std::string& variant,
                                                        bool multiLan) {
    return multiLan ? AssetLoaderWrapper::LoadAllMultiLanguageAsset<T>(bundle, variant, true, false)
                    : AssetLoaderWrapper::LoadAllAsset<T>(bundle, variant, true, false);
}

template <class T>
std::vector<std::shared_ptr<T>> AssetUtil::LoadAllAssets(const std::string& bundle,
                                                         const std::string& variant, bool multiLan) {
    return multiLan ? AssetLoaderWrapper::LoadAllMultiLanguageAsset<T>(bundle, variant, false, false)
                    : AssetLoaderWrapper::LoadAllAsset<T>(bundle, variant, false, false);
}

// Sprite tables pass no variant.
template <class Table>
Table AssetUtil::Build(const FetchAllAssetDelegate<Engine::Sprite>& fetch, const std::string& bundle,
                       bool multiLan, void (*add)(const std::shared_ptr<Engine::Sprite>&, Table&)) {
    Table table;
    // The template arguments are spelled out because `add` is a plain function pointer, from which
    // the std::function parameter can't deduce them.
    Foreach<Engine::Sprite, Table>(fetch, bundle, std::string(), multiLan, table, add);
    return table;
}

IntSpriteTable AssetUtil::GetAllIntSprite(const std::string& bundle) {
    return Build<IntSpriteTable>(&GetAllAssets<Engine::Sprite>, bundle, false, &AddIntSprite);
}
IntSpriteTable AssetUtil::GetAllMultiLanIntSprite(const std::string& bundle) {
    return Build<IntSpriteTable>(&GetAllAssets<Engine::Sprite>, bundle, true, &AddIntSprite);
}
StringSpriteTable AssetUtil::GetAllStringSprite(const std::string& bundle) {
    return Build<StringSpriteTable>(&GetAllAssets<Engine::Sprite>, bundle, false, &AddStringSprite);
}
StringSpriteTable AssetUtil::GetAllMultiLanStringSprite(const std::string& bundle) {
    return Build<StringSpriteTable>(&GetAllAssets<Engine::Sprite>, bundle, true, &AddStringSprite);
}
IntSpriteTable AssetUtil::LoadAllIntSprite(const std::string& bundle) {
    return Build<IntSpriteTable>(&LoadAllAssets<Engine::Sprite>, bundle, false, &AddIntSprite);
}
IntSpriteTable AssetUtil::LoadAllMultiLanIntSprite(const std::string& bundle) {
    return Build<IntSpriteTable>(&LoadAllAssets<Engine::Sprite>, bundle, true, &AddIntSprite);
}
StringSpriteTable AssetUtil::LoadAllStringSprite(const std::string& bundle) {
    return Build<StringSpriteTable>(&LoadAllAssets<Engine::Sprite>, bundle, false, &AddStringSprite);
}
StringSpriteTable AssetUtil::LoadAllMultiLanStringSprite(const std::string& bundle) {
    return Build<StringSpriteTable>(&LoadAllAssets<Engine::Sprite>, bundle, true, &AddStringSprite);
}

void AssetUtil::Unload(const std::string& bundle) {
    AssetLoaderWrapper::Unload(bundle, true);
}
void AssetUtil::UnloadMultiLan(const std::string& bundle) {
    // Takes the bundle name without a language prefix; a name kept from MultiLanName goes to
    // Unload instead.
    AssetLoaderWrapper::UnloadMultiLanguageAsset(bundle, true);
}

}  // namespace Framework::Asset
