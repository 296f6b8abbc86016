// `hotboot publish`: writes a release of the game's resources into a CDN tree.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "apps/hotboot/command_error.hpp"
#include "apps/hotboot/commands.hpp"
#include "apps/hotboot/printable.hpp"
#include "apps/hotboot/publish_entry.hpp"
#include "apps/hotboot/usage_check.hpp"
#include "engine/code/code_runtime.hpp"
#include "engine/platform/files.hpp"
#include "engine/platform/md5_digest.hpp"
#include "framework/proto/proto_wire.hpp"
#include "framework/core/runtime_configuration.hpp"
#include "framework/core/util.hpp"
#include "launcher/build_file.hpp"
#include "launcher/game.hpp"
#include "launcher/update/asset_package.hpp"
#include "launcher/update/assets_controller.hpp"
#include "launcher/update/download_utility.hpp"
#include "launcher/update/manifest_check.hpp"
#include "launcher/update/plain_file_name.hpp"
#include "launcher/update/release_signature.hpp"
#include "launcher/update/zip_helper.hpp"

namespace Hotboot {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Framework::Vcs::Asset;
using Framework::Vcs::Package;
using Framework::Vcs::Packages;

// Holds the command line as given. CLI11 writes into these fields while parsing, after
// AddPublishCommand has returned, so the object lives in a shared_ptr that the callback also
// holds. An empty string means that the option was left out. `zip` is an optional instead, since 0
// is a valid archive version.
struct PublishOptions {
    std::string content;
    std::string out;
    std::string previous;
    std::string version;
    std::uint32_t resv = 0;
    std::optional<std::uint32_t> zip;
    std::string resvText, zipText;  // as given, read into resv and zip by ReadVersionNumbers
    std::string key;
    std::string releaseKey;
    std::vector<std::string> bases;
    std::string package;
    std::string build;
    bool dryRun = false;
};

// Names of the archive and of the remote configuration, as the client asks for them.
constexpr const char* kVersionsFile = "versions.json";
constexpr const char* kArchiveFolder = "zip";
constexpr const char* kArchiveFile = "zipFile.zip";
// Names the manifest's entry inside the archive, not a file of the CDN tree. Publish reads this
// entry back from an archive already in place to tell whether that archive belongs to the release.
constexpr const char* kArchiveManifest = "zipfile";
// What CONTENT may hold besides package folders.
constexpr const char* kEntryFile = "entry.json";
// Read only when --package is given; without that option the list has no effect on the release.
constexpr const char* kBuiltInList = "builtin.txt";

// The packages the first-package archive replaces in a client's local manifest.
const std::vector<std::string_view>& ArchivePackages() {
    // The views do not own their characters, so the DownloadUtility names must stay alive as long
    // as the program uses this list.
    static const std::vector<std::string_view> names = {
        DownloadUtility::BasePkgName, DownloadUtility::ZipPkgName, DownloadUtility::TyranoPkgName,
        DownloadUtility::GalleryPkgName, DownloadUtility::RawPkgName};
    return names;
}

// One file of the release.
struct ReleaseFile {
    // Names the package folder. A ReleaseFile whose `name` is empty stands for a package without
    // files and carries nothing but this field.
    std::string pkg;
    std::string name;
    fs::path source;
    std::optional<std::vector<std::uint8_t>> signedBytes;  // a signed code image; else the source's bytes
    // `md5` and `size` describe the bytes that get published, so for a signed image they are those
    // of the signed form. ScanContent fills them; `versionCode` stays unset until Publish has
    // compared the file with the previous release.
    Asset asset;
    fs::path published;  // where it lies in the CDN tree
};

// Turns a failed read into a CommandError, so callers can use the text without checking it.
std::string ReadText(const fs::path& file) {
    std::string error;
    auto text = Engine::Files::ReadAllText(file, &error);
    if (!text) throw CommandError(error);
    return *text;
}

// Json is the ordered variant, so a versions.json that is read here and written back keeps its
// members in their order. An empty file is not valid JSON and ends in the "not JSON" error.
Json ReadJsonObject(const fs::path& file) {
    Json json;
    try {
        json = Json::parse(ReadText(file));
    } catch (const Json::exception& e) {
        throw CommandError(file.string() + ": not JSON (" + e.what() + ")");
    }
    // Callers look members up by string key, and operator[] with such a key throws on an array or
    // a number. Refusing other kinds here gives an error that names the file.
    if (!json.is_object()) throw CommandError(file.string() + ": not a JSON object");
    return json;
}

// What publishing reads of the build: the manifest's file name (`dbFile`), and the whole build file
// when FILE is one (a runtime configuration alone names only the manifest).
struct PublishBuild {
    std::string dbFile;
    std::optional<BuildFile> build;
};

// Finds the manifest's file name, which every later path to a manifest is built from. The presence
// of a "runtimeConfiguration" member decides whether FILE is read as a whole build file or as a
// bare runtime configuration. Only the first kind sets `build`, and so only that kind leads to
// BuildWarnings.
PublishBuild ReadBuild(const PublishOptions& options) {
    fs::path file = options.build.empty() ? fs::path(options.content) / "runtime_configuration.json"
                                          : fs::path(options.build);
    if (!Engine::Files::Exists(file)) {
        throw CommandError("no build file " + file.string() +
                           ": give --build FILE, whose dbFile names the manifest");
    }
    PublishBuild read;
    std::optional<std::string> dbFile;
    try {
        const std::string text = ReadText(file);
        // With exceptions turned off, malformed text gives a discarded value for which is_object()
        // is false. It then goes to the RuntimeConfiguration branch, instead of raising a Json
        // exception that neither catch below handles.
        const Json json = Json::parse(text, nullptr, false);
        if (json.is_object() && json.contains("runtimeConfiguration")) {
            read.build = BuildFile::Parse(text, file.string());
            dbFile = read.build->runtimeConfiguration->dbFile;
        } else {
            dbFile = Framework::RuntimeConfiguration::Parse(text, file.string()).dbFile;
        }
    } catch (const Framework::RuntimeConfigurationError& e) {
        throw CommandError(e.what());
    } catch (const BuildFileError& e) {
        throw CommandError(e.what());
    }
    // The name is joined to folders of the CDN tree and of the application package, so a missing
    // or unsuitable one must stop the command before any path is made from it.
    if (!dbFile || !IsPlainFileName(*dbFile))
        throw CommandError(file.string() + ": dbFile is not a plain file name");
    read.dbFile = *dbFile;
    return read;
}

// Where the build's clients will not do what this release asks of them.
std::vector<std::string> BuildWarnings(const BuildFile& build, const std::string& version) {
    using Framework::RuntimeConfiguration;
    // None of these conditions stops the release. Each adds one line, and Publish prints the lines
    // ahead of the other warnings before it writes anything.
    std::vector<std::string> warnings;
    const RuntimeConfiguration& runtime = *build.runtimeConfiguration;
    if (build.applicationVersion != version) {
        warnings.push_back("build file " + build.source + ": its clients are version " +
                           build.applicationVersion + " and read the entry " + std::string(Game::Prefix) +
                           build.applicationVersion + ", not " + std::string(Game::Prefix) + version);
    }
    if (!build.codeSigningKey) {
        warnings.push_back("build file " + build.source +
                           ": no \"codeSigningKey\", so its clients load no game code");
    }
    if (runtime.assetEnv != RuntimeConfiguration::AssetEnv::Bundles) {
        warnings.push_back(
            "build file " + build.source +
            ": runtimeConfiguration.assetEnv is not \"Bundles\", so its clients run no resource update");
    }
    if (runtime.updateMethod != RuntimeConfiguration::UpdateMethod::Http) {
        warnings.push_back(
            "build file " + build.source +
            ": runtimeConfiguration.updateMethod is not \"Http\", so its clients run no resource update");
    }
    // Init runs on a copy, since the build file is const here and must stay as it was read. The
    // lookup falls back to the default prefix when the configuration yields no string.
    RuntimeConfiguration lookup = runtime;
    lookup.Init();
    const std::string fallback(AssetsController::DefaultZipAppVersionPrefix);
    const std::string prefix =
        lookup.GetString(AssetsController::ZipAppVersionPrefixKey, fallback).value_or(fallback);
    // This compares characters, not version parts: with the prefix "1.2", both "1.2.7" and
    // "1.20.0" pass, while "1.3.0" brings the warning.
    if (!version.starts_with(prefix)) {
        warnings.push_back("build file " + build.source + ": version " + version +
                           " does not begin with the string \"" +
                           std::string(AssetsController::ZipAppVersionPrefixKey) + "\" \"" + prefix +
                           "\", so an unpacked archive never counts as installed");
    }
    return warnings;
}

// Both an unreadable file and bytes that do not parse end in a CommandError, so a damaged previous
// manifest stops the release instead of making every file look new.
Packages ReadManifest(const fs::path& file) {
    std::string error;
    auto bytes = Engine::Files::ReadAllBytes(file, &error);
    if (!bytes) throw CommandError(error);
    try {
        return Packages::Parser.ParseFrom(std::span<const std::uint8_t>(*bytes));
    } catch (const Framework::Protobuf::InvalidProtocolBufferException& e) {
        throw CommandError(file.string() + ": not a valid manifest (" + e.what() + ")");
    }
}

// The release the previous CDN serves to this application version (or, when it has no entry for
// it, its newest release): its resource version and manifest.
std::pair<std::uint32_t, Packages> PreviousRelease(const fs::path& cdn, const std::string& entryKey,
                                                   const std::string& dbFile) {
    Json versions = ReadJsonObject(cdn / kVersionsFile);
    std::optional<std::int64_t> resv;
    // Answers nothing for an entry that is not an object or whose value is not an integer, so the
    // get below cannot meet a wrong type. A number written as 5.0 is a float to the JSON library
    // and does not count.
    auto resvOf = [](const Json& entry) -> std::optional<std::int64_t> {
        const std::string key(Game::AssetsKey);
        if (!entry.is_object() || !entry.contains(key) || !entry[key].is_number_integer())
            return std::nullopt;
        return entry[key].get<std::int64_t>();
    };
    if (versions.contains(entryKey)) {
        // An entry for this application version is decisive even when its number is unusable:
        // `resv` then stays empty and the check below throws, rather than falling back to another
        // version's release.
        resv = resvOf(versions[entryKey]);
    } else {
        // Takes the highest number among the keys that begin with the prefix. With entries at 7
        // and 12 the release starts from 12, wherever they stand in the file; entries without a
        // usable number are passed over.
        for (const auto& [key, entry] : versions.items()) {
            auto candidate = resvOf(entry);
            if (key.starts_with(Game::Prefix) && candidate && (!resv || *candidate > *resv)) resv = candidate;
        }
    }
    // This range check is what makes the cast below lossless. The number then names the folder the
    // manifest is read from, so a wrapped value would lead to the wrong release.
    if (!resv || *resv < 0 || *resv > std::numeric_limits<std::uint32_t>::max()) {
        throw CommandError((cdn / kVersionsFile).string() + ": no release with a \"resv\" to start from");
    }
    auto code = static_cast<std::uint32_t>(*resv);
    return {code, ReadManifest(cdn / std::to_string(code) / dbFile)};
}

// A client keeps every file in its resource directory beside its own manifests and the archive, so
// a file of one of these names would overwrite them.
bool IsReservedName(const std::string& name, const std::string& dbFile) {
    return name == dbFile || name == DownloadUtility::LocalDbName || name == kArchiveManifest ||
           name == kArchiveFile;
}

// Whether `path`, its links followed, lies in `root` (or is it).
bool IsInside(const fs::path& path, const fs::path& root) {
    std::error_code ec;
    // weakly_canonical resolves the part of the path that exists and normalises the rest, so a
    // folder that is yet to be created, such as a new --out, can be tested as well.
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path), ec);
    const fs::path top = fs::weakly_canonical(fs::absolute(root), ec);
    if (ec) return false;
    // Compares whole path components. /data/content2 is not inside /data/content, though its text
    // begins the same way; /data/content/a is, because the components of the root run out first.
    return std::mismatch(top.begin(), top.end(), resolved.begin(), resolved.end()).first == top.end();
}

// A symbolic link in CONTENT may point within it; one that leads out would publish what lies there.
void CheckStaysInside(const fs::directory_entry& entry, const fs::path& content) {
    std::error_code ec;
    if (entry.is_symlink(ec) && !IsInside(entry.path(), content)) {
        throw CommandError(entry.path().string() + ": a symbolic link out of " + content.string() +
                           ", whose target is not published");
    }
}

// Builds the list the rest of Publish works on: one item per file, in the order SortedEntries
// gives, with its digest and size. Signing is done in memory here, so a bad key or an unreadable
// file ends the command before anything is written. The first problem found throws.
std::vector<ReleaseFile> ScanContent(const fs::path& content, const std::string& privateKey,
                                     const std::string& dbFile) {
    if (!Engine::Files::IsDirectory(content)) throw CommandError(content.string() + ": not a directory");
    std::vector<ReleaseFile> files;
    // Maps each file name to the digest first seen for it. Two packages may both hold logo.png if
    // the bytes agree; if they differ, one would overwrite the other in the client's single
    // directory, and the release is refused.
    std::map<std::string, std::string> md5ByName;  // files of all packages lie in one directory
    for (const auto& pkgEntry : SortedEntries(content)) {
        std::error_code ec;
        const fs::path name = pkgEntry.path().filename();
        if (name == kEntryFile || name == kBuiltInList) CheckStaysInside(pkgEntry, content);  // published too
        // Plain files directly in CONTENT, such as runtime_configuration.json, are skipped here
        // and do not become part of a package.
        if (!pkgEntry.is_directory(ec)) continue;
        CheckStaysInside(pkgEntry, content);
        std::string pkg = CheckedName(pkgEntry.path());
        bool any = false;
        for (const auto& fileEntry : SortedEntries(pkgEntry.path())) {
            // Subfolders of a package are skipped, not searched. For a symbolic link this test
            // looks at the target, so a linked file gets through and is then checked by the next
            // line.
            if (!fileEntry.is_regular_file(ec)) continue;
            CheckStaysInside(fileEntry, content);
            ReleaseFile file{pkg, CheckedName(fileEntry.path()), fileEntry.path(), std::nullopt, {}, {}};
            if (IsReservedName(file.name, dbFile)) {
                throw CommandError(file.source.string() + ": the client keeps its own file under that name");
            }
            if (!IsPlainFileName(file.name)) {
                throw CommandError(file.source.string() +
                                   ": the client refuses to store a file of that name");
            }
            std::uintmax_t size = 0;
            // The digest and size come from the signed image, because those are the bytes that
            // AlreadyPublished compares and that the manifest describes. The name test is
            // case-sensitive: "Game.DLL" would be published as it is.
            if (!privateKey.empty() && file.name.ends_with(".dll")) {
                std::string error;
                auto image = Engine::Files::ReadAllBytes(file.source, &error);
                if (!image) throw CommandError(error);
                file.signedBytes = Engine::CodeRuntime::Sign(*image, privateKey, &error);
                if (!file.signedBytes) throw CommandError(file.source.string() + ": not signed: " + error);
                size = file.signedBytes->size();
                file.asset.md5 = Engine::Md5Digest::Of(*file.signedBytes);
            } else {
                size = fileEntry.file_size(ec);
                if (ec) throw CommandError(file.source.string() + ": " + ec.message());
                try {
                    file.asset.md5 = Engine::Md5Digest::OfFile(file.source);
                } catch (const std::runtime_error& e) {
                    throw CommandError(e.what());
                }
            }
            // The manifest's size field has 32 bits. A file of 4294967296 bytes would be recorded
            // as 0 after the cast, so anything above 4294967295 is refused.
            if (size > std::numeric_limits<std::uint32_t>::max()) {
                throw CommandError(file.source.string() +
                                   ": larger than 4 GiB, which a manifest cannot describe");
            }
            file.asset.size = static_cast<std::uint32_t>(size);
            file.asset.options = static_cast<std::uint32_t>(DownloadUtility::AssetInformation::IsRequired);
            // emplace leaves an existing entry alone and returns it, so a repeated name is
            // compared with the digest of the first file that had it.
            auto [known, inserted] = md5ByName.emplace(file.name, file.asset.md5);
            if (!inserted && known->second != file.asset.md5) {
                throw CommandError(file.source.string() +
                                   ": another package holds a different file of that name");
            }
            files.push_back(std::move(file));
            any = true;
        }
        // The placeholder makes ManifestOf create the package although it has no assets. Without
        // it, an empty folder would be absent from the manifest.
        if (!any) files.push_back(ReleaseFile{pkg, {}, {}, std::nullopt, {}, {}});  // an empty package
    }
    return files;
}

// A placeholder has no source, digest or published path, so code that counts, copies or packs
// files must leave it out with this test first.
bool IsPackageOnly(const ReleaseFile& file) {
    return file.name.empty();
}

// The manifest of the files that `keep` selects, packages in release order.
template <class Keep>
Packages ManifestOf(const std::vector<ReleaseFile>& files, std::uint32_t resv, Keep keep) {
    // Copies each file's asset as it stands, so it must run after Publish has set the version
    // codes. The package itself gets the new `resv` even when all of its files keep older codes.
    Packages manifest;
    for (const auto& file : files) {
        if (!keep(file)) continue;
        // operator[] creates the package at its first selected file and finds it again for the
        // later ones; a placeholder creates it without adding an asset.
        Package& package = manifest.pkgs[file.pkg];
        package.versionCode = resv;
        if (!IsPackageOnly(file)) package.assets.Set(file.name, file.asset);
    }
    return manifest;
}

void WriteBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::string error;
    if (!Engine::Files::CreateDirectories(path.parent_path(), &error)) throw CommandError(error);
    if (!Engine::Files::WriteAllBytes(path, bytes, &error)) throw CommandError(error);
}

void CopyFile(const fs::path& source, const fs::path& target) {
    std::string error;
    if (!Engine::Files::CreateDirectories(target.parent_path(), &error)) throw CommandError(error);
    if (!Engine::Files::Copy(source, target, &error)) throw CommandError(error);
}

void PublishFile(const ReleaseFile& file, const fs::path& target) {
    if (file.signedBytes) {
        WriteBytes(target, *file.signedBytes);
    } else {
        CopyFile(file.source, target);
    }
}

// A file already at `target` with the same size and digest is left as it is.
bool AlreadyPublished(const ReleaseFile& file, const fs::path& target) {
    // The size is compared first, so the digest is worked out only for files that could match.
    // Failures answer false; Publish then sees that something exists at the path and refuses to
    // replace it, instead of overwriting a file it could not read.
    std::error_code ec;
    if (!fs::is_regular_file(target, ec) || fs::file_size(target, ec) != file.asset.size || ec) return false;
    try {
        return Engine::Md5Digest::OfFile(target) == file.asset.md5;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// The built-in files named in builtin.txt, one "PACKAGE/NAME" a line (blank lines and lines
// starting with "#" aside).
std::set<std::pair<std::string, std::string>> BuiltInFiles(const fs::path& content,
                                                           const std::vector<ReleaseFile>& files) {
    // Being a set, the result holds a file once even if the list names it twice. An absent list
    // gives an empty set, and --package then writes a manifest without files.
    std::set<std::pair<std::string, std::string>> selected;
    fs::path list = content / kBuiltInList;
    if (!Engine::Files::Exists(list)) return selected;
    std::string text = ReadText(list);
    std::size_t start = 0;
    for (int line = 1; start < text.size(); ++line) {
        std::size_t end = text.find('\n', start);
        // Lets the last line count without a line break: `end` becomes the text's size, and
        // `start` moves past it, which ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(start, end - start);
        start = end + 1;
        // Accepts lists with Windows line ends. Other white space is kept, so an entry with a
        // trailing space matches no file and is reported.
        if (!entry.empty() && entry.back() == '\r') entry.pop_back();
        if (entry.empty() || entry.front() == '#') continue;
        // Splits at the first slash. "ui/logo.png" looks for logo.png in package ui; an entry with
        // no slash counts as not found and gets the same error, with its line number.
        auto slash = entry.find('/');
        auto found = slash == std::string::npos
                         ? files.end()
                         : std::find_if(files.begin(), files.end(), [&](const ReleaseFile& f) {
                               return !IsPackageOnly(f) && f.pkg == entry.substr(0, slash) &&
                                      f.name == entry.substr(slash + 1);
                           });
        if (found == files.end()) {
            throw CommandError(list.string() + ":" + std::to_string(line) + ": \"" + entry +
                               "\" is not a PACKAGE/NAME of the release");
        }
        selected.emplace(found->pkg, found->name);
    }
    return selected;
}

// Size in gigabytes as the download question shows it; never "0.00" for an archive with content.
std::string GigabytesText(std::uintmax_t bytes) {
    double gigabytes = static_cast<double>(bytes) / DownloadUtility::Gb;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", std::max(gigabytes, 0.01));
    return text;
}

// The file in --out goes first, since it may already announce releases for other application
// versions. Otherwise the previous tree's file is the starting point, so its entries are carried
// into the new tree; with neither, the configuration starts empty.
Json ExistingVersions(const PublishOptions& options) {
    fs::path out = fs::path(options.out) / kVersionsFile;
    if (Engine::Files::Exists(out)) return ReadJsonObject(out);
    if (!options.previous.empty()) return ReadJsonObject(fs::path(options.previous) / kVersionsFile);
    return Json::object();
}

// A path that names a version (N/NAME, N/DBFILE, zip/V/zipFile.zip and their signatures) may be
// cached for good by a CDN: different bytes are never written under it.
void RefuseReplacing(const fs::path& path) {
    // Always throws, so code after a call to this can rely on the path being free or already
    // right.
    throw CommandError(path.string() +
                       ": already published with other bytes; a version-coded path is never replaced "
                       "(publish the change under a new --resv or --zip)");
}

// A file that cannot be read counts as different, which makes CheckVersionCoded refuse it rather
// than take it for already published.
bool SameBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::string error;
    const auto present = Engine::Files::ReadAllBytes(path, &error);
    return present && std::equal(present->begin(), present->end(), bytes.begin(), bytes.end());
}

// Refuses when `path` holds other bytes; answers whether it already holds these.
bool CheckVersionCoded(const fs::path& path, std::span<const std::uint8_t> bytes) {
    if (!Engine::Files::Exists(path)) return false;
    if (!SameBytes(path, bytes)) RefuseReplacing(path);
    return true;
}

// The span only points into the text. The string must outlive its use, which a temporary passed
// within the same full expression does.
std::span<const std::uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The release signature of `bytes`, or of the file at `path`; the key was checked before.
std::string SignatureOf(std::span<const std::uint8_t> bytes, const std::string& releaseKey) {
    std::string error;
    auto signature = ReleaseSignature::Sign(bytes, releaseKey, &error);
    if (!signature) throw CommandError("--release-key: " + error);
    return *signature;
}

std::string SignatureOfFile(const fs::path& path, const std::string& releaseKey) {
    std::string error;
    auto signature = ReleaseSignature::SignFile(path, releaseKey, &error);
    if (!signature) throw CommandError(path.string() + ": cannot be signed: " + error);
    return *signature;
}

// The suffix is appended to the complete name, extension included, so the signature lies beside
// the file it belongs to.
fs::path SignaturePath(const fs::path& path) {
    return path.string() + std::string(ReleaseSignature::Suffix);
}

// A place the release is written to must not lie in CONTENT, whose next publish would send it out.
void CheckOutsideContent(const std::string& option, const std::string& path, const fs::path& content) {
    if (!path.empty() && IsInside(path, content)) {
        throw CommandError(option + " " + path + ": inside CONTENT " + content.string() +
                           ", whose next release would publish it");
    }
}

// Runs in fixed stages: read the inputs, scan CONTENT, form the entry, print warnings, settle each
// file's path and check for conflicts, then write. Writing goes from files to manifest to archive
// to built-in folder, with versions.json last, because each stage relies on the ones before.
// Errors leave as CommandError for RunSubcommand's caller side to deal with, and a run that stops
// early has not yet announced the release.
void Publish(const PublishOptions& options) {
    // Everything is read and checked before the first write.
    const PublishBuild build = ReadBuild(options);
    const std::string& dbFile = build.dbFile;
    const std::string entryKey = std::string(Game::Prefix) + options.version;
    CheckOutsideContent("--out", options.out, options.content);
    CheckOutsideContent("--package", options.package, options.content);
    // The keys are only read, but they are held to the same rule: a private key lying in a package
    // folder would be sent out with the other files.
    CheckOutsideContent("--key", options.key, options.content);
    CheckOutsideContent("--release-key", options.releaseKey, options.content);
    std::string privateKey;
    if (!options.key.empty()) privateKey = ReadText(options.key);
    std::string releaseKey;
    if (!options.releaseKey.empty()) {
        releaseKey = ReadText(options.releaseKey);
        std::string error;
        // Signs an empty input only to test the key, so that an unusable one is reported here and
        // not after files have been written.
        if (!ReleaseSignature::Sign({}, releaseKey, &error))
            throw CommandError("--release-key " + options.releaseKey + ": " + error);
    }
    std::vector<ReleaseFile> files = ScanContent(options.content, privateKey, dbFile);
    std::optional<std::pair<std::uint32_t, Packages>> previous;
    if (!options.previous.empty()) {
        previous = PreviousRelease(options.previous, entryKey, dbFile);
        // The new number must be strictly higher, because changed files go into the folder it
        // names. After release 12, a second 12 would mix new bytes into a published folder; 13
        // works, and so does 20.
        if (options.resv <= previous->first) {
            throw CommandError("--resv " + std::to_string(options.resv) +
                               " must be above the previous release's " + std::to_string(previous->first));
        }
    }
    Json entry = Engine::Files::Exists(fs::path(options.content) / kEntryFile)
                     ? ReadJsonObject(fs::path(options.content) / kEntryFile)
                     : Json::object();
    Json versions = ExistingVersions(options);
    // The list is read this early so that a wrong line in it stops the release before anything is
    // written.
    auto builtIn =
        options.package.empty() ? decltype(BuiltInFiles({}, {})){} : BuiltInFiles(options.content, files);

    // The entry as the client will read it; an archive's size is known once it is written.
    const bool hadEntry = versions.contains(entryKey) && versions[entryKey].is_object();
    // Overrides a value that entry.json may hold, so the announced number always agrees with the
    // folder the manifest is written to.
    entry[std::string(Game::AssetsKey)] = options.resv;
    if (options.zip) {
        entry[std::string(Game::ZipKey)] = *options.zip;
        // Gives CheckEntry a complete entry to look at. The real size replaces this value once the
        // archive has been handled.
        entry["zipSize"] = GigabytesText(0);
    } else if (hadEntry) {
        // The archive of an earlier release stays the one a fresh installation starts from.
        for (const std::string& key : {std::string(Game::ZipKey), std::string("zipSize")}) {
            // A value from entry.json wins over the one carried from the existing entry.
            if (!entry.contains(key) && versions[entryKey].contains(key))
                entry[key] = versions[entryKey][key];
        }
    }
    // The download addresses come from --base if given, else from entry.json, else from the
    // existing entry for this version.
    if (!options.bases.empty()) {
        entry["cdn"] = options.bases;
    } else if (!entry.contains("cdn") && hadEntry && versions[entryKey].contains("cdn")) {
        entry["cdn"] = versions[entryKey]["cdn"];
    }
    std::vector<std::string> warnings = CheckEntry(entry, options.version);
    const auto unsignedCode = std::count_if(files.begin(), files.end(), [&](const ReleaseFile& file) {
        return privateKey.empty() && file.name.ends_with(".dll");
    });
    if (unsignedCode > 0) {
        warnings.push_back(
            std::to_string(unsignedCode) +
            " game-code file(s) (.dll) published unsigned (no --key): clients load only game code "
            "that their build's \"codeSigningKey\" verifies");
    }
    if (build.build) {
        auto more = BuildWarnings(*build.build, options.version);
        warnings.insert(warnings.begin(), more.begin(), more.end());
    }
    for (const auto& warning : warnings)
        std::cerr << "hotboot publish: warning: " << Printable(warning) << "\n";

    const bool dry = options.dryRun;
    const char* wrote = dry ? "would write " : "wrote ";
    std::string error;
    if (!dry && !Engine::Files::CreateDirectories(options.out, &error)) throw CommandError(error);
    const fs::path out = options.out;

    // The files, each under its version code: kept while the previous release has the same bytes.
    // Every version-coded path is checked before the first write.
    std::size_t fresh = 0, fileCount = 0;
    std::vector<const ReleaseFile*> toWrite;
    for (auto& file : files) {
        if (IsPackageOnly(file)) continue;
        ++fileCount;
        // Every file starts with the new code and falls back to its old one only if the same
        // package held the same digest. Say the previous release is 12 and this one 13: an
        // unchanged file last changed in 9 stays at 9/NAME, and a changed one goes to 13/NAME. A
        // file moved to another package counts as changed.
        file.asset.versionCode = options.resv;
        if (previous) {
            const Package* old = previous->second.pkgs.Find(file.pkg);
            const Asset* was = old ? old->assets.Find(file.name) : nullptr;
            if (was && was->md5 == file.asset.md5) file.asset.versionCode = was->versionCode;
        }
        if (file.asset.versionCode == options.resv) ++fresh;
        // Set even when the file needs no writing, since the archive is packed from these paths.
        file.published = out / std::to_string(file.asset.versionCode) / file.name;
        // Matching files are skipped, so a run that was interrupted can be repeated with the same
        // number. A kept file missing from --out, for instance because --previous is a different
        // tree, is queued and written under its old code.
        if (AlreadyPublished(file, file.published)) continue;
        if (Engine::Files::Exists(file.published)) RefuseReplacing(file.published);
        // The pointers refer into `files`, which must not grow or be reordered from here on.
        toWrite.push_back(&file);
    }
    // Built only now because the loop above has just set the version codes that it records.
    const Packages manifest = ManifestOf(files, options.resv, [](const ReleaseFile&) { return true; });
    const std::vector<std::uint8_t> manifestBytes = manifest.ToByteArray();
    const fs::path manifestPath = out / std::to_string(options.resv) / dbFile;
    const bool manifestPresent = CheckVersionCoded(manifestPath, manifestBytes);
    std::optional<std::string> manifestSignature;
    if (!releaseKey.empty()) {
        // The answer of the check below is not needed, only its refusal: a signature already there
        // with the same bytes is simply written again later.
        manifestSignature = SignatureOf(manifestBytes, releaseKey);
        CheckVersionCoded(SignaturePath(manifestPath), BytesOf(*manifestSignature));
    }

    // The archive is not built twice alike (its entries carry times): one at its place is kept
    // when its manifest is this release's, and refused otherwise.
    auto inArchive = [](const ReleaseFile& file) {
        const auto& names = ArchivePackages();
        return std::find(names.begin(), names.end(), file.pkg) != names.end();
    };
    fs::path archive;
    std::vector<std::uint8_t> archiveManifestBytes;
    bool archivePresent = false;
    if (options.zip) {
        archive = out / kArchiveFolder / std::to_string(*options.zip) / kArchiveFile;
        archiveManifestBytes = ManifestOf(files, options.resv, inArchive).ToByteArray();
        if (Engine::Files::Exists(archive)) {
            const auto present = ZipHelper::ReadEntry(archive.string(), kArchiveManifest, ManifestCheck::MaxBytes, nullptr);
            if (!present || *present != archiveManifestBytes) RefuseReplacing(archive);
            archivePresent = true;
            if (!releaseKey.empty())
                CheckVersionCoded(SignaturePath(archive), BytesOf(SignatureOfFile(archive, releaseKey)));
        } else if (Engine::Files::Exists(SignaturePath(archive))) {
            // A signature without its archive cannot be kept, because a newly built archive would
            // have other bytes and need another signature at the same version-coded path.
            RefuseReplacing(SignaturePath(archive));
        }
    }

    for (const ReleaseFile* file : toWrite) {
        if (dry) {
            std::cout << wrote << Printable(file->published.string()) << ": " << file->asset.size << " bytes\n";
        } else {
            PublishFile(*file, file->published);
        }
    }
    if (!dry && !manifestPresent) WriteBytes(manifestPath, manifestBytes);
    if (!dry && manifestSignature) WriteBytes(SignaturePath(manifestPath), BytesOf(*manifestSignature));
    std::cout << wrote << Printable(manifestPath.string()) << ": " << manifest.pkgs.size() << " packages, "
              << fileCount << " files, " << fresh << " under " << options.resv << "\n";

    if (options.zip) {
        std::vector<ZipHelper::Entry> entries;
        std::set<std::string> names;
        std::uintmax_t contentBytes = 0;
        for (const auto& file : files) {
            // Archive entries are flat names, so a name shared by several packages is packed once.
            // That loses nothing, since ScanContent has made sure that files of one name have
            // equal bytes.
            if (!IsPackageOnly(file) && inArchive(file) && names.insert(file.name).second) {
                // Packs the published copy and not the source, so signed images go in signed. This
                // is why the files have to be written before the archive is built.
                entries.push_back({file.name, file.published, {}});
                contentBytes += file.asset.size;
            }
        }
        // The manifest comes from memory, in the very bytes an existing archive is compared with.
        // It is the one entry that the count printed below leaves out.
        entries.push_back({kArchiveManifest, {}, archiveManifestBytes});
        std::uintmax_t size = contentBytes;  // what a dry run shows: the files before compression
        if (!dry) {
            if (!archivePresent) {
                if (!Engine::Files::CreateDirectories(archive.parent_path(), &error)) throw CommandError(error);
                ZipHelper zipper;
                if (!zipper.CompressFiles(entries, archive)) throw CommandError(zipper.error());
                if (!releaseKey.empty())
                    WriteBytes(SignaturePath(archive), BytesOf(SignatureOfFile(archive, releaseKey)));
            } else if (!releaseKey.empty() && !Engine::Files::Exists(SignaturePath(archive))) {
                // Reached when the archive was kept but has no signature yet, as after an earlier
                // run without --release-key. The archive stays as it is and only gains the
                // signature.
                WriteBytes(SignaturePath(archive), BytesOf(SignatureOfFile(archive, releaseKey)));
            }
            size = fs::file_size(archive);
        }
        entry["zipSize"] = GigabytesText(size);
        std::cout << wrote << Printable(archive.string()) << ": " << entries.size() - 1 << " files, "
                  << (dry ? "about " : "") << size << " bytes\n";
    }

    if (!options.package.empty()) {
        // This folder is not version-coded, so files here may be replaced by a later release. The
        // files of all listed packages lie side by side in it, and the manifest, written after
        // them, names only those files.
        fs::path folder = fs::path(options.package) / Framework::Util::GetPlatformName();
        Packages builtInManifest = ManifestOf(files, options.resv, [&](const ReleaseFile& file) {
            return !IsPackageOnly(file) && builtIn.count({file.pkg, file.name});
        });
        if (!dry) {
            for (const auto& file : files) {
                if (!IsPackageOnly(file) && builtIn.count({file.pkg, file.name}))
                    PublishFile(file, folder / file.name);
            }
            WriteBytes(folder / dbFile, builtInManifest.ToByteArray());
        }
        std::cout << wrote << Printable((folder / dbFile).string()) << ": " << builtIn.size()
                  << " built-in files\n";
    }

    // Replaces this application version's entry alone; the entries of other versions stay as
    // ExistingVersions read them.
    versions[entryKey] = entry;
    fs::path versionsPath = out / kVersionsFile;
    if (dry) {
        std::cout << wrote << Printable(versionsPath.string()) << ": " << Printable(entryKey) << " resv "
                  << options.resv << " " << Printable(entry.dump()) << "\n";
        // A dry run ends here, after showing the entry with its estimated archive size.
        return;
    }
    // The release is on the disk before the configuration that announces it, which replaces the
    // one before in one rename; its signature goes just before it.
    if (!Engine::Files::SyncFileSystem(out, &error)) throw CommandError(error);
    // The text is formed once, so that the signature covers exactly the bytes written, the final
    // line break included.
    const std::string versionsText = versions.dump(2) + "\n";
    if (!releaseKey.empty())
        WriteBytes(SignaturePath(versionsPath), BytesOf(SignatureOf(BytesOf(versionsText), releaseKey)));
    if (!Engine::Files::WriteAllText(versionsPath, versionsText, &error)) throw CommandError(error);
    std::cout << wrote << Printable(versionsPath.string()) << ": " << Printable(entryKey) << " resv "
              << options.resv << "\n";
}

// A version number names a folder of the CDN and is read by the client as a 32-bit signed integer.
std::optional<std::uint32_t> VersionNumber(const std::string& text) {
    // The digit test refuses signs and spaces, which stoull would accept, and ten digits at most
    // cannot overflow it. "2147483647" passes, "2147483648" fails the range check below, and "007"
    // gives 7.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const auto number = std::stoull(text);
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

bool ReadVersionNumbers(const CLI::App& command, PublishOptions& options) {
    // A null target marks the option that may be left out. An empty --zip is skipped and leaves
    // `options.zip` unset, while an empty --resv goes on to VersionNumber and fails.
    for (auto [name, text, out] :
         {std::tuple{"--resv", &options.resvText, &options.resv},
          std::tuple{"--zip", &options.zipText, static_cast<std::uint32_t*>(nullptr)}}) {
        if (!out && text->empty()) continue;
        const auto number = VersionNumber(*text);
        if (!number)
            return FailUsage(
                command, std::string(name) + " " + *text + ": expected a whole number from 0 to 2147483647");
        if (out)
            *out = *number;
        else
            options.zip = number;
    }
    return true;
}

}  // namespace

void AddPublishCommand(CLI::App& app) {
    auto options = std::make_shared<PublishOptions>();
    auto* publish =
        app.add_subcommand("publish", "write a release of CONTENT (one folder per package) into a CDN tree");
    publish->allow_extras();  // a mistyped option is named by CheckUsage
    auto* content = publish->add_option("CONTENT", options->content, "folder of package folders (required)")
                        ->type_name("CONTENT");
    auto* out =
        publish->add_option("--out", options->out, "the CDN tree to write (required)")->type_name("CDN");
    publish
        ->add_option("--previous", options->previous,
                     "the CDN tree of the release before: unchanged files keep their version code")
        ->type_name("CDN");
    auto* version = publish
                        ->add_option("--version", options->version,
                                     "the application version the release is for (required)")
                        ->type_name("APPVER");
    auto* resv = publish
                     ->add_option("--resv", options->resvText,
                                  "the resource version, the version code of changed files (required)")
                     ->type_name("N");
    publish
        ->add_option("--zip", options->zipText,
                     "also write the first-package archive of this archive version")
        ->type_name("ZIPVERSION");
    publish->add_option("--key", options->key, "Ed25519 private key (PEM): every .dll is written signed")
        ->type_name("KEYFILE");
    publish
        ->add_option("--release-key", options->releaseKey,
                     "Ed25519 private key (PEM): versions.json, the manifest and the archive get NAME.sig")
        ->type_name("KEYFILE");
    // A vector option in CLI11 takes several values by default. Limiting each --base to one keeps
    // it from swallowing a CONTENT that follows it.
    publish
        ->add_option("--base", options->bases, "a download base address of the entry's \"cdn\"; repeatable")
        ->allow_extra_args(false)
        ->type_name("URL");
    publish
        ->add_option("--package", options->package,
                     "also write the built-in folder of an application package into this directory")
        ->type_name("DIR");
    publish
        ->add_option("--build", options->build,
                     "the build file, or a runtime configuration, whose dbFile names the manifest "
                     "(default: CONTENT/runtime_configuration.json)")
        ->type_name("FILE");
    publish->add_flag("--dry-run", options->dryRun, "print what would be written and write nothing");
    // The shared_ptr is captured by value, which keeps the options alive until the callback runs.
    // The usage check comes first, so a missing required option is reported as such before its
    // empty text could be refused as a number, and Publish runs only when both checks pass.
    publish->callback([publish, content, out, version, resv, options] {
        if (CheckUsage(*publish, {content, out, version, resv}) && ReadVersionNumbers(*publish, *options))
            RunSubcommand("publish", "", [&] { Publish(*options); });
    });
}

}  // namespace Hotboot
