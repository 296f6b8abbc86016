#pragma once

namespace Framework::UI {

// Makes the window types available to templates and scene descriptions:
//   "UIManager": "rootCanvasScaler" (path of the object with the root canvas scaler, from the
//     manager's object; empty or absent: the manager's own object), "fit" (0 to 3), "destroyMode"
//     (0 to 2), "param1", "param2";
//   "UIBase", "UIDialog": "parentBundle", "parentAsset", "domain", "dontDestroy", "interruptible",
//     "saveAndRestore", "controllBehaviour", "autoFadeOutTransition";
//   "UIComponent", "TouchAnywhereToContinue", "TouchAnywhereToClose", "UISizer" (no fields);
//   "UIScaler": "freezeX", "freezeY", "freezeZ".
// Registering again replaces the registrations.
void RegisterUIComponentTypes();

}  // namespace Framework::UI
