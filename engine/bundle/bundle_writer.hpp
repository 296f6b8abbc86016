#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle/asset_bundle_manifest.hpp"
#include "engine/bundle/asset_type.hpp"
#include "engine/platform/math_types.hpp"

namespace Engine {

// What goes into one bundle. In JSON (a bundle description file; files relative to its own folder):
//   {"name": "ui_home",
//    "assets": [{"name": "logo", "type": "texture", "file": "logo.png"},
//               {"name": "icon", "type": "sprite", "file": "atlas.png", "rect": [0, 0, 32, 32], "pivot":
//               [0.5, 0.5]}],
//    "scenes": [{"path": "Assets/Scenes/Home.scene", "file": "home.json"}],
//    "dependencies": ["common"]}
// Types: "text", "texture", "sprite", "audio", "video", "template". In code an asset or scene may
// carry its bytes in `data` instead of naming a file.
struct BundleSpec {
    struct Asset {
        std::string name;
        AssetType type = AssetType::TextAsset;
        std::filesystem::path file;
        std::optional<std::vector<std::uint8_t>> data;
        std::optional<Rect> rect;
        std::optional<Vector2> pivot;
    };
    struct SceneFile {
        std::string path;
        std::filesystem::path file;
        std::optional<std::vector<std::uint8_t>> data;
    };

    std::string name;
    std::vector<Asset> assets;
    std::vector<SceneFile> scenes;
    std::vector<std::string> dependencies;  // direct ones, in load order

    // A bundle description larger than this is refused unread.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t(16) << 20;

    // Relative file names are resolved against `baseDirectory`. Numbers must fit a float; a file
    // name must not hold a NUL.
    static std::optional<BundleSpec> Parse(std::string_view json, const std::filesystem::path& baseDirectory,
                                           std::string* error = nullptr);
    static std::optional<BundleSpec> ReadFile(const std::filesystem::path& specFile,
                                              std::string* error = nullptr);
};

// Builds bundle files. Every asset is checked as the engine will read it (PNG header, sprite rect,
// audio and video metadata, object trees), so a bundle that builds also loads. Equal contents are
// stored once. Output is
// byte-for-byte reproducible: the same description and files give the same bundle. Failures answer
// nullopt/false with a one-line reason in `error`; a file is written completely or not at all.
class BundleWriter {
public:
    // The largest prefix: the asset length of a build's configuration is a 32-bit signed number.
    static constexpr std::uint64_t kMaxOffset = 0x7fffffff;

    // The whole bundle file: `offset` zero bytes, then the ZIP archive. Write and WriteManifest put
    // the prefix in the file without holding it in memory. Every file a bundle description names
    // may take at most BundleArchive::kMaxEntryBytes, and the index the limits of BundleIndex.
    static std::optional<std::vector<std::uint8_t>> Build(const BundleSpec& spec, std::uint64_t offset,
                                                          std::string* error = nullptr);
    static bool Write(const BundleSpec& spec, const std::filesystem::path& output, std::uint64_t offset,
                      std::string* error = nullptr);

    // The dependency table of a set of bundles: every bundle's direct dependencies as its description
    // lists them, then the indirect ones breadth first, each once, never the bundle itself. A dependency
    // must be one of the descriptions; bundle names must be unique.
    static std::optional<std::vector<AssetBundleManifest::Entry>> ResolveDependencies(
        const std::vector<BundleSpec>& specs, std::string* error = nullptr);
    // The manifest bundle named `name` for that set.
    static std::optional<std::vector<std::uint8_t>> BuildManifest(const std::vector<BundleSpec>& specs,
                                                                  const std::string& name,
                                                                  std::uint64_t offset,
                                                                  std::string* error = nullptr);
    static bool WriteManifest(const std::vector<BundleSpec>& specs, const std::string& name,
                              const std::filesystem::path& output, std::uint64_t offset,
                              std::string* error = nullptr);
};

}  // namespace Engine
