#pragma once

namespace Engine {

// Makes the UI element types available to templates and scene descriptions, with their plain
// fields: graphics ("Image", "RawImage", "Text", "EmptyRaycast") take "color" [r, g, b, a],
// "raycastTarget", "rect" [x, y, width, height], and "preserveAspect" (Image), "uvRect" (RawImage),
// "text" and "fontSize" (Text); "Button" takes "interactable" and "transition" (the transition's
// number); "RectTransform" its vectors, "Canvas", "CanvasScaler" and "Camera" their settings (modes
// by number); "GraphicRaycaster" has none. Pictures are set in code. Registering again replaces the
// registrations.
void RegisterUiElementTypes();

}  // namespace Engine
