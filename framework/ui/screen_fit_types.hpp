#pragma once

namespace Framework::UI {

// Makes the screen-fit components available to templates and scene descriptions: "UIFit" ("fit" 0
// fill or 1 fit, "target" the path of the target rectangle from the root of the element's
// hierarchy, "/" for the root). Registering again replaces the registrations.
void RegisterScreenFitTypes();

}  // namespace Framework::UI
