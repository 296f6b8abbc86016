#include "framework/ui/mesh_effect_types.hpp"

#include <optional>
#include <string_view>
#include <vector>

#include "engine/bundle/component_types.hpp"
#include "engine/debug_log.hpp"
#include "framework/ui/gradient.hpp"
#include "framework/ui/graphic_scroller.hpp"
#include "framework/ui/uv_flip.hpp"
#include "framework/ui/visible_area.hpp"

namespace Framework::UI {

namespace {

// A gradient from flat key lists; a list whose length is not a whole number of keys is refused
// with a warning and leaves the field unset.
void ReadGradient(const Engine::FieldValues& fields, std::string_view key,
                  std::optional<Engine::ColorGradient>& out) {
    Engine::FieldValues keys;
    if (!fields.Read(key, keys)) return;
    std::vector<float> colours, alphas;
    keys.Read("colorKeys", colours);
    keys.Read("alphaKeys", alphas);
    if (colours.size() % 4 != 0 || alphas.size() % 2 != 0) {
        Engine::Debug::LogWarning(keys.context() +
                                  ": \"gradient\" keys must be [r, g, b, time] and [alpha, time]");
        return;
    }
    std::vector<Engine::GradientColorKey> colorKeys;
    for (std::size_t i = 0; i < colours.size(); i += 4)
        colorKeys.push_back({{colours[i], colours[i + 1], colours[i + 2], 1.0f}, colours[i + 3]});
    std::vector<Engine::GradientAlphaKey> alphaKeys;
    for (std::size_t i = 0; i < alphas.size(); i += 2) alphaKeys.push_back({alphas[i], alphas[i + 1]});
    out.emplace(std::move(colorKeys), std::move(alphaKeys));
}

}  // namespace

void RegisterMeshEffectTypes() {
    using namespace Engine::Fields;
    using Engine::ComponentTypes;
    ComponentTypes::Register<Gradient>(
        "Gradient", {Enum("orientation", &Gradient::orientation, Gradient::Orientation::Horizontal),
                     With("gradient", &Gradient::gradient, ReadGradient)});
    ComponentTypes::Register<GraphicScroller>(
        "GraphicScroller",
        {Enum("orientation", &GraphicScroller::orientation, GraphicScroller::Orientation::Horizontal),
         Value("pps", &GraphicScroller::pps), Value("waiting", &GraphicScroller::waiting),
         Value("paddingStart", &GraphicScroller::paddingStart),
         Value("paddingEnd", &GraphicScroller::paddingEnd),
         Value("alphaBorder", &GraphicScroller::alphaBorder)});
    ComponentTypes::Register<VisibleArea>(
        "VisibleArea", {Value("width", &VisibleArea::width), Value("height", &VisibleArea::height)});
    ComponentTypes::Register<UVFlip>("UVFlip");
}

}  // namespace Framework::UI
