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

void ReadGraphicFields(Graphic& graphic, const FieldValues& fields) {
    std::vector<float> color;
    if (fields.Read("color", color) && color.size() == 4)
        graphic.color = {color[0], color[1], color[2], color[3]};
    fields.Read("raycastTarget", graphic.raycastTarget);
    fields.Read("rect", graphic.rect);
}

void ReadTextFields(Text& text, const FieldValues& fields) {
    fields.Read("fontSize", text.fontSize);
    int alignment = 0;
    if (fields.Read("alignment", alignment) && !fields.ReadEnum("alignment", text.alignment, TextAnchor::LowerRight))
        Debug::LogWarning(fields.context() + ": \"alignment\" " + std::to_string(alignment) +
                          " is no text anchor (0 to 8); the text keeps its alignment");
}

void RegisterUiElementTypes() {
    ComponentTypes::Register<Image>("Image", [](Image& image, const FieldValues& fields) {
        ReadGraphicFields(image, fields);
        fields.Read("preserveAspect", image.preserveAspect);
    });
    ComponentTypes::Register<RawImage>("RawImage", [](RawImage& image, const FieldValues& fields) {
        ReadGraphicFields(image, fields);
        fields.Read("uvRect", image.uvRect);
    });
    ComponentTypes::Register<Text>("Text", [](Text& text, const FieldValues& fields) {
        ReadGraphicFields(text, fields);
        fields.Read("text", text.text);
        ReadTextFields(text, fields);
    });
    ComponentTypes::Register<EmptyRaycast>(
        "EmptyRaycast",
        [](EmptyRaycast& graphic, const FieldValues& fields) { ReadGraphicFields(graphic, fields); });
    ComponentTypes::Register<RectTransform>("RectTransform", [](RectTransform& t, const FieldValues& fields) {
        fields.Read("anchorMin", t.anchorMin);
        fields.Read("anchorMax", t.anchorMax);
        fields.Read("pivot", t.pivot);
        fields.Read("anchoredPosition", t.anchoredPosition);
        fields.Read("sizeDelta", t.sizeDelta);
        fields.Read("localScale", t.localScale);
    });
    ComponentTypes::Register<Canvas>("Canvas", [](Canvas& canvas, const FieldValues& fields) {
        fields.ReadEnum("renderMode", canvas.renderMode, RenderMode::WorldSpace);
        fields.Read("sortingOrder", canvas.sortingOrder);
        fields.Read("overrideSorting", canvas.overrideSorting);
        fields.Read("planeDistance", canvas.planeDistance);
    });
    ComponentTypes::Register<CanvasScaler>(
        "CanvasScaler", [](CanvasScaler& scaler, const FieldValues& fields) {
            fields.ReadEnum("uiScaleMode", scaler.uiScaleMode, CanvasScaler::ScaleMode::ConstantPhysicalSize);
            fields.ReadEnum("screenMatchMode", scaler.screenMatchMode, CanvasScaler::ScreenMatchMode::Shrink);
            fields.Read("scaleFactor", scaler.scaleFactor);
            fields.Read("referenceResolution", scaler.referenceResolution);
            fields.Read("matchWidthOrHeight", scaler.matchWidthOrHeight);
            fields.Read("referencePixelsPerUnit", scaler.referencePixelsPerUnit);
            fields.Read("physicalDpi", scaler.physicalDpi);
        });
    ComponentTypes::Register<GraphicRaycaster>("GraphicRaycaster");
    ComponentTypes::Register<Camera>("Camera", [](Camera& camera, const FieldValues& fields) {
        fields.Read("orthographic", camera.orthographic);
        fields.Read("orthographicSize", camera.orthographicSize);
        fields.Read("fieldOfView", camera.fieldOfView);
        fields.Read("depth", camera.depth);
        fields.Read("rect", camera.rect);
    });
    ComponentTypes::Register<Button>("Button", [](Button& button, const FieldValues& fields) {
        bool interactable = true;
        if (fields.Read("interactable", interactable)) button.SetInteractable(interactable);
        int transition = 0;
        if (fields.Read("transition", transition) && transition >= 0 && transition <= 3)
            button.transition = static_cast<Button::Transition>(transition);
    });
}

}  // namespace Engine
