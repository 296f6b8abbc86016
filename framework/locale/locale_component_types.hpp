#pragma once

namespace Framework::Locale {

// Makes "LanguageText", "LanguageElement", "LanguageElementCollection" and "LanguageButton"
// available to templates and scene descriptions, with their fields as the scene data names them.
// Registering again replaces the registrations.
void RegisterComponentTypes();

}  // namespace Framework::Locale
