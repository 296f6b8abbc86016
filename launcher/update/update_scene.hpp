#pragma once

namespace Engine {
class Scene;
}

// Fills the update scene (build index 1): the "Launcher" object with the extractor and the update
// controller, and the progress panel with its bar, status line, percentage and size texts.
void BuildUpdateScene(Engine::Scene& scene);
