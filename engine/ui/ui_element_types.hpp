#pragma once

namespace Engine {

class FieldValues;
class Graphic;

// Makes the UI element types available to templates and scene descriptions, with their plain
// fields: graphics ("Image", "RawImage", "Text", "EmptyRaycast") take "color" [r, g, b, a],
// "raycastTarget", "rect" [x, y, width, height], and "preserveAspect" (Image), "uvRect" (RawImage),
// "text" and "fontSize" (Text); "Button" takes "interactable" and "transition" (the transition's
// number); "RectTransform" its vectors, "Canvas", "CanvasScaler" and "Camera" their settings (modes
// by number); "GraphicRaycaster" has none. Pictures are set in code. Registering again replaces the
// registrations.
void RegisterUiElementTypes();

// Reads the fields every graphic takes ("color", "raycastTarget", "rect"), for the setters of
// graphic types made elsewhere.
void ReadGraphicFields(Graphic& graphic, const FieldValues& fields);

}  // namespace Engine
