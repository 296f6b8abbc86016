#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/bundle/field_values.hpp"
#include "engine/bundle/object_links.hpp"
#include "engine/component.hpp"
#include "engine/game_object.hpp"

namespace Engine {

// Component types by the name templates and scene descriptions use for them. A type adds itself
// once, with a setter that copies its fields out of the template's values:
//   ComponentTypes::Register<Label>("Label", [](Label& c, const FieldValues& f) { f.Read("text", c.text); });
// Components are added while their object is still inactive and get their fields before Awake.
// A type whose fields refer to other objects of the tree also gives a linker, which runs once the
// whole tree (every root of a scene) has been built, still before anything wakes:
//   ComponentTypes::Register<Panel>("Panel", {}, [](Panel& c, const FieldValues& f, const ObjectLinks& l) {
//       l.Read(f, "title", c.title); });
class ComponentTypes {
public:
    using Factory = std::function<Component*(GameObject&)>;
    using FieldSetter = std::function<void(Component&, const FieldValues&)>;
    using Linker = std::function<void(Component&, const FieldValues&, const ObjectLinks&)>;

    template <class T>
    requires std::is_base_of_v<Component, T> && std::is_default_constructible_v<T>
    static void Register(std::string name, std::function<void(T&, const FieldValues&)> setFields = {},
                         std::function<void(T&, const FieldValues&, const ObjectLinks&)> link = {}) {
        FieldSetter setter;
        if (setFields)
            setter = [setFields = std::move(setFields)](Component& c, const FieldValues& f) {
                setFields(static_cast<T&>(c), f);
            };
        Linker linker;
        if (link)
            linker = [link = std::move(link)](Component& c, const FieldValues& f, const ObjectLinks& l) {
                link(static_cast<T&>(c), f, l);
            };
        RegisterType(
            std::move(name), [](GameObject& g) -> Component* { return g.AddComponent<T>(); },
            std::move(setter), std::move(linker));
    }
    // Replaces an earlier registration of the same name.
    static void RegisterType(std::string name, Factory factory, FieldSetter setFields, Linker link = {});
    static void Unregister(std::string_view name);
    static bool Contains(std::string_view name);
    static std::vector<std::string> Names();

    // Adds a component of the named type to `target` and sets its fields; null for an unknown name.
    static Component* Add(std::string_view name, GameObject& target, const FieldValues& fields);
    // Runs the linker of the named type on a component that Add made; nothing for a type without one.
    static void Link(std::string_view name, Component& component, const FieldValues& fields, const ObjectLinks& links);
};

}  // namespace Engine
