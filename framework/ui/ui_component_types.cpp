/*
 * Connects the type names used in templates and scene descriptions with the component classes, and
 * the field names with the members they fill. It has to run before a description that uses these
 * names is read.
 */
#include "framework/ui/ui_component_types.hpp"

#include "engine/bundle/component_types.hpp"
#include "framework/ui/touch_anywhere_to_close.hpp"
#include "framework/ui/ui_base.hpp"
#include "framework/ui/ui_component.hpp"
#include "framework/ui/ui_manager.hpp"
#include "framework/ui/ui_scaler.hpp"
#include "framework/ui/ui_sizer.hpp"

namespace Framework::UI {

using Engine::ComponentTypes;

// A friend of UIBase, since it takes the addresses of private members. The strings are the keys in
// the data: a member can be renamed freely, but a changed string no longer matches existing
// templates.
void RegisterUIComponentTypes() {
    using namespace Engine::Fields;
    // The backing fields directly: setters with effects must not run before the window wakes.
    const Engine::FieldTable<UIBase> window{Value("parentBundle", &UIBase::_parentBundle),
                                            Value("parentAsset", &UIBase::_parentAsset),
                                            Value("domain", &UIBase::_domain),
                                            Value("dontDestroy", &UIBase::_dontDestroy),
                                            Value("interruptible", &UIBase::_interruptible),
                                            Value("saveAndRestore", &UIBase::_saveAndRestore),
                                            Value("controllBehaviour", &UIBase::_controllBehaviour),
                                            Value("autoFadeOutTransition", &UIBase::_autoFadeOutTransition)};
    ComponentTypes::Register<UIBase>("UIBase", window);
    // Dialogs reuse the window's table, so a field added there is available to both types.
    ComponentTypes::Register<UIDialog>("UIDialog", {window});
    // The enumerators given to Enum go with the ranges documented in the header, 0 to 3 and 0 to
    // 2; keep them in step when a mode is added.
    ComponentTypes::Register<UIManager>(
        "UIManager", {Value("rootCanvasScaler", &UIManager::_rootCanvasScalerPath),
                      Enum("fit", &UIManager::fit, FitMode::MinMaxAspectRatio),
                      Enum("destroyMode", &UIManager::destroyMode, UIManager::DestroyMode::Destroy),
                      Value("param1", &UIManager::param1), Value("param2", &UIManager::param2)});
    ComponentTypes::Register<UIComponent>("UIComponent");
    ComponentTypes::Register<TouchAnywhereToContinue>("TouchAnywhereToContinue");
    ComponentTypes::Register<TouchAnywhereToClose>("TouchAnywhereToClose");
    ComponentTypes::Register<UIScaler>(
        "UIScaler", {Value("freezeX", &UIScaler::freezeX), Value("freezeY", &UIScaler::freezeY),
                     Value("freezeZ", &UIScaler::freezeZ)});
    ComponentTypes::Register<UISizer>("UISizer");
}

}  // namespace Framework::UI
