#pragma once

namespace Engine {

// Makes "Image", "RawImage", "Text" and "Button" available to templates and scene descriptions,
// with their plain fields: "color" [r, g, b, a], "raycastTarget", "rect" [x, y, width, height],
// and "preserveAspect" (Image), "uvRect" (RawImage), "text" and "fontSize" (Text), "interactable"
// and "transition" (Button, the transition's number). Pictures are set in code. Registering again replaces the registrations.
void RegisterUiElementTypes();

}  // namespace Engine
