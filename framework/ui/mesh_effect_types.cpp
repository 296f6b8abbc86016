/*
 * Registers the four mesh effects by name, each of the first three with a callback that copies its
 * settings from the described fields into the component. Orientation and gradient need checks
 * before they are stored and go through the two helpers; plain numbers are read straight into the
 * members.
 */
#include "framework/ui/mesh_effect_types.hpp"

#include <optional>
#include <vector>

#include "engine/bundle/component_types.hpp"
#include "engine/bundle/field_values.hpp"
#include "engine/debug_log.hpp"
#include "framework/ui/gradient.hpp"
#include "framework/ui/graphic_scroller.hpp"
#include "framework/ui/uv_flip.hpp"
#include "framework/ui/visible_area.hpp"

namespace Framework::UI {

namespace {

// A template because Gradient and GraphicScroller each declare their own Orientation, with the
// same numbers. A value such as 2 is ignored and the component keeps the orientation it had, as
// the cast would otherwise make a value that is no enumerator.
template <class Orientation>
void ReadOrientation(const Engine::FieldValues& fields, Orientation& out) {
    int value = 0;
    if (fields.Read("orientation", value) && (value == 0 || value == 1)) out = static_cast<Orientation>(value);
}

// A gradient from flat key lists; a list whose length is not a whole number of keys is refused
// with a warning and leaves the field unset.
void ReadGradient(const Engine::FieldValues& fields, std::optional<Engine::ColorGradient>& out) {
    Engine::FieldValues keys;
    if (!fields.Read("gradient", keys)) return;
    std::vector<float> colours, alphas;
    keys.Read("colorKeys", colours);
    keys.Read("alphaKeys", alphas);
    // An empty list passes, since zero is a whole number of keys. Five colour numbers do not, and
    // then neither list is used.
    if (colours.size() % 4 != 0 || alphas.size() % 2 != 0) {
        Engine::Debug::LogWarning(keys.context() + ": \"gradient\" keys must be [r, g, b, time] and [alpha, time]");
        return;
    }
    std::vector<Engine::GradientColorKey> colorKeys;
    // Eight numbers make two keys, read from indices 0 and 4. The colour's alpha is fixed at 1
    // because Gradient takes alpha from the alpha keys.
    for (std::size_t i = 0; i < colours.size(); i += 4)
        colorKeys.push_back({{colours[i], colours[i + 1], colours[i + 2], 1.0f}, colours[i + 3]});
    std::vector<Engine::GradientAlphaKey> alphaKeys;
    // The list 1, 0, 0, 1 becomes alpha 1 at time 0 and alpha 0 at time 1.
    for (std::size_t i = 0; i < alphas.size(); i += 2) alphaKeys.push_back({alphas[i], alphas[i + 1]});
    out.emplace(std::move(colorKeys), std::move(alphaKeys));
}

}  // namespace

void RegisterMeshEffectTypes() {
    Engine::ComponentTypes::Register<Gradient>("Gradient", [](Gradient& effect, const Engine::FieldValues& f) {
        ReadOrientation(f, effect.orientation);
        ReadGradient(f, effect.gradient);
    });
    Engine::ComponentTypes::Register<GraphicScroller>(
        "GraphicScroller", [](GraphicScroller& effect, const Engine::FieldValues& f) {
            // Covers the settings alone; half, center, offset and the timing members are worked
            // out by the component itself.
            ReadOrientation(f, effect.orientation);
            f.Read("pps", effect.pps);
            f.Read("waiting", effect.waiting);
            f.Read("paddingStart", effect.paddingStart);
            f.Read("paddingEnd", effect.paddingEnd);
            f.Read("alphaBorder", effect.alphaBorder);
        });
    Engine::ComponentTypes::Register<VisibleArea>("VisibleArea", [](VisibleArea& effect, const Engine::FieldValues& f) {
        f.Read("width", effect.width);
        f.Read("height", effect.height);
    });
    // Registered without a callback, so no fields are read for it here.
    Engine::ComponentTypes::Register<UVFlip>("UVFlip");
}

}  // namespace Framework::UI
