/*
 * Owns a scene's root objects and hands out plain pointers to those not destroyed, while AdoptRoot
 * and ReleaseRoot move ownership in and out.
 */
#include "engine/scene.hpp"

#include <algorithm>

#include "engine/game_object.hpp"

namespace Engine {
namespace {
int nextSceneHandle = 1;

// A destroyed object hides its whole subtree, even children that are not marked destroyed
// themselves.
void Collect(GameObject& object, std::vector<GameObject*>& out) {
    if (object.IsDestroyed()) return;
    out.push_back(&object);
    for (auto* child : object.children()) Collect(*child, out);
}
}  // namespace

Scene::Scene(std::string name, std::string path, int buildIndex)
    : _name(std::move(name)), _path(std::move(path)), _buildIndex(buildIndex), _handle(nextSceneHandle++) {}

Scene::~Scene() { _roots.clear(); }

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    for (auto& root : _roots)
        if (!root->IsDestroyed()) out.push_back(root.get());
    return out;
}

std::vector<GameObject*> Scene::GetAllGameObjects() const {
    std::vector<GameObject*> out;
    for (auto& root : _roots) Collect(*root, out);
    return out;
}

void Scene::AdoptRoot(std::unique_ptr<GameObject> object) {
    object->_parent = nullptr;
    object->SetScene(this);
    _roots.push_back(std::move(object));
}

// Returns null and changes nothing if the object is not a root here. Otherwise the caller owns it,
// and letting the result go deletes the object. The other roots keep their order.
std::unique_ptr<GameObject> Scene::ReleaseRoot(GameObject* object) {
    auto it = std::find_if(_roots.begin(), _roots.end(), [&](auto& r) { return r.get() == object; });
    if (it == _roots.end()) return nullptr;
    auto owned = std::move(*it);
    _roots.erase(it);
    return owned;
}

}  // namespace Engine
