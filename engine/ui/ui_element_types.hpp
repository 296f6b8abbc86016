#pragma once

namespace Engine {

class FieldValues;
class Graphic;
class Text;

// Makes the UI element types available to templates and scene descriptions, with their plain
// fields: graphics ("Image", "RawImage", "Text", "EmptyRaycast") take "color" [r, g, b, a],
// "raycastTarget", "rect" [x, y, width, height], and "preserveAspect" (Image), "uvRect" (RawImage),
// "text", "fontSize" and "alignment" (Text; the TextAnchor's number); "Button" takes "interactable"
// and "transition" (the transition's number); "RectTransform" its vectors, "Canvas",
// "CanvasScaler" and "Camera" their settings (modes by number); "GraphicRaycaster" has none.
// Pictures are set in code. Registering again replaces the registrations.
void RegisterUiElementTypes();

// Reads the fields every graphic takes ("color", "raycastTarget", "rect"), for the setters of
// graphic types made elsewhere.
void ReadGraphicFields(Graphic& graphic, const FieldValues& fields);
// Reads the fields every text takes besides its content ("fontSize", "alignment"); an alignment
// that is no anchor's number is a warning on the engine log and changes nothing.
void ReadTextFields(Text& text, const FieldValues& fields);

}  // namespace Engine
