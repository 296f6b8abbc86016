#pragma once

namespace Framework::UI {

// Makes the mesh effects available to templates and scene descriptions: "Gradient" ("orientation"
// 0 vertical or 1 horizontal, "gradient" {"colorKeys": [r, g, b, time, ...], "alphaKeys": [alpha,
// time, ...]}), "GraphicScroller" ("orientation", "pps", "waiting", "paddingStart", "paddingEnd",
// "alphaBorder"), "VisibleArea" ("width", "height") and "UVFlip". Registering again replaces the
// registrations.
void RegisterMeshEffectTypes();

}  // namespace Framework::UI
