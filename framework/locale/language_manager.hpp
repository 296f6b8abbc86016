#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/delegate.hpp"
#include "framework/locale/language_model.hpp"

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

    static constexpr const char* AutoConfigName = "aml";
    static constexpr const char* ManualConfigName = "mml";

    // Loads both tables of the current language afresh: the automatic one ("aml"), then the manual
    // one ("mml"). A missing table asset gives an empty table; a damaged one throws
    // Protobuf::InvalidProtocolBufferException, after the tables loaded before it were replaced.
    static void Apply();
    // The text of `key` in the automatic or the manual table, or nullopt. Throws std::logic_error
    // before the first Apply.
    static std::optional<std::string> GetAutoValue(std::uint32_t key);
    static std::optional<std::string> GetManualValue(std::uint32_t key);
    // The tables of the last Apply; null before it.
    static const LanguageModel* autoModel() { return _auto ? &*_auto : nullptr; }
    static const LanguageModel* manualModel() { return _manual ? &*_manual : nullptr; }

    // Back to the start: no language, no tables, no listener (the reset registry calls it).
    static void Reset();

private:
    static inline std::optional<LanguageModel> _auto;
    static inline std::optional<LanguageModel> _manual;
    static inline Language currentLanguage = Language::NONE;
    static inline Language defaultLanguage = Language::NONE;
};

}  // namespace Framework::Locale
