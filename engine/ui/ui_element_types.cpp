/*
 * Connects type names to functions that fill a new UI element from named field values. The three
 * graphic elements first read their shared fields through one helper and then their own, while a
 * button reads only its own two. Values with a restricted form are read into a local first and
 * reach the element only after a check.
 */
#include "engine/ui/ui_element_types.hpp"

#include <vector>

#include "engine/bundle/component_types.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"

namespace Engine {

namespace {

void ReadGraphic(Graphic& graphic, const FieldValues& fields) {
    std::vector<float> color;
    // A list of any length other than four leaves the element's colour as it was.
    if (fields.Read("color", color) && color.size() == 4)
        graphic.color = {color[0], color[1], color[2], color[3]};
    fields.Read("raycastTarget", graphic.raycastTarget);
    fields.Read("rect", graphic.rect);
}

}  // namespace

void RegisterUiElementTypes() {
    ComponentTypes::Register<Image>("Image", [](Image& image, const FieldValues& fields) {
        ReadGraphic(image, fields);
        fields.Read("preserveAspect", image.preserveAspect);
    });
    ComponentTypes::Register<RawImage>("RawImage", [](RawImage& image, const FieldValues& fields) {
        ReadGraphic(image, fields);
        fields.Read("uvRect", image.uvRect);
    });
    ComponentTypes::Register<Text>("Text", [](Text& text, const FieldValues& fields) {
        ReadGraphic(text, fields);
        fields.Read("text", text.text);
        fields.Read("fontSize", text.fontSize);
    });
    ComponentTypes::Register<Button>("Button", [](Button& button, const FieldValues& fields) {
        bool interactable = true;
        // Applied through the setter, and only if the field was read.
        if (fields.Read("interactable", interactable)) button.SetInteractable(interactable);
        int transition = 0;
        // The range test comes before the cast, so a number such as 4 or -1 leaves the current
        // transition in place.
        if (fields.Read("transition", transition) && transition >= 0 && transition <= 3)
            button.transition = static_cast<Button::Transition>(transition);
    });
}

}  // namespace Engine
