/*
 * Keeps the current and default language and two text tables in static state shared by the whole
 * program. Changing the language only stores it and notifies the listener; the tables stay those
 * of the last Apply, so texts change only when Apply runs again. A registered reset hook returns
 * the state to its start.
 */
#include "framework/locale/language_manager.hpp"

#include <stdexcept>

#include "engine/reset_registry.hpp"

namespace Framework::Locale {

void LanguageManager::SetCurrentLanguage(Language language) {
    currentLanguage = language;
    if (OnLanguageChanged && !OnLanguageChanged.IsDead()) OnLanguageChanged();
}

const std::string& LanguageManager::LanguageString(Language language) {
    // A negative value becomes a very large index in this cast, so one comparison covers both ends
    // of the range.
    const auto index = static_cast<std::size_t>(language);
    return index < languages.size() ? languages[index] : languages[0];
}

void LanguageManager::Apply() {
    // A fresh table is made before loading, because Load leaves its table as it was when the asset
    // is missing, and the previous language's texts would stay.
    _auto.emplace();
    _auto->Load(AutoConfigName);
    _manual.emplace();
    _manual->Load(ManualConfigName);
}

namespace {

std::optional<std::string> ValueOf(const std::optional<LanguageModel>& table, std::uint32_t key,
                                   const char* what) {
    if (!table) throw std::logic_error(std::string("LanguageManager.") + what + " before the first Apply");
    return table->GetValue(key);
}

}  // namespace

std::optional<std::string> LanguageManager::GetAutoValue(std::uint32_t key) {
    return ValueOf(_auto, key, "GetAutoValue");
}

std::optional<std::string> LanguageManager::GetManualValue(std::uint32_t key) {
    return ValueOf(_manual, key, "GetManualValue");
}

void LanguageManager::Reset() {
    _auto.reset();
    _manual.reset();
    currentLanguage = Language::NONE;
    defaultLanguage = Language::NONE;
    OnLanguageChanged = {};
}

namespace {
const Engine::ResetRegistration kReset{"LanguageManager", [] { LanguageManager::Reset(); }};
}  // namespace

}  // namespace Framework::Locale
