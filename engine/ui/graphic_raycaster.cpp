/*
 * Finds the graphics under a screen point, topmost first. Each raycaster tests only the elements
 * of its own canvas, and the search over all scenes orders the raycasters by canvas before joining
 * their hits.
 */
#include "engine/ui/graphic_raycaster.hpp"

#include <algorithm>

#include "engine/game_object.hpp"
#include "engine/scene.hpp"
#include "engine/scene_manager.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"

namespace Engine {

Canvas* GraphicRaycaster::canvas() const { return GetComponent<Canvas>(); }

std::vector<Graphic*> GraphicRaycaster::Raycast(Vector2 screenPoint) const {
    std::vector<Graphic*> hits;
    Canvas* own = canvas();
    if (!isActiveAndEnabled() || !own || !own->isActiveAndEnabled()) return hits;
    // Depth first is drawing order: later elements are drawn on top.
    for (Graphic* g : gameObject()->GetComponentsInChildren<Graphic>()) {
        // Elements under a nested canvas belong to that canvas, so they are left to its own
        // raycaster and not reported twice.
        if (!g->isActiveAndEnabled() || !g->raycastTarget || g->canvas() != own) continue;
        if (g->Raycast(screenPoint)) hits.push_back(g);
    }
    std::reverse(hits.begin(), hits.end());
    return hits;
}

std::vector<Graphic*> GraphicRaycaster::RaycastAll(Vector2 screenPoint) {
    std::vector<GraphicRaycaster*> raycasters;
    std::vector<Scene*> scenes = SceneManager::GetLoadedScenes();
    // The persistent scene is added only when the list lacks it; otherwise its raycasters would
    // report their hits twice.
    if (Scene* persistent = SceneManager::GetPersistentScene();
        persistent && std::find(scenes.begin(), scenes.end(), persistent) == scenes.end())
        scenes.push_back(persistent);
    for (Scene* scene : scenes)
        for (GameObject* root : scene->GetRootGameObjects())
            for (GraphicRaycaster* r : root->GetComponentsInChildren<GraphicRaycaster>()) raycasters.push_back(r);
    // Higher sorting orders come first, matching what is drawn on top; equal ones keep the order
    // in which they were collected.
    std::stable_sort(raycasters.begin(), raycasters.end(), [](GraphicRaycaster* a, GraphicRaycaster* b) {
        const Canvas* ca = a->canvas();
        const Canvas* cb = b->canvas();
        return (ca ? ca->sortingOrder : 0) > (cb ? cb->sortingOrder : 0);
    });
    std::vector<Graphic*> hits;
    for (GraphicRaycaster* r : raycasters) {
        auto own = r->Raycast(screenPoint);
        hits.insert(hits.end(), own.begin(), own.end());
    }
    return hits;
}

}  // namespace Engine
