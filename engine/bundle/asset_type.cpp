/*
 * Translates between asset types and their words through one constant table: the name getters
 * index it by enum value, ParseKindName searches it by word.
 */
#include "engine/bundle/asset_type.hpp"

#include <array>
#include <utility>

namespace Engine {
namespace {
struct Names {
    AssetType type;
    std::string_view typeName;
    std::string_view kind;
};
// Rows must keep the order of the AssetType enumerators: Sprite has the value 3 and so reads row
// 3.
constexpr std::array<Names, 8> kNames{{
    {AssetType::Object, "Object", ""},
    {AssetType::TextAsset, "TextAsset", "text"},
    {AssetType::Texture2D, "Texture2D", "texture"},
    {AssetType::Sprite, "Sprite", "sprite"},
    {AssetType::AudioClip, "AudioClip", "audio"},
    {AssetType::VideoClip, "VideoClip", "video"},
    {AssetType::GameObject, "GameObject", "template"},
    {AssetType::AssetBundleManifest, "AssetBundleManifest", "manifest"},
}};
}  // namespace

std::string_view TypeName(AssetType type) {
    return kNames[static_cast<std::size_t>(type)].typeName;
}

std::string_view KindName(AssetType type) {
    return kNames[static_cast<std::size_t>(type)].kind;
}

std::optional<AssetType> ParseKindName(std::string_view kind) {
    // The Object row has an empty kind, so without this check an empty word would parse as Object.
    if (kind.empty()) return std::nullopt;
    for (const auto& names : kNames)
        if (names.kind == kind) return names.type;
    return std::nullopt;
}

}  // namespace Engine
