/*
 * Defines the manifest as plain structs that encode and decode themselves. Packages maps package
 * names to Package, which maps file names to Asset; the other message structs carry files outside
 * that tree. Each message struct holds its field numbers and data, and forwards hashing, printing,
 * sizing, writing and merging to MessageOps through its private alias Ops. Parser and Descriptor
 * are defined in the source file. The std::hash specialisations at the end let messages be keys of
 * unordered containers.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "framework/proto/proto_descriptor.hpp"
#include "framework/proto/proto_map_field.hpp"
#include "framework/proto/proto_wire.hpp"

// The package manifest ("AssetPackage.proto"): which packages exist, which files each holds, and
// each file's version code, MD5, size and option bits. A manifest file is the plain encoding of
// one `Packages` message. Every message is a plain value: copies are deep, `==` compares values.
namespace Framework::Vcs {

// Zero comes first because proto3 takes it as the default. Asset::options is a plain integer, not
// this type.
enum class Option : int {
    Must = 0,
    Opt = 1,
};

// One downloadable file.
struct Asset {
    // Field numbers are the identity of a field in stored manifests: changing or reusing one makes
    // old data decode wrongly, while renaming the member leaves the binary form as it was.
    static constexpr int VersionCodeFieldNumber = 1;
    static constexpr int Md5FieldNumber = 2;
    static constexpr int SizeFieldNumber = 3;
    static constexpr int OptionsFieldNumber = 4;
    static const Protobuf::MessageParser<Asset> Parser;
    static const Protobuf::MessageDescriptor& Descriptor;

    // Zero is also the proto3 default, so an unset code and a code of 0 encode alike, taking no
    // bytes. A code of 300 takes three: tag 08, then the varint AC 02.
    std::uint32_t versionCode = 0;
    std::string md5{};  // 32 lowercase hex digits; empty when the file is not verified
    std::uint32_t size = 0;
    std::uint32_t options = 0;  // bits of DownloadUtility::AssetInformation

    Asset Clone() const { return *this; }
    friend bool operator==(const Asset&, const Asset&) = default;
    std::size_t Hash() const { return Ops::Hash(*this); }
    std::string ToString() const { return Ops::ToString(*this); }

    // Gives the encoded length without writing; a 32-digit md5 adds 34 bytes, namely tag, length
    // and text.
    std::size_t CalculateSize() const { return Ops::Size(*this); }
    void WriteTo(Protobuf::CodedOutputStream& output) const { Ops::Write(output, *this); }
    void WriteTo(std::ostream& output) const { Protobuf::WriteTo(*this, output); }
    std::vector<std::uint8_t> ToByteArray() const { return Protobuf::ToByteArray(*this); }
    // Protobuf merging: values at their default in other leave this message's values alone, so a
    // merge cannot reset a field to 0.
    void MergeFrom(const Asset& other) { Ops::Merge(*this, other); }
    // Adds to what is already here; decode into a fresh message to get exactly the input.
    void MergeFrom(Protobuf::CodedInputStream& input) { Ops::Read(input, *this); }

private:
    using Ops = Protobuf::MessageOps<Asset>;
};

// Pairs a file entry with its name and a separate size figure as a float, independent of
// asset->size.
struct AssetWithNameAndSize {
    static constexpr int NameFieldNumber = 1;
    static constexpr int SizeFieldNumber = 2;
    static constexpr int AssetFieldNumber = 3;
    static const Protobuf::MessageParser<AssetWithNameAndSize> Parser;
    static const Protobuf::MessageDescriptor& Descriptor;

    std::string name{};
    // Encoded as four fixed bytes after the tag, unlike the varint size of Asset.
    float size = 0;
    std::optional<Asset> asset{};  // absent unless set

    AssetWithNameAndSize Clone() const { return *this; }
    // `size` compares by its bits: NaN equals NaN, -0 differs from +0.
    friend bool operator==(const AssetWithNameAndSize& a, const AssetWithNameAndSize& b);
    std::size_t Hash() const { return Ops::Hash(*this); }
    std::string ToString() const { return Ops::ToString(*this); }

    std::size_t CalculateSize() const { return Ops::Size(*this); }
    void WriteTo(Protobuf::CodedOutputStream& output) const { Ops::Write(output, *this); }
    void WriteTo(std::ostream& output) const { Protobuf::WriteTo(*this, output); }
    std::vector<std::uint8_t> ToByteArray() const { return Protobuf::ToByteArray(*this); }
    // When both sides have an asset, the two are merged field by field instead of replaced.
    void MergeFrom(const AssetWithNameAndSize& other) { Ops::Merge(*this, other); }
    void MergeFrom(Protobuf::CodedInputStream& input) { Ops::Read(input, *this); }

private:
    using Ops = Protobuf::MessageOps<AssetWithNameAndSize>;
};

// One file together with the package that lists it.
struct AssetFullInfo {
    static constexpr int PkgFieldNumber = 1;
    static constexpr int NameFieldNumber = 2;
    static constexpr int AssetFieldNumber = 3;
    static const Protobuf::MessageParser<AssetFullInfo> Parser;
    static const Protobuf::MessageDescriptor& Descriptor;

    // The package name is repeated here because an Asset knows neither its own name nor its
    // package.
    std::string pkg{};
    std::string name{};
    // Test before use: an absent entry differs from a present one whose fields are all default.
    std::optional<Asset> asset{};

    AssetFullInfo Clone() const { return *this; }
    friend bool operator==(const AssetFullInfo&, const AssetFullInfo&) = default;
    std::size_t Hash() const { return Ops::Hash(*this); }
    std::string ToString() const { return Ops::ToString(*this); }

    std::size_t CalculateSize() const { return Ops::Size(*this); }
    void WriteTo(Protobuf::CodedOutputStream& output) const { Ops::Write(output, *this); }
    void WriteTo(std::ostream& output) const { Protobuf::WriteTo(*this, output); }
    std::vector<std::uint8_t> ToByteArray() const { return Protobuf::ToByteArray(*this); }
    void MergeFrom(const AssetFullInfo& other) { Ops::Merge(*this, other); }
    void MergeFrom(Protobuf::CodedInputStream& input) { Ops::Read(input, *this); }

private:
    using Ops = Protobuf::MessageOps<AssetFullInfo>;
};

// A list wrapper, as a Protobuf message needs a field to hold repeated values.
struct AssetFullInfoList {
    static constexpr int AssetsFieldNumber = 1;
    static const Protobuf::MessageParser<AssetFullInfoList> Parser;
    static const Protobuf::MessageDescriptor& Descriptor;

    // Order counts for equality, and duplicates are not rejected by this type.
    std::vector<AssetFullInfo> assets{};

    AssetFullInfoList Clone() const { return *this; }
    friend bool operator==(const AssetFullInfoList&, const AssetFullInfoList&) = default;
    std::size_t Hash() const { return Ops::Hash(*this); }
    std::string ToString() const { return Ops::ToString(*this); }

    std::size_t CalculateSize() const { return Ops::Size(*this); }
    void WriteTo(Protobuf::CodedOutputStream& output) const { Ops::Write(output, *this); }
    void WriteTo(std::ostream& output) const { Protobuf::WriteTo(*this, output); }
    std::vector<std::uint8_t> ToByteArray() const { return Protobuf::ToByteArray(*this); }
    // Appends the other's entries, so merging a list of 2 into one of 3 gives 5.
    void MergeFrom(const AssetFullInfoList& other) { Ops::Merge(*this, other); }
    void MergeFrom(Protobuf::CodedInputStream& input) { Ops::Read(input, *this); }

private:
    using Ops = Protobuf::MessageOps<AssetFullInfoList>;
};

// One package: file name to file entry, in insertion order.
struct Package {
    static constexpr int VersionCodeFieldNumber = 1;
    static constexpr int AssetsFieldNumber = 2;
    static const Protobuf::MessageParser<Package> Parser;
    static const Protobuf::MessageDescriptor& Descriptor;

    std::uint32_t versionCode = 0;
    // One entry per file name; when decoded input repeats a key, the last entry stands.
    Protobuf::MapField<std::string, Asset> assets{};

    Package Clone() const { return *this; }
    friend bool operator==(const Package&, const Package&) = default;
    std::size_t Hash() const { return Ops::Hash(*this); }
    std::string ToString() const { return Ops::ToString(*this); }

    std::size_t CalculateSize() const { return Ops::Size(*this); }
    void WriteTo(Protobuf::CodedOutputStream& output) const { Ops::Write(output, *this); }
    void WriteTo(std::ostream& output) const { Protobuf::WriteTo(*this, output); }
    std::vector<std::uint8_t> ToByteArray() const { return Protobuf::ToByteArray(*this); }
    // Entries with the same file name are replaced by the other's, not merged field by field.
    void MergeFrom(const Package& other) { Ops::Merge(*this, other); }
    void MergeFrom(Protobuf::CodedInputStream& input) { Ops::Read(input, *this); }

private:
    using Ops = Protobuf::MessageOps<Package>;
};

// A whole manifest: package name to package, in insertion order.
struct Packages {
    static constexpr int PkgsFieldNumber = 1;
    static const Protobuf::MessageParser<Packages> Parser;
    static const Protobuf::MessageDescriptor& Descriptor;

    // Packages are held by value, so copying a manifest copies every package and file entry.
    Protobuf::MapField<std::string, Package> pkgs{};

    Packages Clone() const { return *this; }
    friend bool operator==(const Packages&, const Packages&) = default;
    std::size_t Hash() const { return Ops::Hash(*this); }
    std::string ToString() const { return Ops::ToString(*this); }

    std::size_t CalculateSize() const { return Ops::Size(*this); }
    void WriteTo(Protobuf::CodedOutputStream& output) const { Ops::Write(output, *this); }
    void WriteTo(std::ostream& output) const { Protobuf::WriteTo(*this, output); }
    std::vector<std::uint8_t> ToByteArray() const { return Protobuf::ToByteArray(*this); }
    void MergeFrom(const Packages& other) { Ops::Merge(*this, other); }
    void MergeFrom(Protobuf::CodedInputStream& input) { Ops::Read(input, *this); }

private:
    using Ops = Protobuf::MessageOps<Packages>;
};

// The schema file "AssetPackage.proto".
struct AssetPackageReflection {
    // The same object every message descriptor of this schema points to as its file.
    static const Protobuf::FileDescriptor& Descriptor;
};

}  // namespace Framework::Vcs

// Specialised in std so that unordered containers find it by default; it must be visible before
// the first such use of the type.
template <>
struct std::hash<Framework::Vcs::Asset> {
    std::size_t operator()(const Framework::Vcs::Asset& m) const { return m.Hash(); }
};
// Keys whose sizes are +0 and -0 stay distinct here, since == tells them apart.
template <>
struct std::hash<Framework::Vcs::AssetWithNameAndSize> {
    std::size_t operator()(const Framework::Vcs::AssetWithNameAndSize& m) const { return m.Hash(); }
};
template <>
struct std::hash<Framework::Vcs::AssetFullInfo> {
    std::size_t operator()(const Framework::Vcs::AssetFullInfo& m) const { return m.Hash(); }
};
template <>
struct std::hash<Framework::Vcs::AssetFullInfoList> {
    std::size_t operator()(const Framework::Vcs::AssetFullInfoList& m) const { return m.Hash(); }
};
template <>
struct std::hash<Framework::Vcs::Package> {
    std::size_t operator()(const Framework::Vcs::Package& m) const { return m.Hash(); }
};
template <>
struct std::hash<Framework::Vcs::Packages> {
    std::size_t operator()(const Framework::Vcs::Packages& m) const { return m.Hash(); }
};
