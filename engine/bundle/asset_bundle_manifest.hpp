#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/bundle/asset_type.hpp"
#include "engine/object.hpp"

namespace Engine {

// The dependency table of every bundle of a build, stored in the manifest bundle under the asset
// name kAssetName.
class AssetBundleManifest final : public Object {
public:
    static constexpr AssetType kType = AssetType::AssetBundleManifest;
    static constexpr const char* kAssetName = "AssetBundleManifest";

    struct Entry {
        std::string bundle;
        std::vector<std::string> direct;  // as the bundle's description lists them
        std::vector<std::string> all;     // direct and indirect, in load order
    };
    explicit AssetBundleManifest(std::vector<Entry> entries);

    // Every bundle of the build, in the order of the build.
    std::vector<std::string> GetAllAssetBundles() const;
    // Empty for a bundle the manifest does not know.
    const std::vector<std::string>& GetAllDependencies(const std::string& bundle) const;
    const std::vector<std::string>& GetDirectDependencies(const std::string& bundle) const;

private:
    const Entry* Find(const std::string& bundle) const;
    std::vector<Entry> _entries;
    std::map<std::string, std::size_t, std::less<>> _index;
};

}  // namespace Engine
