#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "engine/bundle/field_values.hpp"
#include "engine/game_object.hpp"
#include "engine/object.hpp"

namespace Engine {

// The references between the objects of one instantiated tree, as template and scene fields hold
// them: a reference field is the "/"-separated path of an object from the root of the tree ("" is
// the root itself), and a component reference is the first component of its type on that object.
// A path that names nothing, or an object without such a component, leaves the reference unset
// with a warning on the engine log.
class ObjectLinks {
public:
    explicit ObjectLinks(GameObject& root) : _root(root) {}

    GameObject& root() const { return _root; }
    // The object the field names; null when the field is absent or names none.
    GameObject* Object(const FieldValues& fields, std::string_view key) const;

    // Sets `out` when the field is present: to the object itself for a game object, else to that
    // object's component of type T.
    template <class T>
    bool Read(const FieldValues& fields, std::string_view key, Handle<T>& out) const {
        GameObject* object = Object(fields, key);
        if (!object) return false;
        if constexpr (std::is_same_v<T, GameObject>) {
            out = object;
        } else {
            T* component = object->GetComponent<T>();
            if (!component) {
                Missing(fields, key);
                return false;
            }
            out = component;
        }
        return true;
    }

private:
    void Missing(const FieldValues& fields, std::string_view key) const;
    GameObject& _root;
};

}  // namespace Engine
