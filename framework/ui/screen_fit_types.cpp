#include "framework/ui/screen_fit_types.hpp"

#include "engine/bundle/component_types.hpp"
#include "framework/ui/ui_fit.hpp"

namespace Framework::UI {

void RegisterScreenFitTypes() {
    using namespace Engine::Fields;
    Engine::ComponentTypes::Register<UIFit>(
        "UIFit", {Enum("fit", &UIFit::fit, UIFit::Fit::Fit), Value("target", &UIFit::targetPath)});
}

}  // namespace Framework::UI
