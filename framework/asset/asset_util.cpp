#include "framework/asset/asset_util.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "engine/debug_log.hpp"

namespace Framework::Asset {

namespace {

// The white space a number may stand between: tab to carriage return, and the space.
constexpr bool IsNumberSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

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
    std::int64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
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
    if (table.contains(*number)) {
        Engine::Debug::LogError("asset.name :" + asset->name);
        Engine::Debug::LogError("asset.id :" + std::to_string(*number));
        return;
    }
    table.emplace(*number, asset);
}

void AssetUtil::AddStringSprite(const std::shared_ptr<Engine::Sprite>& asset, StringSpriteTable& table) {
    if (!asset || asset->IsDestroyed()) return;
    if (table.contains(asset->name)) {
        Engine::Debug::Log(asset->name);
        return;
    }
    table.emplace(asset->name, asset);
}

std::string_view AssetUtil::ColumnBundle(std::span<const std::string> bundles, std::size_t index) {
    if (bundles.empty()) return {};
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
        if (i < bundles.size() && !bundles[i].empty()) current = bundles[i];
        out.emplace_back(current);
    }
    return out;
}

}  // namespace Framework::Asset
