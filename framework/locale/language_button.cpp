/*
 * Fetches a button's state pictures from the preloaded set once and puts them into the engine's
 * sprite-swap transition. Start runs the loading itself, so an earlier LoadSprites call only
 * brings the fetch forward.
 */
#include "framework/locale/language_button.hpp"

#include "engine/game_object.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/image.hpp"
#include "framework/asset/asset_util.hpp"
#include "framework/asset/preload.hpp"
#include "framework/core/safe.hpp"

namespace Framework::Locale {

using Framework::Asset::AssetUtil;
using Framework::Asset::Preload;

void LanguageButton::LoadSprites() {
    if (_sprites) return;
    // Set before the fetch, so an empty `assets` also counts as taken and later calls return at
    // the check above.
    _sprites.emplace();
    _sprites->reserve(assets.size());
    const auto owners = AssetUtil::ColumnBundles(bundles, assets.size());
    for (std::size_t i = 0; i < assets.size(); ++i)
        _sprites->push_back(Preload::GetMultiLanSprite(owners[i], assets[i]));
}

void LanguageButton::Start() {
    LoadSprites();
    auto* button = GetComponent<Engine::Button>();
    if (!button) return;
    const auto* pictures = &*_sprites;
    button->transition = Engine::Button::Transition::SpriteSwap;
    if (Engine::Image* image = button->image()) image->sprite = Safe::Get(pictures, 0);
    // The selected state has no picture of its own.
    button->spriteState = {.highlightedSprite = Safe::Get(pictures, 1),
                           .pressedSprite = Safe::Get(pictures, 2),
                           .selectedSprite = nullptr,
                           .disabledSprite = Safe::Get(pictures, 3)};
    // Applies the transition for the state the button is in now, so the new sprites do not wait
    // for the next state change.
    button->DoStateTransition(button->currentSelectionState());
}

}  // namespace Framework::Locale
