#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/bundle/sprite.hpp"
#include "engine/component.hpp"

namespace Framework::Locale {

// Gives the button of its object the pictures of the current language when it starts: pictures
// 0 to 3 are the normal, highlighted, pressed and disabled ones, swapped by state. They come from
// the preloaded multi-language sprites (Preload), entry i of `assets` from its bundle by the column
// rule (an empty entry of `bundles` repeats the bundle above it). Missing pictures are none.
class LanguageButton : public Engine::Component {
public:
    std::vector<std::string> bundles;
    std::vector<std::string> assets;

    // Takes the pictures once; nothing happens when they have been taken already.
    void LoadSprites();
    // The pictures taken, in the order of `assets`; null before LoadSprites.
    const std::vector<std::shared_ptr<Engine::Sprite>>* sprites() const {
        return _sprites ? &*_sprites : nullptr;
    }

protected:
    void Start() override;

private:
    std::optional<std::vector<std::shared_ptr<Engine::Sprite>>> _sprites;
};

}  // namespace Framework::Locale
