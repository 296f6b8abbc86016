#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/bundle/field_table.hpp"
#include "engine/bundle/field_values.hpp"
#include "engine/bundle/object_links.hpp"
#include "engine/component.hpp"
#include "engine/game_object.hpp"

namespace Engine {

// Component types by the name templates and scene descriptions use for them. A type adds itself
// once, with the table of its fields (engine/bundle/field_table.hpp):
//   ComponentTypes::Register<Panel>("Panel", {Fields::Value("text", &Panel::text),
//                                             Fields::Reference("title", &Panel::title)});
// Components are added while their object is still inactive and get their plain fields before
// Awake. Fields that refer to other objects of the tree are set by the type's linker, which runs
// once the whole tree (every root of a scene) has been built, still before anything wakes. A type
// may instead give a setter and a linker of its own.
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
    template <class T>
        requires std::is_base_of_v<Component, T> && std::is_default_constructible_v<T>
    static void Register(std::string name, FieldTable<T> fields) {
        auto table = std::make_shared<const FieldTable<T>>(std::move(fields));
        std::function<void(T&, const FieldValues&)> setFields;
        if (table->HasReaders()) setFields = [table](T& c, const FieldValues& f) { table->Read(c, f); };
        std::function<void(T&, const FieldValues&, const ObjectLinks&)> link;
        if (table->HasLinkers())
            link = [table](T& c, const FieldValues& f, const ObjectLinks& l) { table->Link(c, f, l); };
        Register<T>(std::move(name), std::move(setFields), std::move(link));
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
