#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "framework/core/naming.hpp"
#include "framework/core/runtime_configuration.hpp"

namespace Framework {

// How the asset loader finds bundle files: where they are, at which byte offset their data starts,
// and the naming rule from logical to stored names. In Editor mode the loader answers through the
// hooks instead of bundle files; whoever runs the client that way supplies them.
class RuntimeConfiguration::AssetConfiguration {
public:
    using AssetExistDelegate = std::function<bool(const std::string& bundleName, const std::string& assetName)>;
    using GetScenePathDelegate = std::function<std::string(const std::string& bundle, std::int32_t index)>;
    // An asset is an engine value of the asked type; an empty std::any is "null".
    using LoadAssetDelegate =
        std::function<std::any(const std::string& bundleName, const std::string& assetName, std::type_index type)>;
    using LoadAssetsDelegate =
        std::function<std::optional<std::vector<std::any>>(const std::string& bundleName, std::type_index type)>;

    AssetEnv assetEnv = AssetEnv::Editor;
    std::string searchPath;
    std::optional<std::string> decryptKey;
    AssetExistDelegate existImpl;
    GetScenePathDelegate getScenePathImpl;
    LoadAssetDelegate loadAssetImpl;
    LoadAssetsDelegate loadAssetsImpl;
    std::uint64_t assetLength = 0;
    // Unset: names are used unchanged.
    std::shared_ptr<Naming::INaming> naming;
};

}  // namespace Framework
