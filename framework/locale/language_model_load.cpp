/*
 * Fetches a table from the current language's bundle, decodes it into the model and releases the
 * bundle on both the normal and the failing path.
 */
#include "engine/bundle/text_asset.hpp"
#include "framework/asset/asset_loader_wrapper.hpp"
#include "framework/locale/language_manager.hpp"
#include "framework/locale/language_model.hpp"

namespace Framework::Locale {

void LanguageModel::Load(const std::string& assetName) {
    using Framework::Asset::AssetLoaderWrapper;
    // Kept for the release, so loading and unloading name the same bundle, such as "en_us_rtml".
    const std::string bundle = LanguageManager::CurrentLanguageString() + "_rtml";
    auto table = AssetLoaderWrapper::LoadAsset<Engine::TextAsset>(bundle, assetName, false, false);
    try {
        // Decoding ends before the assignment, so a damaged table leaves the old one in place.
        if (table) kv = KeyValue::Parser.ParseFrom(table->bytes());
    } catch (...) {
        // A damaged table must not keep the bundle open.
        AssetLoaderWrapper::Unload(bundle, true);
        throw;
    }
    AssetLoaderWrapper::Unload(bundle, true);
}

}  // namespace Framework::Locale
