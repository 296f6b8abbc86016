#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// Field lists for plain data classes, and their JSON form.
//
// A data class lists its public fields once, in declaration order:
//
//     struct LoginBody : RequestBase {
//         std::string account;
//         int type = 0;
//         static constexpr auto Fields() {
//             using namespace Framework::Data;
//             return std::tuple_cat(RequestBase::Fields(), FieldList(Field("account", &LoginBody::account),
//                                                                     Field("type", &LoginBody::type)));
//         }
//     };
//
// Base-class fields come first (tuple_cat with the base's list). The JSON form is one compact object
// with the fields in that order: the account service signs it, so the order is wire format.
namespace Framework::Data {

template <class C, class M>
struct FieldInfo {
    std::string_view name;
    M C::*member;
};

template <class C, class M>
constexpr FieldInfo<C, M> Field(std::string_view name, M C::*member) {
    return {name, member};
}

template <class... F>
constexpr std::tuple<F...> FieldList(F... fields) {
    return {fields...};
}

template <class T>
concept DataClass = std::is_class_v<T> && requires { T::Fields(); };

// Calls visit(name, member) for each listed field, in order.
template <DataClass T, class Visit>
void ForEachField(T& object, Visit&& visit) {
    std::apply([&](const auto&... field) { (visit(field.name, object.*(field.member)), ...); }, T::Fields());
}
template <DataClass T, class Visit>
void ForEachField(const T& object, Visit&& visit) {
    std::apply([&](const auto&... field) { (visit(field.name, object.*(field.member)), ...); }, T::Fields());
}

struct DataMember;

// A JSON value without the weight of a JSON library in every header.
struct DataNode {
    using Array = std::vector<DataNode>;
    // Members in text order. (A struct rather than std::pair: a pair of an incomplete type may not
    // be named inside the type's own definition.)
    using Object = std::vector<DataMember>;
    std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> value;

    const DataNode* Find(std::string_view key) const;
};

struct DataMember {
    std::string name;
    DataNode node;
};

inline const DataNode* DataNode::Find(std::string_view key) const {
    if (const auto* object = std::get_if<Object>(&value))
        for (const auto& [name, node] : *object)
            if (name == key) return &node;
    return nullptr;
}

// Compact JSON text of a node, and the node of a JSON text. ParseJson throws std::invalid_argument
// with the parser's message for malformed text, and for text nested deeper than MaxJsonDepth.
inline constexpr int MaxJsonDepth = 512;
std::string WriteJson(const DataNode& node);
DataNode ParseJson(std::string_view text);

// The double whose shortest text is the float's shortest text (0.1f is written 0.1, not as the
// widened 0.10000000149011612).
double FloatForJson(float value);

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
DataNode ToNode(const T& value);

template <class T>
DataNode ToNode(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return {value};
    } else if constexpr (std::is_enum_v<T>) {
        return ToNode(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return {static_cast<std::int64_t>(value)};
    } else if constexpr (std::is_integral_v<T>) {
        return {static_cast<std::uint64_t>(value)};
    } else if constexpr (std::is_same_v<T, float>) {
        return {FloatForJson(value)};
    } else if constexpr (std::is_floating_point_v<T>) {
        return {static_cast<double>(value)};
    } else if constexpr (std::is_same_v<T, std::string>) {
        return {value};
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        // An absent string is written as "".
        return {value.value_or(std::string())};
    } else if constexpr (IsVector<T>::value) {
        DataNode::Array array;
        array.reserve(value.size());
        for (const auto& item : value) array.push_back(ToNode(item));
        return {std::move(array)};
    } else if constexpr (DataClass<T>) {
        DataNode::Object object;
        ForEachField(value, [&](std::string_view name, const auto& member) {
            object.push_back(DataMember{std::string(name), ToNode(member)});
        });
        return {std::move(object)};
    } else {
        static_assert(DataClass<T>, "field type has no JSON form");
    }
}

// Reads a node into `out`. A node of another kind, or a number out of the member's range, leaves
// the member as it was, as members the text does not name are left.
template <class T>
void FromNode(const DataNode& node, T& out);

template <class Int>
bool ReadInteger(const DataNode& node, Int& out) {
    if (const auto* s = std::get_if<std::int64_t>(&node.value)) {
        if (std::in_range<Int>(*s)) return out = static_cast<Int>(*s), true;
    } else if (const auto* u = std::get_if<std::uint64_t>(&node.value)) {
        if (std::in_range<Int>(*u)) return out = static_cast<Int>(*u), true;
    }
    return false;
}

template <class T>
void FromNode(const DataNode& node, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        if (const auto* b = std::get_if<bool>(&node.value)) out = *b;
    } else if constexpr (std::is_enum_v<T>) {
        std::underlying_type_t<T> raw{};
        if (ReadInteger(node, raw)) out = static_cast<T>(raw);
    } else if constexpr (std::is_integral_v<T>) {
        ReadInteger(node, out);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (const auto* d = std::get_if<double>(&node.value)) {
            // A finite number beyond a float's range does not fit (converting it is undefined).
            if (!std::isfinite(*d) || std::fabs(*d) <= static_cast<double>(std::numeric_limits<T>::max()))
                out = static_cast<T>(*d);
        } else if (const auto* s = std::get_if<std::int64_t>(&node.value)) out = static_cast<T>(*s);
        else if (const auto* u = std::get_if<std::uint64_t>(&node.value)) out = static_cast<T>(*u);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (const auto* s = std::get_if<std::string>(&node.value)) out = *s;
        else if (std::holds_alternative<std::nullptr_t>(node.value)) out.clear();
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        if (const auto* s = std::get_if<std::string>(&node.value)) out = *s;
        else if (std::holds_alternative<std::nullptr_t>(node.value)) out.reset();
    } else if constexpr (IsVector<T>::value) {
        if (const auto* array = std::get_if<DataNode::Array>(&node.value)) {
            T items;
            items.reserve(array->size());
            for (const auto& item : *array) FromNode(item, items.emplace_back());
            out = std::move(items);
        }
    } else if constexpr (DataClass<T>) {
        if (!std::holds_alternative<DataNode::Object>(node.value)) return;
        ForEachField(out, [&](std::string_view name, auto& member) {
            if (const DataNode* child = node.Find(name)) FromNode(*child, member);
        });
    } else {
        static_assert(DataClass<T>, "field type has no JSON form");
    }
}

template <DataClass T>
std::string ToJsonText(const T& object) {
    return WriteJson(ToNode(object));
}

// A new object of type T from JSON text: members matched by name, others left at their defaults.
// Throws std::invalid_argument for malformed text or text that is not a JSON object.
template <DataClass T>
T FromJsonText(std::string_view text) {
    DataNode node = ParseJson(text);
    if (!std::holds_alternative<DataNode::Object>(node.value))
        throw std::invalid_argument("JSON text is not an object");
    T object{};
    FromNode(node, object);
    return object;
}

}  // namespace Framework::Data
