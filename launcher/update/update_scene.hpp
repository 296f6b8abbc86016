#pragma once

namespace Engine {
class Scene;
}

// Fills the update scene (build index 1) from its description in the launcher's bundle of the
// application package (LauncherBundle): the "Launcher" object with the extractor, the update
// controller, the progress panel and the layout with its border images, and the update dialog.
// A package without it, or with a damaged one, leaves the scene empty, writes one error line to
// the platform log and quits with status 1.
void BuildUpdateScene(Engine::Scene& scene);
