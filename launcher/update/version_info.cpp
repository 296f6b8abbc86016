#include "launcher/update/version_info.hpp"

#include "framework/proto/proto_codec.hpp"
#include "framework/proto/proto_json.hpp"

namespace Framework::Vcs {

using namespace Framework::Protobuf;

namespace {

using FileInfosCodec = MapCodec<StringCodec, MessageCodec<FileInfo>>;

extern const FileDescriptor kFile;
extern const MessageDescriptor kFileInfo, kVersion, kFileInfosEntry;

constexpr FieldDescriptor kFileInfoFields[] = {
    {"version", "version", 1, FieldType::UInt32},
    {"md5", "md5", 2, FieldType::String},
};
constexpr FieldDescriptor kFileInfosEntryFields[] = {
    {"key", "key", 1, FieldType::String},
    {"value", "value", 2, FieldType::Message, false, false, &kFileInfo},
};
constexpr FieldDescriptor kVersionFields[] = {
    {"version", "version", 1, FieldType::UInt32},
    {"fileInfos", "fileInfos", 2, FieldType::Message, true, true, &kFileInfosEntry},
};
constexpr const MessageDescriptor* kVersionNested[] = {&kFileInfosEntry};

const MessageDescriptor kFileInfo{"FileInfo", "Framework.Vcs.FileInfo", kFileInfoFields, {}, &kFile};
const MessageDescriptor kFileInfosEntry{"FileInfosEntry", "Framework.Vcs.Version.FileInfosEntry",
                                        kFileInfosEntryFields, {}, &kFile, true};
const MessageDescriptor kVersion{"Version", "Framework.Vcs.Version", kVersionFields, kVersionNested, &kFile};

constexpr const MessageDescriptor* kMessages[] = {&kFileInfo, &kVersion};
const FileDescriptor kFile{"Version.proto", "Framework.Vcs", "proto3", kMessages, {}};

Json ToJson(const FileInfo& m) {
    Json json = Json::object();
    if (m.version != 0) json["version"] = m.version;
    if (!m.md5.empty()) json["md5"] = m.md5;
    return json;
}

}  // namespace

// --- FileInfo ----------------------------------------------------------------------------------

const MessageParser<FileInfo> FileInfo::Parser{};
const MessageDescriptor& FileInfo::Descriptor = kFileInfo;

std::size_t FileInfo::Hash() const {
    std::size_t h = 1;
    HashCombine(h, version);
    HashCombine(h, std::hash<std::string>{}(md5));
    return h;
}

std::string FileInfo::ToString() const { return DumpJson(ToJson(*this)); }

std::size_t FileInfo::CalculateSize() const {
    std::size_t total = 0;
    if (version != 0) total += 1 + ComputeVarintSize(version);
    if (!md5.empty()) total += 1 + ComputeStringSize(md5);
    return total;
}

void FileInfo::WriteTo(CodedOutputStream& output) const {
    if (version != 0) {
        output.WriteTag(MakeTag(VersionFieldNumber, WireType::Varint));
        output.WriteUInt32(version);
    }
    if (!md5.empty()) {
        output.WriteTag(MakeTag(Md5FieldNumber, WireType::LengthDelimited));
        output.WriteString(md5);
    }
}

void FileInfo::MergeFrom(const FileInfo& other) {
    if (other.version != 0) version = other.version;
    if (!other.md5.empty()) md5 = other.md5;
}

void FileInfo::MergeFrom(CodedInputStream& input) {
    while (std::uint32_t tag = input.ReadTag()) {
        switch (tag) {
            case MakeTag(VersionFieldNumber, WireType::Varint):
                version = input.ReadUInt32();
                break;
            case MakeTag(Md5FieldNumber, WireType::LengthDelimited):
                input.ReadString(md5);
                break;
            default:
                input.SkipLastField();
        }
    }
}

// --- Version -----------------------------------------------------------------------------------

const MessageParser<Version> Version::Parser{};
const MessageDescriptor& Version::Descriptor = kVersion;

std::size_t Version::Hash() const {
    std::size_t h = 1;
    HashCombine(h, version);
    HashCombine(h, fileInfos.Hash([](const FileInfo& f) { return f.Hash(); }));
    return h;
}

std::string Version::ToString() const {
    Json json = Json::object();
    if (version != 0) json["version"] = version;
    if (!fileInfos.empty()) {
        Json map = Json::object();
        for (const auto& [name, info] : fileInfos) AppendMember(map, name, ToJson(info));
        json["fileInfos"] = std::move(map);
    }
    return DumpJson(json);
}

std::size_t Version::CalculateSize() const {
    std::size_t total = 0;
    if (version != 0) total += 1 + ComputeVarintSize(version);
    total += FileInfosCodec::Size(FileInfosFieldNumber, fileInfos);
    return total;
}

void Version::WriteTo(CodedOutputStream& output) const {
    if (version != 0) {
        output.WriteTag(MakeTag(VersionFieldNumber, WireType::Varint));
        output.WriteUInt32(version);
    }
    FileInfosCodec::Write(output, FileInfosFieldNumber, fileInfos);
}

void Version::MergeFrom(const Version& other) {
    if (other.version != 0) version = other.version;
    FileInfosCodec::Merge(fileInfos, other.fileInfos);
}

void Version::MergeFrom(CodedInputStream& input) {
    while (std::uint32_t tag = input.ReadTag()) {
        switch (tag) {
            case MakeTag(VersionFieldNumber, WireType::Varint):
                version = input.ReadUInt32();
                break;
            case MakeTag(FileInfosFieldNumber, WireType::LengthDelimited):
                FileInfosCodec::ReadEntry(input, fileInfos);
                break;
            default:
                input.SkipLastField();
        }
    }
}

const FileDescriptor& VersionReflection::Descriptor = kFile;

}  // namespace Framework::Vcs
