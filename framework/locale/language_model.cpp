/*
 * Looks up, searches and saves one language's table of keys and texts. Lookups by key go to the
 * map itself, while searches by text walk the entries one by one. The shorter Save only fills in
 * the current language and passes on to the other.
 */
#include "framework/locale/language_model.hpp"

#include "engine/debug_log.hpp"
#include "engine/platform/application.hpp"
#include "engine/platform/files.hpp"
#include "framework/locale/language_manager.hpp"

namespace Framework::Locale {

bool LanguageModel::Add(std::uint32_t key, std::optional<std::string> value) {
    // Only an absent value is refused here; an empty text is still a value.
    if (!value) return false;
    return kv.texts.Add(key, std::move(*value));
}

std::optional<std::string> LanguageModel::GetValue(std::uint32_t key) const {
    if (const std::string* text = kv.texts.Find(key)) return *text;
    return std::nullopt;
}

bool LanguageModel::HasValue(std::string_view value) const {
    for (const auto& [key, text] : kv.texts) {
        if (text == value) return true;
    }
    return false;
}

std::uint32_t LanguageModel::GetKey(std::string_view value) const {
    for (const auto& [key, text] : kv.texts) {
        if (text == value) return key;
    }
    // 0 can also be a real key, so a caller that must tell the two apart asks HasValue.
    return 0;
}

std::filesystem::path LanguageModel::SavePath(std::string_view dataPath, std::string_view language,
                                              std::string_view assetName) {
    return std::filesystem::path(dataPath) / "AssetPack" / language / "RTMl" / (std::string(assetName) + ".bytes");
}

bool LanguageModel::Save(std::string_view assetName) const {
    return Save(assetName, LanguageManager::CurrentLanguageString());
}

bool LanguageModel::Save(std::string_view assetName, std::string_view language) const {
    auto path = SavePath(Engine::Application::dataPath(), language, assetName);
    std::string error;
    // The file is written only once its folder is there; the test stops at the first failure, so
    // `error` belongs to the step that failed.
    if (!Engine::Files::CreateDirectories(path.parent_path(), &error) ||
        !Engine::Files::WriteAllBytes(path, kv.ToByteArray(), &error)) {
        Engine::Debug::LogError("LanguageModel.Save: " + error);
        return false;
    }
    return true;
}

}  // namespace Framework::Locale
