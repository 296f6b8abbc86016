/*
 * Holds a version number together with a map from a string key to a version and MD5 pair, as value
 * types that can be read and written as Protobuf. The structs carry the data themselves, and their
 * methods forward to MessageOps or to the free Protobuf functions, so both offer the same
 * interface. Field numbers and member pointers are joined in the .cpp, which also defines the
 * static members.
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

// The per-file version list ("Version.proto"). Offered to the game code; the update itself works
// from the package manifest.
namespace Framework::Vcs {

struct FileInfo {
    static constexpr int VersionFieldNumber = 1;
    static constexpr int Md5FieldNumber = 2;
    static const Protobuf::MessageParser<FileInfo> Parser;
    static const Protobuf::MessageDescriptor& Descriptor;

    std::uint32_t version = 0;
    std::string md5{};

    FileInfo Clone() const { return *this; }
    // Defaulted, so a member added to the struct is compared without further work; the descriptor
    // learns of it only through an entry in MessageFields.
    friend bool operator==(const FileInfo&, const FileInfo&) = default;
    std::size_t Hash() const { return Ops::Hash(*this); }
    std::string ToString() const { return Ops::ToString(*this); }

    std::size_t CalculateSize() const { return Ops::Size(*this); }
    void WriteTo(Protobuf::CodedOutputStream& output) const { Ops::Write(output, *this); }
    void WriteTo(std::ostream& output) const { Protobuf::WriteTo(*this, output); }
    std::vector<std::uint8_t> ToByteArray() const { return Protobuf::ToByteArray(*this); }
    void MergeFrom(const FileInfo& other) { Ops::Merge(*this, other); }
    // Nothing is cleared before reading, so the input is applied to what the object already holds.
    // Start from a fresh object when old contents must not mix in.
    void MergeFrom(Protobuf::CodedInputStream& input) { Ops::Read(input, *this); }

private:
    using Ops = Protobuf::MessageOps<FileInfo>;
};

struct Version {
    static constexpr int VersionFieldNumber = 1;
    static constexpr int FileInfosFieldNumber = 2;
    static const Protobuf::MessageParser<Version> Parser;
    static const Protobuf::MessageDescriptor& Descriptor;

    std::uint32_t version = 0;
    // Holds one FileInfo per key; on the wire a Protobuf map is a repeated entry message, which
    // the .cpp describes as FileInfosEntry.
    Protobuf::MapField<std::string, FileInfo> fileInfos{};

    Version Clone() const { return *this; }
    friend bool operator==(const Version&, const Version&) = default;
    std::size_t Hash() const { return Ops::Hash(*this); }
    std::string ToString() const { return Ops::ToString(*this); }

    std::size_t CalculateSize() const { return Ops::Size(*this); }
    void WriteTo(Protobuf::CodedOutputStream& output) const { Ops::Write(output, *this); }
    void WriteTo(std::ostream& output) const { Protobuf::WriteTo(*this, output); }
    std::vector<std::uint8_t> ToByteArray() const { return Protobuf::ToByteArray(*this); }
    void MergeFrom(const Version& other) { Ops::Merge(*this, other); }
    void MergeFrom(Protobuf::CodedInputStream& input) { Ops::Read(input, *this); }

private:
    using Ops = Protobuf::MessageOps<Version>;
};

// The schema file "Version.proto".
struct VersionReflection {
    static const Protobuf::FileDescriptor& Descriptor;
};

}  // namespace Framework::Vcs

// Together with operator==, this lets the message be a key in unordered containers.
template <>
struct std::hash<Framework::Vcs::FileInfo> {
    std::size_t operator()(const Framework::Vcs::FileInfo& m) const { return m.Hash(); }
};
template <>
struct std::hash<Framework::Vcs::Version> {
    std::size_t operator()(const Framework::Vcs::Version& m) const { return m.Hash(); }
};
