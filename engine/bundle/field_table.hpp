#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/bundle/field_values.hpp"
#include "engine/bundle/object_links.hpp"
#include "engine/object.hpp"

namespace Engine {

template <class T>
class FieldTable;

// How one field of a component type gets from a template's or scene's values into a component: a
// plain field is read before the object wakes, a reference to another object of the tree by the
// type's linker once the whole tree is built. Made by the functions of Engine::Fields. A field of a
// base type, or a base type's whole table, serves as a field of the derived type.
template <class T>
class ComponentField {
public:
    using Reader = std::function<void(T&, const FieldValues&)>;
    using Linker = std::function<void(T&, const FieldValues&, const ObjectLinks&)>;

    static ComponentField Reading(Reader read) { return ComponentField(std::move(read), {}); }
    static ComponentField Linking(Linker link) { return ComponentField({}, std::move(link)); }

    template <class Base>
        requires(std::is_base_of_v<Base, T> && !std::is_same_v<Base, T>)
    ComponentField(const ComponentField<Base>& base)  // NOLINT: implicit, so that base fields mix in
        : _read(Adopt(base.reader())), _link(Adopt(base.linker())) {}

    template <class Base>
        requires std::is_base_of_v<Base, T>
    ComponentField(const FieldTable<Base>& table)  // NOLINT: implicit, so that a base table mixes in
        : ComponentField(table.AsField()) {}

    const Reader& reader() const { return _read; }
    const Linker& linker() const { return _link; }

private:
    template <class>
    friend class FieldTable;
    ComponentField(Reader read, Linker link) : _read(std::move(read)), _link(std::move(link)) {}

    template <class Base>
    static Reader Adopt(const std::function<void(Base&, const FieldValues&)>& read) {
        if (!read) return {};
        return [read](T& c, const FieldValues& f) { read(c, f); };
    }
    template <class Base>
    static Linker Adopt(const std::function<void(Base&, const FieldValues&, const ObjectLinks&)>& link) {
        if (!link) return {};
        return [link](T& c, const FieldValues& f, const ObjectLinks& l) { link(c, f, l); };
    }

    Reader _read;
    Linker _link;
};

// The fields of a component type, read in the order listed: one table per type, given to
// ComponentTypes::Register.
template <class T>
class FieldTable {
public:
    FieldTable(std::initializer_list<ComponentField<T>> fields) {
        for (const auto& field : fields) {
            if (field.reader()) _readers.push_back(field.reader());
            if (field.linker()) _linkers.push_back(field.linker());
        }
    }

    bool HasReaders() const { return !_readers.empty(); }
    bool HasLinkers() const { return !_linkers.empty(); }
    void Read(T& component, const FieldValues& fields) const {
        for (const auto& read : _readers) read(component, fields);
    }
    void Link(T& component, const FieldValues& fields, const ObjectLinks& links) const {
        for (const auto& link : _linkers) link(component, fields, links);
    }

    // The whole table as one field.
    ComponentField<T> AsField() const {
        auto table = std::make_shared<const FieldTable>(*this);
        typename ComponentField<T>::Reader read;
        if (HasReaders()) read = [table](T& c, const FieldValues& f) { table->Read(c, f); };
        typename ComponentField<T>::Linker link;
        if (HasLinkers())
            link = [table](T& c, const FieldValues& f, const ObjectLinks& l) { table->Link(c, f, l); };
        return ComponentField<T>(std::move(read), std::move(link));
    }

private:
    std::vector<typename ComponentField<T>::Reader> _readers;
    std::vector<typename ComponentField<T>::Linker> _linkers;
};

// The kinds of field. Keys are the names templates and scene descriptions use; they must outlive
// the registration (string literals).
namespace Fields {

// A value that FieldValues::Read takes as it is.
template <class T, class M>
ComponentField<T> Value(std::string_view key, M T::*member) {
    return ComponentField<T>::Reading([key, member](T& c, const FieldValues& f) { f.Read(key, c.*member); });
}

// An enumeration stored as its number, taken only within [0, last].
template <class T, class E>
    requires std::is_enum_v<E>
ComponentField<T> Enum(std::string_view key, E T::*member, E last) {
    return ComponentField<T>::Reading(
        [key, member, last](T& c, const FieldValues& f) { f.ReadEnum(key, c.*member, last); });
}

// A value handed to a setter, which runs only when the field is present and of its type.
template <class T, class A>
ComponentField<T> Setter(std::string_view key, void (T::*set)(A)) {
    return ComponentField<T>::Reading([key, set](T& c, const FieldValues& f) {
        std::remove_cvref_t<A> value{};
        if (f.Read(key, value)) (c.*set)(value);
    });
}

// A reference to another object of the tree (or to its component), set by the linker.
template <class T, class M>
ComponentField<T> Reference(std::string_view key, Handle<M> T::*member) {
    return ComponentField<T>::Linking(
        [key, member](T& c, const FieldValues& f, const ObjectLinks& l) { l.Read(f, key, c.*member); });
}

// A value read by a function of its own: read(fields, key, member).
template <class T, class M, class ReadFunction>
ComponentField<T> With(std::string_view key, M T::*member, ReadFunction read) {
    return ComponentField<T>::Reading(
        [key, member, read](T& c, const FieldValues& f) { read(f, key, c.*member); });
}

// Anything else: a reader given the component and all its values.
template <class T>
ComponentField<T> Custom(typename ComponentField<T>::Reader read) {
    return ComponentField<T>::Reading(std::move(read));
}

}  // namespace Fields

}  // namespace Engine
