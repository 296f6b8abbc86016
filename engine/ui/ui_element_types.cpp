/*
 * Ties the field names used in templates and scene descriptions to members of the UI classes.
 * Three functions build the tables for graphics, texts and buttons, and RegisterUiElementTypes
 * combines them with fields listed in place and hands the result to ComponentTypes under each
 * type's name. Plain members are bound by pointer, modes as enums with a highest allowed value,
 * and the cases that need a check of their own run a lambda on the component and the values read.
 * Nothing is kept here between calls, so the registration has to run before a description can name
 * these types.
 */
#include "engine/ui/ui_element_types.hpp"

#include <string>
#include <vector>

#include "engine/bundle/component_types.hpp"
#include "engine/debug_log.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/camera.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/canvas_scaler.hpp"
#include "engine/ui/graphic_raycaster.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"

namespace Engine {

FieldTable<Graphic> GraphicFields() {
    // The colour is read into a vector first because its length has to be checked: [1, 0, 0, 1] is
    // applied, while a list of three or five numbers, like a missing field, leaves the graphic's
    // present colour untouched.
    return {Fields::Custom<Graphic>([](Graphic& graphic, const FieldValues& fields) {
                std::vector<float> color;
                if (fields.Read("color", color) && color.size() == 4)
                    graphic.color = {color[0], color[1], color[2], color[3]};
            }),
            Fields::Value("raycastTarget", &Graphic::raycastTarget), Fields::Value("rect", &Graphic::rect)};
}

FieldTable<Text> TextFields() {
    return {Fields::Value("fontSize", &Text::fontSize),
            Fields::Custom<Text>([](Text& text, const FieldValues& fields) {
                // The number is read as a plain int before it is tried as an anchor. That tells a
                // missing field, which is passed over silently, from a number out of range, and
                // gives the warning the value to quote: 9 lies above LowerRight (8), so it is
                // reported and text.alignment stays as it was.
                int alignment = 0;
                if (fields.Read("alignment", alignment) &&
                    !fields.ReadEnum("alignment", text.alignment, TextAnchor::LowerRight))
                    Debug::LogWarning(fields.context() + ": \"alignment\" " + std::to_string(alignment) +
                                      " is no text anchor (0 to 8); the text keeps its alignment");
            })};
}

FieldTable<Button> ButtonFields() {
    // Goes through SetInteractable instead of writing a member, so the button's own handling of
    // the change also takes place when a description sets the value.
    return {Fields::Setter("interactable", &Button::SetInteractable),
            Fields::Enum("transition", &Button::transition, Button::Transition::Animation)};
}

void RegisterUiElementTypes() {
    using namespace Fields;
    ComponentTypes::Register<Image>("Image",
                                    {GraphicFields(), Value("preserveAspect", &Image::preserveAspect)});
    ComponentTypes::Register<RawImage>("RawImage", {GraphicFields(), Value("uvRect", &RawImage::uvRect)});
    ComponentTypes::Register<Text>("Text", {GraphicFields(), Value("text", &Text::text), TextFields()});
    ComponentTypes::Register<EmptyRaycast>("EmptyRaycast", {GraphicFields()});
    ComponentTypes::Register<RectTransform>(
        "RectTransform",
        {Value("anchorMin", &RectTransform::anchorMin), Value("anchorMax", &RectTransform::anchorMax),
         Value("pivot", &RectTransform::pivot), Value("anchoredPosition", &RectTransform::anchoredPosition),
         Value("sizeDelta", &RectTransform::sizeDelta), Value("localScale", &RectTransform::localScale)});
    // The last argument of each Enum is the highest enumerator a description may name by number.
    // An enumerator added after it stays out of reach until this bound is moved along.
    ComponentTypes::Register<Canvas>(
        "Canvas",
        {Enum("renderMode", &Canvas::renderMode, RenderMode::WorldSpace),
         Value("sortingOrder", &Canvas::sortingOrder), Value("overrideSorting", &Canvas::overrideSorting),
         Value("planeDistance", &Canvas::planeDistance)});
    ComponentTypes::Register<CanvasScaler>(
        "CanvasScaler",
        {Enum("uiScaleMode", &CanvasScaler::uiScaleMode, CanvasScaler::ScaleMode::ConstantPhysicalSize),
         Enum("screenMatchMode", &CanvasScaler::screenMatchMode, CanvasScaler::ScreenMatchMode::Shrink),
         Value("scaleFactor", &CanvasScaler::scaleFactor),
         Value("referenceResolution", &CanvasScaler::referenceResolution),
         Value("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight),
         Value("referencePixelsPerUnit", &CanvasScaler::referencePixelsPerUnit),
         Value("physicalDpi", &CanvasScaler::physicalDpi)});
    ComponentTypes::Register<GraphicRaycaster>("GraphicRaycaster");
    ComponentTypes::Register<Camera>(
        "Camera",
        {Value("orthographic", &Camera::orthographic), Value("orthographicSize", &Camera::orthographicSize),
         Value("fieldOfView", &Camera::fieldOfView), Value("depth", &Camera::depth),
         Value("rect", &Camera::rect)});
    ComponentTypes::Register<Button>("Button", ButtonFields());
}

}  // namespace Engine
