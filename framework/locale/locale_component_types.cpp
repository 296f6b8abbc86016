/*
 * Connects the locale components to the engine's registry of component types. Each registration
 * pairs a type name with a function that copies fields of the scene data into the component. The
 * names are plain strings that the scene data must match, so renaming a C++ member does not rename
 * its field.
 */
#include "framework/locale/locale_component_types.hpp"

#include <limits>

#include "engine/bundle/component_types.hpp"
#include "engine/debug_log.hpp"
#include "framework/locale/language_button.hpp"
#include "framework/locale/language_element.hpp"
#include "framework/locale/language_element_collection.hpp"
#include "framework/locale/language_text.hpp"

namespace Framework::Locale {

using Engine::ComponentTypes;
using Engine::FieldValues;

void RegisterComponentTypes() {
    ComponentTypes::Register<LanguageText>("LanguageText", [](LanguageText& c, const FieldValues& f) {
        // Read into a wider signed type, so that a negative or too large number is recognised
        // instead of wrapping into another valid key.
        long long key = 0;
        if (!f.Read("key", key)) return;
        // 4294967295 is the largest key taken; -1 or 4294967296 gives a warning and leaves the
        // component's key as it was.
        if (key < 0 || key > std::numeric_limits<std::uint32_t>::max()) {
            Engine::Debug::LogWarning("LanguageText key out of range in " + f.context());
            return;
        }
        c.key = static_cast<std::uint32_t>(key);
    });
    ComponentTypes::Register<LanguageElement>("LanguageElement",
                                              [](LanguageElement& c, const FieldValues& f) {
                                                  // The results of these reads are not checked, so a
                                                  // field that cannot be read gives no warning from
                                                  // here.
                                                  f.Read("nativeSize", c.nativeSize);
                                                  f.Read("takeEnableControl", c.takeEnableControl);
                                                  f.Read("preloaded", c.preloaded);
                                                  f.Read("bundleName", c.bundleName);
                                                  f.Read("assetName", c.assetName);
                                              });
    ComponentTypes::Register<LanguageElementCollection>(
        "LanguageElementCollection", [](LanguageElementCollection& c, const FieldValues& f) {
            f.Read("bundleNames", c.bundleNames);
            f.Read("assetNames", c.assetNames);
        });
    ComponentTypes::Register<LanguageButton>("LanguageButton", [](LanguageButton& c, const FieldValues& f) {
        // The two lists may differ in length; they are matched up only when the button loads its
        // sprites.
        f.Read("bundles", c.bundles);
        f.Read("assets", c.assets);
    });
}

}  // namespace Framework::Locale
