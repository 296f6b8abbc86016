#pragma once

#include <memory>
#include <vector>

#include "engine/async_operation.hpp"
#include "engine/object.hpp"

namespace Engine {

class AssetBundle;

// An asynchronous bundle open. When done, assetBundle() is the open bundle, or null when it failed.
class AssetBundleCreateRequest final : public AsyncOperation {
public:
    const std::shared_ptr<AssetBundle>& assetBundle() const { return _bundle; }

private:
    friend class AssetBundle;
    std::shared_ptr<AssetBundle> _bundle;
};

// An asynchronous asset load. When done, allAssets() holds what loaded (empty when nothing did) and
// asset() its first element, or null.
class AssetBundleRequest final : public AsyncOperation {
public:
    std::shared_ptr<Object> asset() const { return _assets.empty() ? nullptr : _assets.front(); }
    const std::vector<std::shared_ptr<Object>>& allAssets() const { return _assets; }

private:
    friend class AssetBundle;
    std::vector<std::shared_ptr<Object>> _assets;
};

}  // namespace Engine
