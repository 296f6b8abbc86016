/*
 * Gives the generic Protobuf templates what they need to handle the manifest messages. Each
 * message has a compile-time field table pairing a number and name with a member; the descriptors
 * are built from the tables and point at one another and at the file descriptor. The static
 * members declared in the header are then bound to these descriptors, and the templates are
 * instantiated last, where the tables are visible. A new field needs its number in the header and
 * an entry in its table here.
 */
#include "launcher/update/asset_package.hpp"

#include "framework/proto/proto_message.hpp"

namespace Framework::Vcs {

using namespace Framework::Protobuf;

namespace {
// The tables and descriptors refer to each other in a circle, so these are declared first; taking
// an address needs no finished object. Without extern each line would be a definition, as const
// objects are.
extern const FileDescriptor kFile;
extern const MessageDescriptor kAsset, kAssetWithNameAndSize, kAssetFullInfo, kAssetFullInfoList, kPackage,
    kAssetsEntry, kPackages, kPkgsEntry;
}  // namespace

// --- Field tables ------------------------------------------------------------------------------

static constexpr auto MessageFields(std::type_identity<Asset>) {
    // The type_identity parameter carries no data; it only selects the overload for a message
    // type. Numbers and member types fix the encoding, while the names do not reach the binary
    // form.
    return std::tuple(Field(Asset::VersionCodeFieldNumber, "versionCode", &Asset::versionCode),
                      Field(Asset::Md5FieldNumber, "md5", &Asset::md5),
                      Field(Asset::SizeFieldNumber, "size", &Asset::size),
                      Field(Asset::OptionsFieldNumber, "options", &Asset::options));
}
static constexpr auto MessageFields(std::type_identity<AssetWithNameAndSize>) {
    using M = AssetWithNameAndSize;
    // A message-typed member also names its descriptor, which the scalar members do not need.
    return std::tuple(Field(M::NameFieldNumber, "name", &M::name),
                      Field(M::SizeFieldNumber, "size", &M::size),
                      Field(M::AssetFieldNumber, "asset", &M::asset, &kAsset));
}
static constexpr auto MessageFields(std::type_identity<AssetFullInfo>) {
    using M = AssetFullInfo;
    return std::tuple(Field(M::PkgFieldNumber, "pkg", &M::pkg), Field(M::NameFieldNumber, "name", &M::name),
                      Field(M::AssetFieldNumber, "asset", &M::asset, &kAsset));
}
static constexpr auto MessageFields(std::type_identity<AssetFullInfoList>) {
    return std::tuple(
        Field(AssetFullInfoList::AssetsFieldNumber, "assets", &AssetFullInfoList::assets, &kAssetFullInfo));
}
static constexpr auto MessageFields(std::type_identity<Package>) {
    // A map travels as repeated entry messages, key 1 and value 2, hence the entry descriptor
    // rather than Asset's own. Its tag byte is 2 << 3 | 2 = 18.
    return std::tuple(Field(Package::VersionCodeFieldNumber, "versionCode", &Package::versionCode),
                      Field(Package::AssetsFieldNumber, "assets", &Package::assets, &kAssetsEntry));
}
static constexpr auto MessageFields(std::type_identity<Packages>) {
    return std::tuple(Field(Packages::PkgsFieldNumber, "pkgs", &Packages::pkgs, &kPkgsEntry));
}

// --- Descriptors -------------------------------------------------------------------------------

namespace {

constexpr auto kAssetFields = DescribeFields<Asset>();
constexpr auto kAssetWithNameAndSizeFields = DescribeFields<AssetWithNameAndSize>();
constexpr auto kAssetFullInfoFields = DescribeFields<AssetFullInfo>();
constexpr auto kAssetFullInfoListFields = DescribeFields<AssetFullInfoList>();
constexpr auto kAssetsEntryFields = DescribeMapEntry<decltype(Package::assets)>(&kAsset);
constexpr auto kPackageFields = DescribeFields<Package>();
constexpr auto kPkgsEntryFields = DescribeMapEntry<decltype(Packages::pkgs)>(&kPackage);
constexpr auto kPackagesFields = DescribeFields<Packages>();
constexpr const MessageDescriptor* kPackageNested[] = {&kAssetsEntry};
constexpr const MessageDescriptor* kPackagesNested[] = {&kPkgsEntry};

const MessageDescriptor kAsset{"Asset", "Framework.Vcs.Asset", kAssetFields, {}, &kFile};
const MessageDescriptor kAssetWithNameAndSize{"AssetWithNameAndSize", "Framework.Vcs.AssetWithNameAndSize",
                                              kAssetWithNameAndSizeFields, {}, &kFile};
const MessageDescriptor kAssetFullInfo{"AssetFullInfo", "Framework.Vcs.AssetFullInfo", kAssetFullInfoFields, {},
                                       &kFile};
const MessageDescriptor kAssetFullInfoList{"AssetFullInfoList", "Framework.Vcs.AssetFullInfoList",
                                           kAssetFullInfoListFields, {}, &kFile};
// The closing true is passed for the two map-entry types alone, which the schema does not declare
// as messages.
const MessageDescriptor kAssetsEntry{"AssetsEntry", "Framework.Vcs.Package.AssetsEntry", kAssetsEntryFields, {},
                                     &kFile, true};
const MessageDescriptor kPackage{"Package", "Framework.Vcs.Package", kPackageFields, kPackageNested, &kFile};
const MessageDescriptor kPkgsEntry{"PkgsEntry", "Framework.Vcs.Packages.PkgsEntry", kPkgsEntryFields, {}, &kFile,
                                   true};
const MessageDescriptor kPackages{"Packages", "Framework.Vcs.Packages", kPackagesFields, kPackagesNested, &kFile};

// Names and numbers repeat the Option enum of the header, so a new value goes in both places.
constexpr EnumValueDescriptor kOptionValues[] = {{"Must", 0}, {"Opt", 1}};
extern const EnumDescriptor kOption;
const EnumDescriptor kOption{"Option", "Framework.Vcs.Option", kOptionValues, &kFile};

// Lists the top-level messages; the two entry types are reached through their owners' nested
// lists.
constexpr const MessageDescriptor* kMessages[] = {&kAsset,   &kAssetWithNameAndSize, &kAssetFullInfo,
                                                  &kAssetFullInfoList, &kPackage, &kPackages};
constexpr const EnumDescriptor* kEnums[] = {&kOption};
const FileDescriptor kFile{"AssetPackage.proto", "Framework.Vcs", "proto3", kMessages, kEnums};

}  // namespace

// --- Messages ----------------------------------------------------------------------------------

const MessageParser<Asset> Asset::Parser{};
const MessageDescriptor& Asset::Descriptor = kAsset;

const MessageParser<AssetWithNameAndSize> AssetWithNameAndSize::Parser{};
const MessageDescriptor& AssetWithNameAndSize::Descriptor = kAssetWithNameAndSize;
// Written out because a defaulted comparison would use float ==, under which a message holding NaN
// differs from its own copy. Absent and present-but-default assets are unequal.
bool operator==(const AssetWithNameAndSize& a, const AssetWithNameAndSize& b) {
    return a.name == b.name && FloatBitsEqual(a.size, b.size) && a.asset == b.asset;
}

const MessageParser<AssetFullInfo> AssetFullInfo::Parser{};
const MessageDescriptor& AssetFullInfo::Descriptor = kAssetFullInfo;

const MessageParser<AssetFullInfoList> AssetFullInfoList::Parser{};
const MessageDescriptor& AssetFullInfoList::Descriptor = kAssetFullInfoList;

const MessageParser<Package> Package::Parser{};
const MessageDescriptor& Package::Descriptor = kPackage;

const MessageParser<Packages> Packages::Parser{};
const MessageDescriptor& Packages::Descriptor = kPackages;

const FileDescriptor& AssetPackageReflection::Descriptor = kFile;

}  // namespace Framework::Vcs

// The header's inline methods call into MessageOps, but the field tables exist in this unit alone,
// so each message is instantiated here. A new message needs its own line.
template struct Framework::Protobuf::MessageOps<Framework::Vcs::Asset>;
template struct Framework::Protobuf::MessageOps<Framework::Vcs::AssetWithNameAndSize>;
template struct Framework::Protobuf::MessageOps<Framework::Vcs::AssetFullInfo>;
template struct Framework::Protobuf::MessageOps<Framework::Vcs::AssetFullInfoList>;
template struct Framework::Protobuf::MessageOps<Framework::Vcs::Package>;
template struct Framework::Protobuf::MessageOps<Framework::Vcs::Packages>;
