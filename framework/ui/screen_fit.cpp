#include "framework/ui/screen_fit.hpp"

#include "engine/ui/canvas_scaler.hpp"

namespace Framework::UI {

// Stand-in until the fit modes land: the reference resolution as it is.
ScreenFitResult ApplyScreenFit(FitMode, Engine::CanvasScaler& scaler, Engine::Camera*, Engine::Vector2, float, float,
                               float previous) {
    return {previous, scaler.referenceResolution};
}

}  // namespace Framework::UI
