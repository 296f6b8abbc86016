/*
 * Sets one localized picture on an image component at wake-up and gives back its bundle at
 * destruction. Awake records a bundle only on the loading path, and OnDestroy goes by that record,
 * so it releases nothing for a preloaded picture.
 */
#include "framework/locale/language_element.hpp"

#include "engine/game_object.hpp"
#include "framework/asset/asset_loader_wrapper.hpp"
#include "framework/asset/asset_util.hpp"
#include "framework/asset/preload.hpp"

namespace Framework::Locale {

using Framework::Asset::AssetLoaderWrapper;
using Framework::Asset::AssetUtil;
using Framework::Asset::Preload;

void LanguageElement::Awake() {
    _image = GetComponent<Engine::Image>();
    if (!takeEnableControl && _image) _image->SetEnabled(false);
    std::shared_ptr<Engine::Sprite> sprite;
    if (preloaded) {
        sprite = Preload::GetMultiLanSprite(bundleName, assetName);
    } else {
        // Tells that the loading path was taken, not that a picture arrived.
        _hasLoaded = true;
        sprite =
            AssetLoaderWrapper::LoadMultiLanguageAsset<Engine::Sprite>(bundleName, assetName, false, false);
        if (!bundleName.empty()) _heldBundle = AssetUtil::MultiLanName(bundleName);
    }
    // Checked only after the load, so an object without an image still holds its bundle and
    // releases it later.
    if (!_image) return;
    _image->sprite = sprite;
    if (nativeSize) _image->SetNativeSize();
    if (!takeEnableControl) _image->SetEnabled(true);
}

void LanguageElement::OnDestroy() {
    if (!_hasLoaded || _heldBundle.empty()) return;
    AssetLoaderWrapper::Unload(_heldBundle, true);
    _heldBundle.clear();
}

}  // namespace Framework::Locale
