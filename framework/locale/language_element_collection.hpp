#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/sprite.hpp"
#include "engine/component.hpp"

namespace Framework::Locale {

// Pictures of the current language, one per index of `bundleNames` (asset i of `assetNames` from the
// language's bundle i), loaded when it wakes. It holds each bundle until it is destroyed.
class LanguageElementCollection : public Engine::Component {
public:
    std::vector<std::string> bundleNames;
    std::vector<std::string> assetNames;

    // The picture at `index`; null out of range or when it did not load.
    std::shared_ptr<Engine::Sprite> GetSprite(int index) const;
    const std::vector<std::shared_ptr<Engine::Sprite>>& sprites() const { return _sprites; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    std::vector<std::shared_ptr<Engine::Sprite>> _sprites;
    std::vector<std::string> _held;
};

}  // namespace Framework::Locale
