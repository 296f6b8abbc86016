#pragma once

#include <string>
#include <vector>

#include "engine/component.hpp"

namespace Framework::Asset {

// Opens bundles ahead of need: when it wakes it queues one load per entry of `bundles` (asset i of
// `assets` from bundle i; no callback, so every asset of the bundle is loaded) and holds the
// bundles until it is destroyed. Empty bundle names are left out.
class PreloadAsset : public Engine::Component {
public:
    std::vector<std::string> bundles;
    std::vector<std::string> assets;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    std::vector<std::string> _held;
};

}  // namespace Framework::Asset
