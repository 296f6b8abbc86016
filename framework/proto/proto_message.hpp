#pragma once

// Messages described by a table of their fields, and the one walker that reads, writes, sizes,
// merges, hashes, prints and describes every message so described. A message's .cpp gives its table
// as a function found by argument-dependent lookup, fields in ascending number order:
//   static constexpr auto MessageFields(std::type_identity<FileInfo>) {
//       return std::tuple(Field(1, "version", &FileInfo::version), Field(2, "md5", &FileInfo::md5));
//   }
// and, outside every namespace, instantiates the walker for it:
//   template struct Framework::Protobuf::MessageOps<Framework::Vcs::FileInfo>;
// A field's kind follows from its member's type: a number or a string (proto3: left out while it
// holds its default), an optional message, a vector of messages (repeated) or a MapField. Included
// by the messages' .cpp files only.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "framework/proto/proto_codec.hpp"
#include "framework/proto/proto_descriptor.hpp"
#include "framework/proto/proto_json.hpp"
#include "framework/proto/proto_map_field.hpp"
#include "framework/proto/proto_wire.hpp"

namespace Framework::Protobuf {

template <class Message, class Member>
struct Field {
    constexpr Field(int number, std::string_view name, Member Message::*member,
                    const MessageDescriptor* messageType = nullptr)
        : number(number), name(name), member(member), messageType(messageType) {}

    int number;
    std::string_view name;
    Member Message::*member;
    // The message type of a message field, or the entry type of a map field.
    const MessageDescriptor* messageType;
};

namespace Detail {

template <class T>
struct Kind {
    static constexpr bool isOptional = false, isRepeated = false, isMap = false;
};
template <class M>
struct Kind<std::optional<M>> {
    static constexpr bool isOptional = true, isRepeated = false, isMap = false;
    using Element = M;
};
template <class M>
struct Kind<std::vector<M>> {
    static constexpr bool isOptional = false, isRepeated = true, isMap = false;
    using Element = M;
};
template <class K, class V>
struct Kind<MapField<K, V>> {
    static constexpr bool isOptional = false, isRepeated = true, isMap = true;
};

template <class T>
struct CodecFor {
    using Type = MessageCodec<T>;
};
template <>
struct CodecFor<std::uint32_t> {
    using Type = UInt32Codec;
};
template <>
struct CodecFor<float> {
    using Type = FloatCodec;
};
template <>
struct CodecFor<std::string> {
    using Type = StringCodec;
};
template <class T>
using Codec = typename CodecFor<T>::Type;

template <class K, class V>
MapCodec<Codec<K>, Codec<V>> MapCodecOf(const MapField<K, V>*);
template <class Map>
using MapCodecFor = decltype(MapCodecOf(static_cast<const Map*>(nullptr)));

template <class T>
constexpr FieldType FieldTypeOf() {
    if constexpr (std::is_same_v<T, std::uint32_t>) return FieldType::UInt32;
    else if constexpr (std::is_same_v<T, float>) return FieldType::Float;
    else if constexpr (std::is_same_v<T, std::string>) return FieldType::String;
    else return FieldType::Message;
}

template <class T>
concept Message = requires(const T& m) { m.CalculateSize(); };

inline bool IsDefault(std::uint32_t value) { return value == 0; }
inline bool IsDefault(const std::string& value) { return value.empty(); }
// A float holds its default only as +0: -0 is written.
inline bool IsDefault(float value) { return std::bit_cast<std::uint32_t>(value) == 0; }

inline std::size_t ValueHash(std::uint32_t value) { return value; }
inline std::size_t ValueHash(const std::string& value) { return std::hash<std::string>{}(value); }
inline std::size_t ValueHash(float value) { return std::bit_cast<std::uint32_t>(value); }
template <Message M>
std::size_t ValueHash(const M& message) {
    return message.Hash();
}

template <Message M>
Json MessageJson(const M& message);
inline Json ValueJson(std::uint32_t value) { return value; }
inline Json ValueJson(const std::string& value) { return value; }
inline Json ValueJson(float value) { return FloatToJson(value); }
template <Message M>
Json ValueJson(const M& message) {
    return MessageJson(message);
}
// JSON object keys are strings: numeric keys print in decimal.
inline std::string KeyText(std::uint32_t key) { return std::to_string(key); }
inline const std::string& KeyText(const std::string& key) { return key; }

template <class M>
constexpr auto fieldsOf = MessageFields(std::type_identity<M>{});

template <class M, class Visit>
constexpr void ForEachField(Visit&& visit) {
    std::apply([&](const auto&... field) { (visit(field), ...); }, fieldsOf<M>);
}

// Fields are written in number order, and a number names one field.
template <class M>
constexpr bool NumbersAscend() {
    int last = 0;
    bool ascending = true;
    ForEachField<M>([&](const auto& field) {
        ascending = ascending && field.number > last;
        last = field.number;
    });
    return ascending;
}

template <class M, class T>
constexpr std::uint32_t TagOf(const Field<M, T>& field) {
    if constexpr (Kind<T>::isOptional || Kind<T>::isRepeated)
        return MakeTag(field.number, WireType::LengthDelimited);
    else
        return MakeTag(field.number, Codec<T>::wireType);
}

template <class M, class T>
std::size_t FieldSize(const M& message, const Field<M, T>& field) {
    const T& value = message.*field.member;
    if constexpr (Kind<T>::isMap) {
        return MapCodecFor<T>::Size(field.number, value);
    } else if constexpr (Kind<T>::isRepeated) {
        std::size_t size = ComputeTagSize(field.number) * value.size();
        for (const auto& element : value) size += Codec<typename Kind<T>::Element>::Size(element);
        return size;
    } else if constexpr (Kind<T>::isOptional) {
        return value ? ComputeTagSize(field.number) + Codec<typename Kind<T>::Element>::Size(*value) : 0;
    } else {
        return IsDefault(value) ? 0 : ComputeTagSize(field.number) + Codec<T>::Size(value);
    }
}

template <class M, class T>
void WriteField(CodedOutputStream& output, const M& message, const Field<M, T>& field) {
    const T& value = message.*field.member;
    if constexpr (Kind<T>::isMap) {
        MapCodecFor<T>::Write(output, field.number, value);
    } else if constexpr (Kind<T>::isRepeated) {
        for (const auto& element : value) {
            output.WriteTag(TagOf(field));
            Codec<typename Kind<T>::Element>::Write(output, element);
        }
    } else if constexpr (Kind<T>::isOptional) {
        if (!value) return;
        output.WriteTag(TagOf(field));
        Codec<typename Kind<T>::Element>::Write(output, *value);
    } else {
        if (IsDefault(value)) return;
        output.WriteTag(TagOf(field));
        Codec<T>::Write(output, value);
    }
}

// Reads the field when `tag` is its tag, number and wire type alike; false otherwise.
template <class M, class T>
bool ReadField(CodedInputStream& input, std::uint32_t tag, M& message, const Field<M, T>& field) {
    if (tag != TagOf(field)) return false;
    T& value = message.*field.member;
    if constexpr (Kind<T>::isMap) {
        MapCodecFor<T>::ReadEntry(input, value);
    } else if constexpr (Kind<T>::isRepeated) {
        input.ReadMessage(value.emplace_back());
    } else if constexpr (Kind<T>::isOptional) {
        if (!value) value.emplace();
        input.ReadMessage(*value);
    } else {
        Codec<T>::Read(input, value);
    }
    return true;
}

template <class M, class T>
void MergeField(M& into, const M& from, const Field<M, T>& field) {
    T& value = into.*field.member;
    const T& other = from.*field.member;
    if constexpr (Kind<T>::isMap) {
        MapCodecFor<T>::Merge(value, other);
    } else if constexpr (Kind<T>::isRepeated) {
        value.insert(value.end(), other.begin(), other.end());
    } else if constexpr (Kind<T>::isOptional) {
        if (!other) return;
        if (!value) value.emplace();
        value->MergeFrom(*other);
    } else {
        if (!IsDefault(other)) value = other;
    }
}

template <class M, class T>
std::size_t FieldHash(const M& message, const Field<M, T>& field) {
    const T& value = message.*field.member;
    if constexpr (Kind<T>::isMap) {
        return value.Hash([](const auto& element) { return ValueHash(element); });
    } else if constexpr (Kind<T>::isRepeated) {
        std::size_t hash = value.size();
        for (const auto& element : value) HashCombine(hash, ValueHash(element));
        return hash;
    } else if constexpr (Kind<T>::isOptional) {
        return value ? value->Hash() : 0;
    } else {
        return ValueHash(value);
    }
}

template <class M, class T>
void AddFieldJson(Json& json, const M& message, const Field<M, T>& field) {
    const T& value = message.*field.member;
    if constexpr (Kind<T>::isMap) {
        if (value.empty()) return;
        Json object = Json::object();
        for (const auto& [key, element] : value) AppendMember(object, KeyText(key), ValueJson(element));
        json[std::string(field.name)] = std::move(object);
    } else if constexpr (Kind<T>::isRepeated) {
        if (value.empty()) return;
        Json list = Json::array();
        for (const auto& element : value) list.push_back(ValueJson(element));
        json[std::string(field.name)] = std::move(list);
    } else if constexpr (Kind<T>::isOptional) {
        if (value) json[std::string(field.name)] = ValueJson(*value);
    } else {
        if (!IsDefault(value)) json[std::string(field.name)] = ValueJson(value);
    }
}

template <class M, class T>
constexpr FieldDescriptor Describe(const Field<M, T>& field) {
    FieldType type = FieldType::Message;
    if constexpr (!Kind<T>::isOptional && !Kind<T>::isRepeated) type = FieldTypeOf<T>();
    return {field.name,          field.name,     field.number, type,
            Kind<T>::isRepeated, Kind<T>::isMap, field.messageType};
}

template <Message M>
Json MessageJson(const M& message) {
    Json json = Json::object();
    ForEachField<M>([&](const auto& field) { AddFieldJson(json, message, field); });
    return json;
}

}  // namespace Detail

template <class M>
std::size_t MessageOps<M>::Size(const M& message) {
    static_assert(Detail::NumbersAscend<M>(), "a message's fields are listed in ascending number order");
    std::size_t size = 0;
    Detail::ForEachField<M>([&](const auto& field) { size += Detail::FieldSize(message, field); });
    return size;
}

template <class M>
void MessageOps<M>::Write(CodedOutputStream& output, const M& message) {
    Detail::ForEachField<M>([&](const auto& field) { Detail::WriteField(output, message, field); });
}

template <class M>
void MessageOps<M>::Read(CodedInputStream& input, M& message) {
    while (std::uint32_t tag = input.ReadTag()) {
        const bool known = std::apply(
            [&](const auto&... field) { return (Detail::ReadField(input, tag, message, field) || ...); },
            Detail::fieldsOf<M>);
        if (!known) input.SkipLastField();
    }
}

template <class M>
void MessageOps<M>::Merge(M& into, const M& from) {
    Detail::ForEachField<M>([&](const auto& field) { Detail::MergeField(into, from, field); });
}

// A message of one field hashes as that field.
template <class M>
std::size_t MessageOps<M>::Hash(const M& message) {
    if constexpr (std::tuple_size_v<std::remove_const_t<decltype(Detail::fieldsOf<M>)>> == 1) {
        return Detail::FieldHash(message, std::get<0>(Detail::fieldsOf<M>));
    } else {
        std::size_t hash = 1;
        Detail::ForEachField<M>(
            [&](const auto& field) { HashCombine(hash, Detail::FieldHash(message, field)); });
        return hash;
    }
}

template <class M>
std::string MessageOps<M>::ToString(const M& message) {
    return DumpJson(Detail::MessageJson(message));
}

// The field descriptors of a message, from its table.
template <class M>
constexpr auto DescribeFields() {
    return std::apply(
        [](const auto&... field) {
            return std::array<FieldDescriptor, sizeof...(field)>{Detail::Describe(field)...};
        },
        Detail::fieldsOf<M>);
}

// The descriptors of a map field's entry: the key as field 1, the value as field 2.
template <class Map>
constexpr std::array<FieldDescriptor, 2> DescribeMapEntry(const MessageDescriptor* valueType = nullptr) {
    using Key = typename Map::key_type;
    using Value = typename Map::mapped_type;
    return {{{"key", "key", 1, Detail::FieldTypeOf<Key>()},
             {"value", "value", 2, Detail::FieldTypeOf<Value>(), false, false, valueType}}};
}

}  // namespace Framework::Protobuf
