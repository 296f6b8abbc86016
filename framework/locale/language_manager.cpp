#include "framework/locale/language_manager.hpp"

namespace Framework::Locale {

void LanguageManager::SetCurrentLanguage(Language language) {
    currentLanguage = language;
    if (OnLanguageChanged && !OnLanguageChanged.IsDead()) OnLanguageChanged();
}

const std::string& LanguageManager::LanguageString(Language language) {
    const auto index = static_cast<std::size_t>(language);
    return index < languages.size() ? languages[index] : languages[0];
}

}  // namespace Framework::Locale
