#pragma once

#include <array>
#include <string>

#include "engine/delegate.hpp"

namespace Framework::Locale {

// The client's current language. The text tables of the current language live beside it.
class LanguageManager {
public:
    enum class Language : int { NONE = 0, ZH_CN = 1, JA_JP = 2, EN_US = 3 };

    static inline const std::array<std::string, 4> languages = {"zh_cn", "zh_cn", "ja_jp", "en_us"};

    static Language CurrentLanguage() { return currentLanguage; }
    // Stores the language, then calls OnLanguageChanged (also when the value did not change).
    static void SetCurrentLanguage(Language language);
    static Language DefaultLanguage() { return defaultLanguage; }
    static void SetDefaultLanguage(Language language) { defaultLanguage = language; }

    static const std::string& CurrentLanguageString() { return LanguageString(currentLanguage); }
    static const std::string& DefaultLanguageString() { return LanguageString(defaultLanguage); }
    // The language string of a member; an out-of-range value reads as the one of NONE.
    static const std::string& LanguageString(Language language);

    static inline Engine::Action OnLanguageChanged;

private:
    static inline Language currentLanguage = Language::NONE;
    static inline Language defaultLanguage = Language::NONE;
};

}  // namespace Framework::Locale
