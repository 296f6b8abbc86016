#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Engine {

class GameObject;

// A loaded scene: it owns its root game objects.
class Scene {
public:
    Scene(std::string name, std::string path, int buildIndex);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return _name; }
    const std::string& path() const { return _path; }
    int buildIndex() const { return _buildIndex; }
    bool isLoaded() const { return _loaded; }
    int handle() const { return _handle; }

    std::vector<GameObject*> GetRootGameObjects() const;
    // Every live object of the scene, roots and descendants, depth first.
    std::vector<GameObject*> GetAllGameObjects() const;
    int rootCount() const { return static_cast<int>(_roots.size()); }

private:
    friend class GameObject;
    friend class World;
    friend class SceneManager;
    void AdoptRoot(std::unique_ptr<GameObject> object);
    std::unique_ptr<GameObject> ReleaseRoot(GameObject* object);

    std::string _name;
    std::string _path;
    int _buildIndex;
    int _handle;
    bool _loaded = true;
    std::vector<std::unique_ptr<GameObject>> _roots;
};

}  // namespace Engine
