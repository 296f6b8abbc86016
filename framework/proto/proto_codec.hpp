#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "framework/proto/proto_map_field.hpp"
#include "framework/proto/proto_wire.hpp"

// How each kind of field is read, sized and written, and map fields built from two of them. The
// message classes use these so that every map is encoded the same way.
namespace Framework::Protobuf {

struct UInt32Codec {
    using Type = std::uint32_t;
    static constexpr WireType wireType = WireType::Varint;
    static void Read(CodedInputStream& input, Type& value) { value = input.ReadUInt32(); }
    static std::size_t Size(Type value) { return ComputeVarintSize(value); }
    static void Write(CodedOutputStream& output, Type value) { output.WriteUInt32(value); }
};

struct FloatCodec {
    using Type = float;
    static constexpr WireType wireType = WireType::Fixed32;
    static void Read(CodedInputStream& input, Type& value) { value = input.ReadFloat(); }
    static std::size_t Size(Type) { return 4; }
    static void Write(CodedOutputStream& output, Type value) { output.WriteFloat(value); }
};

struct StringCodec {
    using Type = std::string;
    static constexpr WireType wireType = WireType::LengthDelimited;
    static void Read(CodedInputStream& input, Type& value) { input.ReadString(value); }
    static std::size_t Size(const Type& value) { return ComputeStringSize(value); }
    static void Write(CodedOutputStream& output, const Type& value) { output.WriteString(value); }
};

// A nested message: a repeated occurrence merges into the value read so far.
template <class Message>
struct MessageCodec {
    using Type = Message;
    static constexpr WireType wireType = WireType::LengthDelimited;
    static void Read(CodedInputStream& input, Type& value) { input.ReadMessage(value); }
    static std::size_t Size(const Type& value) { return ComputeLengthDelimitedSize(value.CalculateSize()); }
    static void Write(CodedOutputStream& output, const Type& value) {
        output.WriteLength(value.CalculateSize());
        value.WriteTo(output);
    }
};

// A map field: one length-delimited entry message per key, the key as field 1 and the value as
// field 2. Both are always written inside an entry, even when they hold their defaults, so that
// every reader sees the key and value explicitly.
template <class KeyCodec, class ValueCodec>
struct MapCodec {
    using Key = typename KeyCodec::Type;
    using Value = typename ValueCodec::Type;
    using Map = MapField<Key, Value>;
    static constexpr std::uint32_t KeyTag = MakeTag(1, KeyCodec::wireType);
    static constexpr std::uint32_t ValueTag = MakeTag(2, ValueCodec::wireType);

    // Reads one entry (its tag already read). A key seen before keeps its place and takes the
    // new value; a missing key or value reads as its default.
    static void ReadEntry(CodedInputStream& input, Map& map) {
        const std::uint8_t* outer = input.PushLimit(input.ReadLength());
        Key key{};
        Value value{};
        while (std::uint32_t tag = input.ReadTag()) {
            if (tag == KeyTag) {
                KeyCodec::Read(input, key);
            } else if (tag == ValueTag) {
                ValueCodec::Read(input, value);
            } else {
                input.SkipLastField();
            }
        }
        input.PopLimit(outer);
        map.Set(std::move(key), std::move(value));
    }

    static std::size_t EntrySize(const Key& key, const Value& value) {
        return 2 + KeyCodec::Size(key) + ValueCodec::Size(value);
    }

    static std::size_t Size(int fieldNumber, const Map& map) {
        std::size_t size = ComputeTagSize(fieldNumber) * map.size();
        for (const auto& [key, value] : map) size += ComputeLengthDelimitedSize(EntrySize(key, value));
        return size;
    }

    static void Write(CodedOutputStream& output, int fieldNumber, const Map& map) {
        const std::uint32_t tag = MakeTag(fieldNumber, WireType::LengthDelimited);
        for (const auto& [key, value] : map) {
            output.WriteTag(tag);
            output.WriteLength(EntrySize(key, value));
            output.WriteTag(KeyTag);
            KeyCodec::Write(output, key);
            output.WriteTag(ValueTag);
            ValueCodec::Write(output, value);
        }
    }

    // The standard merge of map fields: every entry of `from` is set in `into`.
    static void Merge(Map& into, const Map& from) {
        for (const auto& [key, value] : from) into.Set(key, value);
    }
};

// Floats compare and hash by their bits, so a NaN equals itself and -0 differs from +0.
inline bool FloatBitsEqual(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

}  // namespace Framework::Protobuf
