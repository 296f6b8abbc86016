#include "engine/bundle/object_links.hpp"

#include "engine/debug_log.hpp"

namespace Engine {

GameObject* ObjectLinks::Object(const FieldValues& fields, std::string_view key) const {
    std::string path;
    if (!fields.Read(key, path)) return nullptr;
    GameObject* object = path.empty() ? &_root : _root.Find(path);
    if (!object) Debug::LogWarning(fields.context() + ": \"" + std::string(key) + "\" names no object \"" + path + "\"");
    return object;
}

void ObjectLinks::Missing(const FieldValues& fields, std::string_view key) const {
    Debug::LogWarning(fields.context() + ": the object that \"" + std::string(key) +
                      "\" names lacks the component it needs");
}

}  // namespace Engine
