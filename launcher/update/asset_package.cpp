#include "launcher/update/asset_package.hpp"

#include <bit>

#include "framework/proto/proto_codec.hpp"
#include "framework/proto/proto_json.hpp"

namespace Framework::Vcs {

using namespace Framework::Protobuf;

namespace {

using AssetsCodec = MapCodec<StringCodec, MessageCodec<Asset>>;
using PkgsCodec = MapCodec<StringCodec, MessageCodec<Package>>;

// --- Descriptors -------------------------------------------------------------------------------

extern const FileDescriptor kFile;
extern const MessageDescriptor kAsset, kAssetWithNameAndSize, kAssetFullInfo, kAssetFullInfoList, kPackage,
    kAssetsEntry, kPackages, kPkgsEntry;

constexpr FieldDescriptor kAssetFields[] = {
    {"versionCode", "versionCode", 1, FieldType::UInt32},
    {"md5", "md5", 2, FieldType::String},
    {"size", "size", 3, FieldType::UInt32},
    {"options", "options", 4, FieldType::UInt32},
};
constexpr FieldDescriptor kAssetWithNameAndSizeFields[] = {
    {"name", "name", 1, FieldType::String},
    {"size", "size", 2, FieldType::Float},
    {"asset", "asset", 3, FieldType::Message, false, false, &kAsset},
};
constexpr FieldDescriptor kAssetFullInfoFields[] = {
    {"pkg", "pkg", 1, FieldType::String},
    {"name", "name", 2, FieldType::String},
    {"asset", "asset", 3, FieldType::Message, false, false, &kAsset},
};
constexpr FieldDescriptor kAssetFullInfoListFields[] = {
    {"assets", "assets", 1, FieldType::Message, true, false, &kAssetFullInfo},
};
constexpr FieldDescriptor kAssetsEntryFields[] = {
    {"key", "key", 1, FieldType::String},
    {"value", "value", 2, FieldType::Message, false, false, &kAsset},
};
constexpr FieldDescriptor kPackageFields[] = {
    {"versionCode", "versionCode", 1, FieldType::UInt32},
    {"assets", "assets", 2, FieldType::Message, true, true, &kAssetsEntry},
};
constexpr FieldDescriptor kPkgsEntryFields[] = {
    {"key", "key", 1, FieldType::String},
    {"value", "value", 2, FieldType::Message, false, false, &kPackage},
};
constexpr FieldDescriptor kPackagesFields[] = {
    {"pkgs", "pkgs", 1, FieldType::Message, true, true, &kPkgsEntry},
};
constexpr const MessageDescriptor* kPackageNested[] = {&kAssetsEntry};
constexpr const MessageDescriptor* kPackagesNested[] = {&kPkgsEntry};

const MessageDescriptor kAsset{"Asset", "Framework.Vcs.Asset", kAssetFields, {}, &kFile};
const MessageDescriptor kAssetWithNameAndSize{"AssetWithNameAndSize", "Framework.Vcs.AssetWithNameAndSize",
                                              kAssetWithNameAndSizeFields, {}, &kFile};
const MessageDescriptor kAssetFullInfo{"AssetFullInfo", "Framework.Vcs.AssetFullInfo", kAssetFullInfoFields, {},
                                       &kFile};
const MessageDescriptor kAssetFullInfoList{"AssetFullInfoList", "Framework.Vcs.AssetFullInfoList",
                                           kAssetFullInfoListFields, {}, &kFile};
const MessageDescriptor kAssetsEntry{"AssetsEntry", "Framework.Vcs.Package.AssetsEntry", kAssetsEntryFields, {},
                                     &kFile, true};
const MessageDescriptor kPackage{"Package", "Framework.Vcs.Package", kPackageFields, kPackageNested, &kFile};
const MessageDescriptor kPkgsEntry{"PkgsEntry", "Framework.Vcs.Packages.PkgsEntry", kPkgsEntryFields, {}, &kFile,
                                   true};
const MessageDescriptor kPackages{"Packages", "Framework.Vcs.Packages", kPackagesFields, kPackagesNested, &kFile};

constexpr EnumValueDescriptor kOptionValues[] = {{"Must", 0}, {"Opt", 1}};
extern const EnumDescriptor kOption;
const EnumDescriptor kOption{"Option", "Framework.Vcs.Option", kOptionValues, &kFile};

constexpr const MessageDescriptor* kMessages[] = {&kAsset,   &kAssetWithNameAndSize, &kAssetFullInfo,
                                                  &kAssetFullInfoList, &kPackage, &kPackages};
constexpr const EnumDescriptor* kEnums[] = {&kOption};
const FileDescriptor kFile{"AssetPackage.proto", "Framework.Vcs", "proto3", kMessages, kEnums};

// --- JSON --------------------------------------------------------------------------------------

Json ToJson(const Asset& m) {
    Json json = Json::object();
    if (m.versionCode != 0) json["versionCode"] = m.versionCode;
    if (!m.md5.empty()) json["md5"] = m.md5;
    if (m.size != 0) json["size"] = m.size;
    if (m.options != 0) json["options"] = m.options;
    return json;
}

Json ToJson(const Package& m) {
    Json json = Json::object();
    if (m.versionCode != 0) json["versionCode"] = m.versionCode;
    if (!m.assets.empty()) {
        Json assets = Json::object();
        for (const auto& [name, asset] : m.assets) AppendMember(assets, name, ToJson(asset));
        json["assets"] = std::move(assets);
    }
    return json;
}

Json ToJson(const AssetFullInfo& m) {
    Json json = Json::object();
    if (!m.pkg.empty()) json["pkg"] = m.pkg;
    if (!m.name.empty()) json["name"] = m.name;
    if (m.asset) json["asset"] = ToJson(*m.asset);
    return json;
}

std::size_t HashOf(const std::string& s) { return std::hash<std::string>{}(s); }

void MergeAsset(std::optional<Asset>& into, const std::optional<Asset>& from) {
    if (!from) return;
    if (!into) into.emplace();
    into->MergeFrom(*from);
}

}  // namespace

// --- Asset -------------------------------------------------------------------------------------

const MessageParser<Asset> Asset::Parser{};
const MessageDescriptor& Asset::Descriptor = kAsset;

std::size_t Asset::Hash() const {
    std::size_t h = 1;
    HashCombine(h, versionCode);
    HashCombine(h, HashOf(md5));
    HashCombine(h, size);
    HashCombine(h, options);
    return h;
}

std::string Asset::ToString() const { return DumpJson(ToJson(*this)); }

std::size_t Asset::CalculateSize() const {
    std::size_t total = 0;
    if (versionCode != 0) total += 1 + ComputeVarintSize(versionCode);
    if (!md5.empty()) total += 1 + ComputeStringSize(md5);
    if (size != 0) total += 1 + ComputeVarintSize(size);
    if (options != 0) total += 1 + ComputeVarintSize(options);
    return total;
}

void Asset::WriteTo(CodedOutputStream& output) const {
    if (versionCode != 0) {
        output.WriteTag(MakeTag(VersionCodeFieldNumber, WireType::Varint));
        output.WriteUInt32(versionCode);
    }
    if (!md5.empty()) {
        output.WriteTag(MakeTag(Md5FieldNumber, WireType::LengthDelimited));
        output.WriteString(md5);
    }
    if (size != 0) {
        output.WriteTag(MakeTag(SizeFieldNumber, WireType::Varint));
        output.WriteUInt32(size);
    }
    if (options != 0) {
        output.WriteTag(MakeTag(OptionsFieldNumber, WireType::Varint));
        output.WriteUInt32(options);
    }
}

void Asset::MergeFrom(const Asset& other) {
    if (other.versionCode != 0) versionCode = other.versionCode;
    if (!other.md5.empty()) md5 = other.md5;
    if (other.size != 0) size = other.size;
    if (other.options != 0) options = other.options;
}

void Asset::MergeFrom(CodedInputStream& input) {
    while (std::uint32_t tag = input.ReadTag()) {
        switch (tag) {
            case MakeTag(VersionCodeFieldNumber, WireType::Varint):
                versionCode = input.ReadUInt32();
                break;
            case MakeTag(Md5FieldNumber, WireType::LengthDelimited):
                input.ReadString(md5);
                break;
            case MakeTag(SizeFieldNumber, WireType::Varint):
                size = input.ReadUInt32();
                break;
            case MakeTag(OptionsFieldNumber, WireType::Varint):
                options = input.ReadUInt32();
                break;
            default:
                input.SkipLastField();
        }
    }
}

// --- AssetWithNameAndSize ----------------------------------------------------------------------

const MessageParser<AssetWithNameAndSize> AssetWithNameAndSize::Parser{};
const MessageDescriptor& AssetWithNameAndSize::Descriptor = kAssetWithNameAndSize;

bool operator==(const AssetWithNameAndSize& a, const AssetWithNameAndSize& b) {
    return a.name == b.name && FloatBitsEqual(a.size, b.size) && a.asset == b.asset;
}

std::size_t AssetWithNameAndSize::Hash() const {
    std::size_t h = 1;
    HashCombine(h, HashOf(name));
    HashCombine(h, std::bit_cast<std::uint32_t>(size));
    HashCombine(h, asset ? asset->Hash() : 0);
    return h;
}

std::string AssetWithNameAndSize::ToString() const {
    Json json = Json::object();
    if (!name.empty()) json["name"] = name;
    if (std::bit_cast<std::uint32_t>(size) != 0) json["size"] = FloatToJson(size);
    if (asset) json["asset"] = ToJson(*asset);
    return DumpJson(json);
}

std::size_t AssetWithNameAndSize::CalculateSize() const {
    std::size_t total = 0;
    if (!name.empty()) total += 1 + ComputeStringSize(name);
    if (std::bit_cast<std::uint32_t>(size) != 0) total += 1 + 4;
    if (asset) total += 1 + ComputeLengthDelimitedSize(asset->CalculateSize());
    return total;
}

void AssetWithNameAndSize::WriteTo(CodedOutputStream& output) const {
    if (!name.empty()) {
        output.WriteTag(MakeTag(NameFieldNumber, WireType::LengthDelimited));
        output.WriteString(name);
    }
    if (std::bit_cast<std::uint32_t>(size) != 0) {
        output.WriteTag(MakeTag(SizeFieldNumber, WireType::Fixed32));
        output.WriteFloat(size);
    }
    if (asset) {
        output.WriteTag(MakeTag(AssetFieldNumber, WireType::LengthDelimited));
        MessageCodec<Asset>::Write(output, *asset);
    }
}

void AssetWithNameAndSize::MergeFrom(const AssetWithNameAndSize& other) {
    if (!other.name.empty()) name = other.name;
    if (std::bit_cast<std::uint32_t>(other.size) != 0) size = other.size;
    MergeAsset(asset, other.asset);
}

void AssetWithNameAndSize::MergeFrom(CodedInputStream& input) {
    while (std::uint32_t tag = input.ReadTag()) {
        switch (tag) {
            case MakeTag(NameFieldNumber, WireType::LengthDelimited):
                input.ReadString(name);
                break;
            case MakeTag(SizeFieldNumber, WireType::Fixed32):
                size = input.ReadFloat();
                break;
            case MakeTag(AssetFieldNumber, WireType::LengthDelimited):
                if (!asset) asset.emplace();
                input.ReadMessage(*asset);
                break;
            default:
                input.SkipLastField();
        }
    }
}

// --- AssetFullInfo -----------------------------------------------------------------------------

const MessageParser<AssetFullInfo> AssetFullInfo::Parser{};
const MessageDescriptor& AssetFullInfo::Descriptor = kAssetFullInfo;

std::size_t AssetFullInfo::Hash() const {
    std::size_t h = 1;
    HashCombine(h, HashOf(pkg));
    HashCombine(h, HashOf(name));
    HashCombine(h, asset ? asset->Hash() : 0);
    return h;
}

std::string AssetFullInfo::ToString() const { return DumpJson(ToJson(*this)); }

std::size_t AssetFullInfo::CalculateSize() const {
    std::size_t total = 0;
    if (!pkg.empty()) total += 1 + ComputeStringSize(pkg);
    if (!name.empty()) total += 1 + ComputeStringSize(name);
    if (asset) total += 1 + ComputeLengthDelimitedSize(asset->CalculateSize());
    return total;
}

void AssetFullInfo::WriteTo(CodedOutputStream& output) const {
    if (!pkg.empty()) {
        output.WriteTag(MakeTag(PkgFieldNumber, WireType::LengthDelimited));
        output.WriteString(pkg);
    }
    if (!name.empty()) {
        output.WriteTag(MakeTag(NameFieldNumber, WireType::LengthDelimited));
        output.WriteString(name);
    }
    if (asset) {
        output.WriteTag(MakeTag(AssetFieldNumber, WireType::LengthDelimited));
        MessageCodec<Asset>::Write(output, *asset);
    }
}

void AssetFullInfo::MergeFrom(const AssetFullInfo& other) {
    if (!other.pkg.empty()) pkg = other.pkg;
    if (!other.name.empty()) name = other.name;
    MergeAsset(asset, other.asset);
}

void AssetFullInfo::MergeFrom(CodedInputStream& input) {
    while (std::uint32_t tag = input.ReadTag()) {
        switch (tag) {
            case MakeTag(PkgFieldNumber, WireType::LengthDelimited):
                input.ReadString(pkg);
                break;
            case MakeTag(NameFieldNumber, WireType::LengthDelimited):
                input.ReadString(name);
                break;
            case MakeTag(AssetFieldNumber, WireType::LengthDelimited):
                if (!asset) asset.emplace();
                input.ReadMessage(*asset);
                break;
            default:
                input.SkipLastField();
        }
    }
}

// --- AssetFullInfoList -------------------------------------------------------------------------

const MessageParser<AssetFullInfoList> AssetFullInfoList::Parser{};
const MessageDescriptor& AssetFullInfoList::Descriptor = kAssetFullInfoList;

std::size_t AssetFullInfoList::Hash() const {
    std::size_t h = assets.size();
    for (const auto& info : assets) HashCombine(h, info.Hash());
    return h;
}

std::string AssetFullInfoList::ToString() const {
    Json json = Json::object();
    if (!assets.empty()) {
        Json list = Json::array();
        for (const auto& info : assets) list.push_back(ToJson(info));
        json["assets"] = std::move(list);
    }
    return DumpJson(json);
}

std::size_t AssetFullInfoList::CalculateSize() const {
    std::size_t total = assets.size();
    for (const auto& info : assets) total += ComputeLengthDelimitedSize(info.CalculateSize());
    return total;
}

void AssetFullInfoList::WriteTo(CodedOutputStream& output) const {
    for (const auto& info : assets) {
        output.WriteTag(MakeTag(AssetsFieldNumber, WireType::LengthDelimited));
        MessageCodec<AssetFullInfo>::Write(output, info);
    }
}

void AssetFullInfoList::MergeFrom(const AssetFullInfoList& other) {
    assets.insert(assets.end(), other.assets.begin(), other.assets.end());
}

void AssetFullInfoList::MergeFrom(CodedInputStream& input) {
    while (std::uint32_t tag = input.ReadTag()) {
        if (tag == MakeTag(AssetsFieldNumber, WireType::LengthDelimited)) {
            input.ReadMessage(assets.emplace_back());
        } else {
            input.SkipLastField();
        }
    }
}

// --- Package -----------------------------------------------------------------------------------

const MessageParser<Package> Package::Parser{};
const MessageDescriptor& Package::Descriptor = kPackage;

std::size_t Package::Hash() const {
    std::size_t h = 1;
    HashCombine(h, versionCode);
    HashCombine(h, assets.Hash([](const Asset& a) { return a.Hash(); }));
    return h;
}

std::string Package::ToString() const { return DumpJson(ToJson(*this)); }

std::size_t Package::CalculateSize() const {
    std::size_t total = 0;
    if (versionCode != 0) total += 1 + ComputeVarintSize(versionCode);
    total += AssetsCodec::Size(AssetsFieldNumber, assets);
    return total;
}

void Package::WriteTo(CodedOutputStream& output) const {
    if (versionCode != 0) {
        output.WriteTag(MakeTag(VersionCodeFieldNumber, WireType::Varint));
        output.WriteUInt32(versionCode);
    }
    AssetsCodec::Write(output, AssetsFieldNumber, assets);
}

void Package::MergeFrom(const Package& other) {
    if (other.versionCode != 0) versionCode = other.versionCode;
    AssetsCodec::Merge(assets, other.assets);
}

void Package::MergeFrom(CodedInputStream& input) {
    while (std::uint32_t tag = input.ReadTag()) {
        switch (tag) {
            case MakeTag(VersionCodeFieldNumber, WireType::Varint):
                versionCode = input.ReadUInt32();
                break;
            case MakeTag(AssetsFieldNumber, WireType::LengthDelimited):
                AssetsCodec::ReadEntry(input, assets);
                break;
            default:
                input.SkipLastField();
        }
    }
}

// --- Packages ----------------------------------------------------------------------------------

const MessageParser<Packages> Packages::Parser{};
const MessageDescriptor& Packages::Descriptor = kPackages;

std::size_t Packages::Hash() const { return pkgs.Hash([](const Package& p) { return p.Hash(); }); }

std::string Packages::ToString() const {
    Json json = Json::object();
    if (!pkgs.empty()) {
        Json map = Json::object();
        for (const auto& [name, package] : pkgs) AppendMember(map, name, ToJson(package));
        json["pkgs"] = std::move(map);
    }
    return DumpJson(json);
}

std::size_t Packages::CalculateSize() const { return PkgsCodec::Size(PkgsFieldNumber, pkgs); }

void Packages::WriteTo(CodedOutputStream& output) const { PkgsCodec::Write(output, PkgsFieldNumber, pkgs); }

void Packages::MergeFrom(const Packages& other) { PkgsCodec::Merge(pkgs, other.pkgs); }

void Packages::MergeFrom(CodedInputStream& input) {
    while (std::uint32_t tag = input.ReadTag()) {
        if (tag == MakeTag(PkgsFieldNumber, WireType::LengthDelimited)) {
            PkgsCodec::ReadEntry(input, pkgs);
        } else {
            input.SkipLastField();
        }
    }
}

const FileDescriptor& AssetPackageReflection::Descriptor = kFile;

}  // namespace Framework::Vcs
