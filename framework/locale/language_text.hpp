#pragma once

#include <cstdint>

#include "engine/component.hpp"

namespace Framework::Locale {

// Puts the text of `key` in the automatic language table on the text element of its object, once,
// when it wakes; a later change of language does not update it. The stored text's backslash
// escapes are resolved ("\n" becomes a line break); a missing or empty text leaves no text.
class LanguageText : public Engine::Component {
public:
    std::uint32_t key = 0;

protected:
    void Awake() override;
};

}  // namespace Framework::Locale
