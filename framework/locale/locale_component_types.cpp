#include "framework/locale/locale_component_types.hpp"

#include <cstdint>
#include <limits>
#include <string_view>

#include "engine/bundle/component_types.hpp"
#include "engine/debug_log.hpp"
#include "framework/locale/language_button.hpp"
#include "framework/locale/language_element.hpp"
#include "framework/locale/language_element_collection.hpp"
#include "framework/locale/language_text.hpp"

namespace Framework::Locale {

using Engine::ComponentTypes;
using Engine::FieldValues;

namespace {

// A table key: a number of 32 bits; one out of range is a warning and leaves the key unset.
void ReadKey(const FieldValues& fields, std::string_view name, std::uint32_t& out) {
    long long key = 0;
    if (!fields.Read(name, key)) return;
    if (key < 0 || key > std::numeric_limits<std::uint32_t>::max()) {
        Engine::Debug::LogWarning("LanguageText key out of range in " + fields.context());
        return;
    }
    out = static_cast<std::uint32_t>(key);
}

}  // namespace

void RegisterComponentTypes() {
    using namespace Engine::Fields;
    ComponentTypes::Register<LanguageText>("LanguageText", {With("key", &LanguageText::key, ReadKey)});
    ComponentTypes::Register<LanguageElement>(
        "LanguageElement",
        {Value("nativeSize", &LanguageElement::nativeSize),
         Value("takeEnableControl", &LanguageElement::takeEnableControl),
         Value("preloaded", &LanguageElement::preloaded), Value("bundleName", &LanguageElement::bundleName),
         Value("assetName", &LanguageElement::assetName)});
    ComponentTypes::Register<LanguageElementCollection>(
        "LanguageElementCollection", {Value("bundleNames", &LanguageElementCollection::bundleNames),
                                      Value("assetNames", &LanguageElementCollection::assetNames)});
    ComponentTypes::Register<LanguageButton>("LanguageButton", {Value("bundles", &LanguageButton::bundles),
                                                                Value("assets", &LanguageButton::assets)});
}

}  // namespace Framework::Locale
