/*
 * Keeps one table, shared by all callers, from a type name to the functions that make a component,
 * set its fields and link it. Add runs the factory and then the setter; Link is a separate, later
 * call that looks the name up again, so a type unregistered in between is not linked.
 */
#include "engine/bundle/component_types.hpp"

#include <map>

namespace Engine {
namespace {
struct Entry {
    ComponentTypes::Factory factory;
    ComponentTypes::FieldSetter setFields;
    ComponentTypes::Linker link;
};

// Built on first use, so static initialisers in other source files can register types whatever
// order they run in.
std::map<std::string, Entry, std::less<>>& Types() {
    static std::map<std::string, Entry, std::less<>> types;
    return types;
}
}  // namespace

void ComponentTypes::RegisterType(std::string name, Factory factory, FieldSetter setFields, Linker link) {
    // Overwrites all three functions, so an empty linker also drops the one registered before.
    Types()[std::move(name)] = Entry{std::move(factory), std::move(setFields), std::move(link)};
}

void ComponentTypes::Unregister(std::string_view name) {
    auto& types = Types();
    if (auto it = types.find(name); it != types.end()) types.erase(it);
}

bool ComponentTypes::Contains(std::string_view name) {
    return Types().find(name) != Types().end();
}

std::vector<std::string> ComponentTypes::Names() {
    std::vector<std::string> names;
    for (const auto& [name, entry] : Types()) names.push_back(name);
    return names;
}

Component* ComponentTypes::Add(std::string_view name, GameObject& target, const FieldValues& fields) {
    auto& types = Types();
    auto it = types.find(name);
    if (it == types.end() || !it->second.factory) return nullptr;
    // Copies: a factory or setter may register further types.
    Entry entry = it->second;
    Component* component = entry.factory(target);
    if (component && entry.setFields) entry.setFields(*component, fields);
    return component;
}

void ComponentTypes::Link(std::string_view name, Component& component, const FieldValues& fields,
                          const ObjectLinks& links) {
    auto& types = Types();
    auto it = types.find(name);
    if (it == types.end() || !it->second.link) return;
    // Copied so that a linker which replaces or unregisters its own type does not destroy the
    // function being run.
    const Linker link = it->second.link;
    link(component, fields, links);
}

}  // namespace Engine
