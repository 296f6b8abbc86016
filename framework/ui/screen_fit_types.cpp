#include "framework/ui/screen_fit_types.hpp"

#include "engine/bundle/component_types.hpp"
#include "engine/bundle/field_values.hpp"
#include "framework/ui/ui_fit.hpp"

namespace Framework::UI {

void RegisterScreenFitTypes() {
    Engine::ComponentTypes::Register<UIFit>("UIFit", [](UIFit& c, const Engine::FieldValues& f) {
        int value = 0;
        if (f.Read("fit", value) && (value == 0 || value == 1)) c.fit = static_cast<UIFit::Fit>(value);
        f.Read("target", c.targetPath);
    });
}

}  // namespace Framework::UI
