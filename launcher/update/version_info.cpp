/*
 * Ties two plain structs to the Protobuf layer. The MessageFields tables pair field numbers and
 * names with struct members, DescribeFields and DescribeMapEntry turn them into field descriptors,
 * and the message and file descriptors built on these are what the public Descriptor references
 * name.
 */
#include "launcher/update/version_info.hpp"

#include "framework/proto/proto_message.hpp"

namespace Framework::Vcs {

using namespace Framework::Protobuf;

namespace {
// Declared ahead because the descriptors point at each other: kFileInfo holds the address of
// kFile, and kFile reaches kFileInfo through kMessages.
extern const FileDescriptor kFile;
extern const MessageDescriptor kFileInfo, kVersion, kFileInfosEntry;
}  // namespace

static constexpr auto MessageFields(std::type_identity<FileInfo>) {
    return std::tuple(Field(FileInfo::VersionFieldNumber, "version", &FileInfo::version),
                      Field(FileInfo::Md5FieldNumber, "md5", &FileInfo::md5));
}
static constexpr auto MessageFields(std::type_identity<Version>) {
    return std::tuple(Field(Version::VersionFieldNumber, "version", &Version::version),
                      Field(Version::FileInfosFieldNumber, "fileInfos", &Version::fileInfos,
                            &kFileInfosEntry));
}

namespace {

constexpr auto kFileInfoFields = DescribeFields<FileInfo>();
constexpr auto kFileInfosEntryFields = DescribeMapEntry<decltype(Version::fileInfos)>(&kFileInfo);
constexpr auto kVersionFields = DescribeFields<Version>();
// The map's entry type is listed as nested in Version and so stays out of kMessages, which names
// the top-level messages.
constexpr const MessageDescriptor* kVersionNested[] = {&kFileInfosEntry};

const MessageDescriptor kFileInfo{"FileInfo", "Framework.Vcs.FileInfo", kFileInfoFields, {}, &kFile};
const MessageDescriptor kFileInfosEntry{"FileInfosEntry", "Framework.Vcs.Version.FileInfosEntry",
                                        kFileInfosEntryFields, {}, &kFile, true};
const MessageDescriptor kVersion{"Version", "Framework.Vcs.Version", kVersionFields, kVersionNested, &kFile};

constexpr const MessageDescriptor* kMessages[] = {&kFileInfo, &kVersion};
const FileDescriptor kFile{"Version.proto", "Framework.Vcs", "proto3", kMessages, {}};

}  // namespace

const MessageParser<FileInfo> FileInfo::Parser{};
const MessageDescriptor& FileInfo::Descriptor = kFileInfo;

const MessageParser<Version> Version::Parser{};
const MessageDescriptor& Version::Descriptor = kVersion;

const FileDescriptor& VersionReflection::Descriptor = kFile;

}  // namespace Framework::Vcs

// Stands outside Framework::Vcs because an explicit instantiation must be in a namespace enclosing
// its template.
template struct Framework::Protobuf::MessageOps<Framework::Vcs::FileInfo>;
template struct Framework::Protobuf::MessageOps<Framework::Vcs::Version>;
