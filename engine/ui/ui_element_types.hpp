#pragma once

#include "engine/bundle/field_table.hpp"

namespace Engine {

class Button;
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

// The fields every graphic takes ("color", "raycastTarget", "rect"), for the tables of graphic
// types made elsewhere.
FieldTable<Graphic> GraphicFields();
// The fields every text takes besides its content ("fontSize", "alignment"); an alignment that is
// no anchor's number is a warning on the engine log and changes nothing.
FieldTable<Text> TextFields();
// The fields of a button ("interactable", "transition"), for button types made elsewhere.
FieldTable<Button> ButtonFields();

}  // namespace Engine
