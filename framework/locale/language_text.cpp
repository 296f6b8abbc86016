#include "framework/locale/language_text.hpp"

#include "engine/game_object.hpp"
#include "engine/ui/text.hpp"
#include "framework/text/regex_unescape.hpp"
#include "framework/locale/language_manager.hpp"

namespace Framework::Locale {

void LanguageText::Awake() {
    const auto value = LanguageManager::GetAutoValue(key);
    Engine::Text* text = GetComponent<Engine::Text>();
    if (!text) return;
    text->text = value && !value->empty() ? RegexUnescape(*value) : std::string();
}

}  // namespace Framework::Locale
