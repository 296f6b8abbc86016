#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/sprite.hpp"
#include "engine/component.hpp"

namespace Framework::Asset {

// Named sprites in the order of `assets`, loaded one by one when it wakes (entry i from its bundle
// by the column rule of AssetUtil::ColumnBundle; the current language's bundles when `multiLan` is
// set). Each load keeps one bundle reference until the component is destroyed.
class StringSpriteList : public Engine::Component {
public:
    bool multiLan = false;
    std::vector<std::string> bundles;
    std::vector<std::string> assets;
    std::vector<std::shared_ptr<Engine::Sprite>> sprites;

    std::shared_ptr<Engine::Sprite> GetSprite(int index) const;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    // The stored-name form of each bundle reference taken, to give back the same bundles even when
    // the language changed meanwhile.
    std::vector<std::string> _held;
};

}  // namespace Framework::Asset
