#pragma once

#include <optional>
#include <string_view>

namespace Engine {

// The kinds of asset a bundle carries. `Object` is the filter that matches every kind.
enum class AssetType {
    Object,
    TextAsset,
    Texture2D,
    Sprite,
    AudioClip,
    VideoClip,
    GameObject,
    AssetBundleManifest
};

// The engine's type name ("TextAsset", "Texture2D", ...).
std::string_view TypeName(AssetType type);
// The kind word used in bundle specs and bundle.json: "text", "texture", "sprite", "audio", "video",
// "template", and "manifest" for the manifest of a manifest bundle. `Object` has none.
std::string_view KindName(AssetType type);
std::optional<AssetType> ParseKindName(std::string_view kind);

// True when an asset of kind `actual` answers a load that asks for `requested`.
constexpr bool Matches(AssetType requested, AssetType actual) {
    return requested == AssetType::Object || requested == actual;
}

}  // namespace Engine
