#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle/asset_bundle_manifest.hpp"
#include "engine/bundle/asset_type.hpp"
#include "engine/platform/math_types.hpp"

namespace Engine {

// The table of contents of a bundle: its entry "bundle.json",
//   {"format": 1, "name": "ui_home",
//    "assets": [{"name": "logo", "type": "texture", "entry": "assets/0-logo.png"},
//               {"name": "icon", "type": "sprite", "entry": "...", "rect": [x, y, w, h], "pivot": [0.5,
//               0.5]}],
//    "scenes": [{"path": "Assets/Scenes/Home.scene", "entry": "scenes/0.json"}]}
// A manifest bundle lists the asset {"name": "AssetBundleManifest", "type": "manifest"} (no entry)
// and adds "dependencies" (bundle -> all dependencies in load order) and "directDependencies".
struct BundleIndex {
    static constexpr const char* kEntryName = "bundle.json";
    static constexpr int kFormat = 1;
    // What an index may take, so that a damaged or hostile bundle cannot make the reader hold more
    // than a few hundred megabytes: its bytes, and its JSON values (each number, string, array and
    // object counts one). Larger indexes are refused before (bytes) or while (values) they parse,
    // and the writer refuses to build them. A manifest bundle needs about two values for each
    // dependency it lists.
    static constexpr std::size_t kMaxBytes = std::size_t(64) << 20;
    static constexpr std::size_t kMaxValues = std::size_t(4) << 20;

    struct Asset {
        std::string name;
        AssetType type = AssetType::TextAsset;
        std::string entry;          // the ZIP entry with the asset's data; empty for the manifest
        std::optional<Rect> rect;   // sprites: the part of the texture; the whole texture when absent
        Vector2 pivot{0.5f, 0.5f};  // sprites
    };
    struct Scene {
        std::string path;
        std::string entry;
    };

    std::string name;
    std::vector<Asset> assets;
    std::vector<Scene> scenes;
    std::optional<std::vector<AssetBundleManifest::Entry>> manifest;

    // Checks the whole shape: nullopt and the reason in `error` for anything out of place.
    static std::optional<BundleIndex> Parse(std::string_view json, std::string* error = nullptr);
    std::string ToJson() const;
    // ToJson, or nullopt with the reason when the text would break the limits above.
    std::optional<std::string> ToLimitedJson(std::string* error = nullptr) const;
};

}  // namespace Engine
