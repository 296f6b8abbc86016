/*
 * Answers dependency lookups by bundle name from a table fixed at construction. The constructor
 * takes over the entries and maps each name to its position; the two dependency getters go through
 * Find and return references into those entries, valid only while the manifest lives.
 */
#include "engine/bundle/asset_bundle_manifest.hpp"

namespace Engine {
namespace {
// The getters return references, so a miss needs an empty list that outlives the call.
const std::vector<std::string>& None() {
    static const std::vector<std::string> none;
    return none;
}
}  // namespace

AssetBundleManifest::AssetBundleManifest(std::vector<Entry> entries) : _entries(std::move(entries)) {
    name = kAssetName;
    // emplace keeps the first position when a name repeats, so a later duplicate is listed but
    // never found by name.
    for (std::size_t i = 0; i < _entries.size(); ++i) _index.emplace(_entries[i].bundle, i);
}

const AssetBundleManifest::Entry* AssetBundleManifest::Find(const std::string& bundle) const {
    auto it = _index.find(bundle);
    return it == _index.end() ? nullptr : &_entries[it->second];
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> names;
    names.reserve(_entries.size());
    for (const auto& entry : _entries) names.push_back(entry.bundle);
    return names;
}

const std::vector<std::string>& AssetBundleManifest::GetAllDependencies(const std::string& bundle) const {
    const Entry* entry = Find(bundle);
    return entry ? entry->all : None();
}

const std::vector<std::string>& AssetBundleManifest::GetDirectDependencies(const std::string& bundle) const {
    const Entry* entry = Find(bundle);
    return entry ? entry->direct : None();
}

}  // namespace Engine
