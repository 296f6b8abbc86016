#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/bundle/field_values.hpp"
#include "engine/component.hpp"
#include "engine/game_object.hpp"

namespace Engine {

// Component types by the name templates and scene descriptions use for them. A type adds itself
// once, with a setter that copies its fields out of the template's values:
//   ComponentTypes::Register<Label>("Label", [](Label& c, const FieldValues& f) { f.Read("text", c.text); });
// Components are added while their object is still inactive and get their fields before Awake.
class ComponentTypes {
public:
    using Factory = std::function<Component*(GameObject&)>;
    using FieldSetter = std::function<void(Component&, const FieldValues&)>;

    template <class T>
    requires std::is_base_of_v<Component, T> && std::is_default_constructible_v<T>
    static void Register(std::string name, std::function<void(T&, const FieldValues&)> setFields = {}) {
        FieldSetter setter;
        if (setFields)
            setter = [setFields = std::move(setFields)](Component& c, const FieldValues& f) {
                setFields(static_cast<T&>(c), f);
            };
        RegisterType(
            std::move(name), [](GameObject& g) -> Component* { return g.AddComponent<T>(); },
            std::move(setter));
    }
    // Replaces an earlier registration of the same name.
    static void RegisterType(std::string name, Factory factory, FieldSetter setFields);
    static void Unregister(std::string_view name);
    static bool Contains(std::string_view name);
    static std::vector<std::string> Names();

    // Adds a component of the named type to `target` and sets its fields; null for an unknown name.
    static Component* Add(std::string_view name, GameObject& target, const FieldValues& fields);
};

}  // namespace Engine
