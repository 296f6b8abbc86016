/*
 * Builds the update screen's object tree in code and hands its parts to the controller. Everything
 * hangs under one root: the extractor and the controller are components of it, the background is
 * its child, and the bar and the texts are children of the panel. The controller is added last,
 * once the objects it refers to exist.
 */
#include "launcher/update/update_scene.hpp"

#include "engine/game_object.hpp"
#include "engine/scene.hpp"
#include "engine/ui/rect_transform.hpp"
#include "launcher/update/assets_controller.hpp"
#include "launcher/update/extractor.hpp"

void BuildUpdateScene(Engine::Scene& scene) {
    auto* launcher = Engine::GameObject::CreateIn(scene, "Launcher");
    auto* extractor = launcher->AddComponent<Extractor>();
    auto* background = Engine::GameObject::Create("Background", launcher);
    auto* panel = Engine::GameObject::Create("ProgressPanel", launcher);
    auto* bar = Engine::GameObject::Create("ProgressBar", panel);
    bar->AddComponent<Engine::RectTransform>()->sizeDelta = Engine::Vector2{1000.0f, 20.0f};
    auto* label = Engine::GameObject::Create("ProgressLabel", panel);
    auto* percent = Engine::GameObject::Create("Percent", panel);
    auto* size = Engine::GameObject::Create("Size", panel);
    // The panel starts hidden, and its bar and texts with it, until it is activated.
    panel->SetActive(false);

    auto* controller = launcher->AddComponent<AssetsController>();
    controller->extractor = extractor;
    controller->bgRawImage = background->AddComponent<Engine::RawImage>();
    controller->progressPanelObj = panel;
    controller->progressImage = bar->AddComponent<Engine::Image>();
    controller->progressLabelText = label->AddComponent<Engine::Text>();
    controller->percentText = percent->AddComponent<Engine::Text>();
    controller->sizeText = size->AddComponent<Engine::Text>();
}
