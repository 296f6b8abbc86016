/*
 * Bounds, parses and checks an update manifest before its entries are used. Load reads a file and
 * hands its bytes to Parse, which tests the length, counts the file entries on the wire, only then
 * builds the parsed object, and last runs Problem over names and digests. The order matters: the
 * cheap limits come before the step whose memory they bound. The functions share no state.
 */
#include "launcher/update/manifest_check.hpp"

#include <unordered_map>

#include "engine/platform/files.hpp"
#include "engine/platform/printable.hpp"
#include "launcher/update/plain_file_name.hpp"

using Framework::Protobuf::CodedInputStream;
using Framework::Protobuf::MakeTag;
using Framework::Protobuf::WireType;
using Framework::Vcs::Packages;

namespace {

constexpr std::uint32_t kEntryTag = MakeTag(2, WireType::LengthDelimited);  // Package.assets, PkgsEntry.value
// A protobuf tag is the field number shifted left by three bits, or'ed with the wire type (2
// here), so this is 1 << 3 | 2 = 10 and kEntryTag is 18.
constexpr std::uint32_t kPackagesEntryTag = MakeTag(1, WireType::LengthDelimited);

std::string Quoted(std::string_view name) { return "\"" + Engine::Printable(name) + "\""; }

}  // namespace

bool ManifestCheck::IsOwnFile(std::string_view name, std::string_view manifestName) {
    return name == "tmp" || name == "zipfile" || name == "zipFile.zip" || name == manifestName;
}

std::size_t ManifestCheck::CountFiles(std::span<const std::uint8_t> bytes) {
    CodedInputStream input(bytes);
    std::size_t count = 0;
    // Packages { pkgs = 1: PkgsEntry { value = 2: Package { assets = 2: AssetsEntry } } }
    while (const std::uint32_t tag = input.ReadTag()) {
        if (tag != kPackagesEntryTag) {
            input.SkipLastField();
            continue;
        }
        // The pushed limit makes ReadTag answer 0 at the end of this entry instead of running on
        // into the next one. PopLimit brings the enclosing limit back, so pushes and pops must
        // stay paired.
        const auto* packagesEntry = input.PushLimit(input.ReadLength());
        while (const std::uint32_t entryTag = input.ReadTag()) {
            if (entryTag != kEntryTag) {
                input.SkipLastField();
                continue;
            }
            const auto* package = input.PushLimit(input.ReadLength());
            while (const std::uint32_t fieldTag = input.ReadTag()) {
                // A counted entry is then skipped like any other field, so its contents are never
                // decoded. A key listed twice in one package counts 2 here, though a parsed map
                // keeps one.
                if (fieldTag == kEntryTag) ++count;
                input.SkipLastField();
            }
            input.PopLimit(package);
        }
        input.PopLimit(packagesEntry);
    }
    return count;
}

Packages ManifestCheck::Parse(std::span<const std::uint8_t> bytes, const std::string& source,
                              std::string_view manifestName) {
    if (bytes.size() > MaxBytes)
        throw Refused(source + ": " + std::to_string(bytes.size()) + " bytes, more than the " +
                      std::to_string(MaxBytes) + " a manifest may take");
    try {
        // Exactly MaxFiles entries still pass; 100001 are refused before ParseFrom allocates
        // anything for them.
        if (const std::size_t files = CountFiles(bytes); files > MaxFiles)
            throw Refused(source + ": " + std::to_string(files) + " file entries, more than the " +
                          std::to_string(MaxFiles) + " a manifest may list");
        Packages manifest = Packages::Parser.ParseFrom(bytes);
        if (auto problem = Problem(manifest, manifestName)) throw Refused(source + ": " + *problem);
        return manifest;
    } catch (const Framework::Protobuf::InvalidProtocolBufferException& e) {
        // Malformed bytes can surface in CountFiles or in ParseFrom, and both get the source
        // prefixed here. Refused already carries it and passes this handler by.
        throw Framework::Protobuf::InvalidProtocolBufferException(source + ": " + e.what());
    }
}

Packages ManifestCheck::Load(const std::filesystem::path& path) {
    std::string error;
    // A longer file is refused unread.
    auto bytes = Engine::Files::ReadAtMost(path, MaxBytes, &error);
    if (!bytes) throw std::runtime_error(Engine::Printable(error));
    return Parse(*bytes, Engine::Printable(path.string()), path.filename().string());
}

std::optional<std::string> ManifestCheck::Problem(const Packages& manifest, std::string_view manifestName) {
    // The views point into the keys and digests of `manifest`, so they hold only while it stays
    // unchanged.
    std::unordered_map<std::string_view, std::pair<std::string_view, std::string_view>> seen;  // name: package, md5
    for (const auto& [pkgName, package] : manifest.pkgs) {
        for (const auto& [name, asset] : package.assets) {
            if (!IsPlainFileName(name))
                return "package " + Quoted(pkgName) + " lists " + Quoted(name) + ", which is no plain file name";
            if (IsOwnFile(name, manifestName))
                return "package " + Quoted(pkgName) + " lists " + Quoted(name) + ", one of the client's own files";
            // try_emplace keeps the first listing of a name. "a.png" with digest X in two packages
            // passes; X in one and Y in the other is reported with both packages.
            const auto [first, inserted] = seen.try_emplace(name, pkgName, asset.md5);
            if (!inserted && first->second.second != asset.md5)
                return Quoted(name) + " is listed with two digests, " + Quoted(first->second.second) + " in package " +
                       Quoted(first->second.first) + " and " + Quoted(asset.md5) + " in package " + Quoted(pkgName);
        }
    }
    return std::nullopt;
}
