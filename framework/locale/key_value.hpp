/*
 * Holds texts under unsigned numeric keys as a protobuf message, whose inline methods hand
 * hashing, printing, sizing, reading and writing to the shared protobuf templates.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "framework/proto/proto_descriptor.hpp"
#include "framework/proto/proto_map_field.hpp"
#include "framework/proto/proto_wire.hpp"

// A language table as stored in its text asset ("LanguageDataStruct.proto"): key to text.
namespace Framework::Locale {

struct KeyValue {
    // Part of the stored format: protobuf map entries are length-delimited, so each starts with
    // the tag 1 << 3 | 2 = 10, and another number would not match data already written.
    static constexpr int TextsFieldNumber = 1;
    static const Protobuf::MessageParser<KeyValue> Parser;
    static const Protobuf::MessageDescriptor& Descriptor;

    // The only data member, so copying and the defaulted equality cover the whole message; a
    // further field also needs its own entry in MessageFields.
    Protobuf::MapField<std::uint32_t, std::string> texts{};

    KeyValue Clone() const { return *this; }
    friend bool operator==(const KeyValue&, const KeyValue&) = default;
    std::size_t Hash() const { return Ops::Hash(*this); }
    std::string ToString() const { return Ops::ToString(*this); }

    std::size_t CalculateSize() const { return Ops::Size(*this); }
    void WriteTo(Protobuf::CodedOutputStream& output) const { Ops::Write(output, *this); }
    void WriteTo(std::ostream& output) const { Protobuf::WriteTo(*this, output); }
    std::vector<std::uint8_t> ToByteArray() const { return Protobuf::ToByteArray(*this); }
    void MergeFrom(const KeyValue& other) { Ops::Merge(*this, other); }
    void MergeFrom(Protobuf::CodedInputStream& input) { Ops::Read(input, *this); }

private:
    using Ops = Protobuf::MessageOps<KeyValue>;
};

// The schema file "LanguageDataStruct.proto".
struct LanguageDataStructReflection {
    static const Protobuf::FileDescriptor& Descriptor;
};

}  // namespace Framework::Locale

template <>
struct std::hash<Framework::Locale::KeyValue> {
    std::size_t operator()(const Framework::Locale::KeyValue& m) const { return m.Hash(); }
};
