#include "framework/ui/ui_component_types.hpp"

#include "engine/bundle/component_types.hpp"
#include "engine/bundle/field_values.hpp"
#include "framework/ui/touch_anywhere_to_close.hpp"
#include "framework/ui/ui_base.hpp"
#include "framework/ui/ui_component.hpp"
#include "framework/ui/ui_manager.hpp"
#include "framework/ui/ui_scaler.hpp"
#include "framework/ui/ui_sizer.hpp"

namespace Framework::UI {

namespace {

using Engine::ComponentTypes;
using Engine::FieldValues;

}  // namespace

void RegisterUIComponentTypes() {
    // The backing fields directly: setters with effects must not run before the window wakes.
    const auto readWindow = [](UIBase& ui, const FieldValues& f) {
        f.Read("parentBundle", ui._parentBundle);
        f.Read("parentAsset", ui._parentAsset);
        f.Read("domain", ui._domain);
        f.Read("dontDestroy", ui._dontDestroy);
        f.Read("interruptible", ui._interruptible);
        f.Read("saveAndRestore", ui._saveAndRestore);
        f.Read("controllBehaviour", ui._controllBehaviour);
        f.Read("autoFadeOutTransition", ui._autoFadeOutTransition);
    };
    ComponentTypes::Register<UIBase>("UIBase", readWindow);
    ComponentTypes::Register<UIDialog>("UIDialog", [readWindow](UIDialog& ui, const FieldValues& f) { readWindow(ui, f); });
    ComponentTypes::Register<UIManager>("UIManager", [](UIManager& m, const FieldValues& f) {
        f.Read("rootCanvasScaler", m._rootCanvasScalerPath);
        f.ReadEnum("fit", m.fit, FitMode::MinMaxAspectRatio);
        f.ReadEnum("destroyMode", m.destroyMode, UIManager::DestroyMode::Destroy);
        f.Read("param1", m.param1);
        f.Read("param2", m.param2);
    });
    ComponentTypes::Register<UIComponent>("UIComponent");
    ComponentTypes::Register<TouchAnywhereToContinue>("TouchAnywhereToContinue");
    ComponentTypes::Register<TouchAnywhereToClose>("TouchAnywhereToClose");
    ComponentTypes::Register<UIScaler>("UIScaler", [](UIScaler& s, const FieldValues& f) {
        f.Read("freezeX", s.freezeX);
        f.Read("freezeY", s.freezeY);
        f.Read("freezeZ", s.freezeZ);
    });
    ComponentTypes::Register<UISizer>("UISizer");
}

}  // namespace Framework::UI
