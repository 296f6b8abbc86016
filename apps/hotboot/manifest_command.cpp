// `hotboot manifest`: the publishing side's package manifest tool (build, dump, diff).
#include <fnmatch.h>
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/hotboot/command_error.hpp"
#include "apps/hotboot/commands.hpp"
#include "apps/hotboot/printable.hpp"
#include "engine/platform/files.hpp"
#include "framework/proto/proto_wire.hpp"
#include "launcher/update/asset_package.hpp"
#include "launcher/update/download_utility.hpp"
#include "launcher/update/manifest_check.hpp"

namespace Hotboot {
namespace {

namespace fs = std::filesystem;
using Framework::Vcs::Asset;
using Framework::Vcs::Package;
using Framework::Vcs::Packages;

bool MatchesAny(const std::vector<std::string>& patterns, const std::string& pkg, const std::string& name) {
    std::string qualified = pkg + "/" + name;
    for (const auto& pattern : patterns) {
        if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0) return true;
        if (fnmatch(pattern.c_str(), qualified.c_str(), FNM_PATHNAME) == 0) return true;
    }
    return false;
}

// Walks exactly two levels: directories in `dir` become packages and regular files in them assets.
// Loose files at the top and folders inside a package are passed over without a message. One
// version code goes to every package and asset.
Packages BuildManifest(const fs::path& dir, std::uint32_t versionCode, const std::vector<std::string>& optional) {
    if (!Engine::Files::IsDirectory(dir)) throw CommandError(dir.string() + ": not a directory");
    Packages manifest;
    for (const auto& pkgEntry : SortedEntries(dir)) {
        std::error_code ec;
        if (!pkgEntry.is_directory(ec)) continue;
        std::string pkgName = CheckedName(pkgEntry.path());
        // The entry is created before any file is seen, so an empty subdirectory still appears in
        // the manifest as a package without assets.
        Package& package = manifest.pkgs[pkgName];
        package.versionCode = versionCode;
        for (const auto& fileEntry : SortedEntries(pkgEntry.path())) {
            if (!fileEntry.is_regular_file(ec)) continue;
            std::string name = CheckedName(fileEntry.path());
            std::uintmax_t size = fileEntry.file_size(ec);
            if (ec) throw CommandError(fileEntry.path().string() + ": " + ec.message());
            // The manifest holds sizes in 32 bits, so this check must come before the cast below:
            // 4294967295 bytes still fit, while 4294967296 would be stored as 0.
            if (size > std::numeric_limits<std::uint32_t>::max()) {
                throw CommandError(fileEntry.path().string() + ": larger than 4 GiB, which a manifest cannot describe");
            }
            Asset asset;
            asset.versionCode = versionCode;
            // A failed hash is turned into the same error type as the other failures here.
            try {
                asset.md5 = DownloadUtility::GetFileMd5Hash(fileEntry.path());
            } catch (const std::runtime_error& e) {
                throw CommandError(e.what());
            }
            asset.size = static_cast<std::uint32_t>(size);
            // An asset is required unless a pattern names it, so a mistyped pattern leaves its
            // files required.
            asset.options = static_cast<std::uint32_t>(MatchesAny(optional, pkgName, name)
                                                           ? DownloadUtility::AssetInformation::Optional
                                                           : DownloadUtility::AssetInformation::IsRequired);
            package.assets.Set(std::move(name), std::move(asset));
        }
    }
    return manifest;
}

// nullopt when the file does not exist and `mayBeMissing`; a file that exists but cannot be read
// is an error all the same.
std::optional<Packages> ReadManifest(const fs::path& file, bool mayBeMissing = false) {
    struct stat info {};
    // Only ENOENT counts as missing. Any other stat failure, such as a denied folder, falls
    // through to the read. stat follows links, so a link whose target is gone counts as missing
    // too.
    if (mayBeMissing && ::stat(file.c_str(), &info) != 0 && errno == ENOENT) return std::nullopt;
    std::string error;
    // The read is bounded by the limit ManifestCheck sets, so a wrong path to a huge file isn't
    // loaded whole.
    auto bytes = Engine::Files::ReadAtMost(file, ManifestCheck::MaxBytes, &error);
    if (!bytes) throw CommandError(error);
    try {
        return Packages::Parser.ParseFrom(std::span<const std::uint8_t>(*bytes));
    } catch (const Framework::Protobuf::InvalidProtocolBufferException& e) {
        throw CommandError(file.string() + ": not a valid manifest (" + e.what() + ")");
    }
}

std::string JsonString(const std::string& text) {
    // The replace handler puts U+FFFD in place of invalid UTF-8; the default handler would throw,
    // here in the middle of a line already partly written. The indent of -1 keeps everything on
    // one line, and other non-ASCII text is written as it is.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One line of JSON, written as it goes: the output never waits on a whole document in memory.
void DumpJson(const Packages& manifest, std::ostream& out) {
    out << R"({"pkgs":[)";
    // The separator is empty before the first element and a comma from then on, so an empty list
    // gives [] and no list ends in a comma.
    const char* pkgSeparator = "";
    for (const auto& [pkgName, package] : manifest.pkgs) {
        out << pkgSeparator << R"({"name":)" << JsonString(pkgName) << R"(,"versionCode":)"
            << package.versionCode << R"(,"assets":[)";
        // Starts empty again for each package, as each has its own asset array.
        const char* assetSeparator = "";
        for (const auto& [name, asset] : package.assets) {
            out << assetSeparator << R"({"name":)" << JsonString(name) << R"(,"versionCode":)"
                << asset.versionCode << R"(,"md5":)" << JsonString(asset.md5) << R"(,"size":)" << asset.size
                << R"(,"options":)" << asset.options << "}";
            assetSeparator = ",";
        }
        out << "]}";
        pkgSeparator = ",";
        // The stream is looked at once per package, so output to a closed pipe stops after the
        // current package instead of formatting the rest.
        if (!out) return;  // the caller reports the failed output
    }
    out << "]}\n";
}

// Gives the three subcommands below one way into RunSubcommand, with the part of the command's
// name that differs as `what`.
template <class Body>
void Run(const char* what, Body&& body) {
    RunSubcommand("manifest", what, body);
}

struct BuildOptions {
    std::string dir;
    std::string output;
    std::uint32_t versionCode = 1;
    std::vector<std::string> optional;
};

struct DiffOptions {
    std::string local;
    std::string remote;
};

}  // namespace

void AddManifestCommand(CLI::App& app) {
    auto* manifest = app.add_subcommand("manifest", "build, show and compare package manifests");
    manifest->require_subcommand(1);

    // The parser writes into these options after this function has returned, so each subcommand's
    // callback shares ownership of them.
    auto build = std::make_shared<BuildOptions>();
    auto* buildCmd = manifest->add_subcommand(
        "build", "write the manifest of DIR: each subdirectory a package, each file inside it an asset");
    buildCmd->add_option("DIR", build->dir, "folder of package folders")->required();
    buildCmd->add_option("-o,--output", build->output, "manifest file to write")->required();
    buildCmd->add_option("--version-code", build->versionCode, "version code of every package and file (default 1)");
    buildCmd->add_option("--optional", build->optional,
                         "files matching this pattern (by name, or as package/name) are optional; repeatable");
    buildCmd->callback([build] {
        Run("build", [&] {
            // The manifest is complete before the output is opened, so a bad input leaves an
            // existing output file untouched. An output placed directly in DIR doesn't become an
            // asset on the next build, because only files inside subdirectories are taken.
            Packages manifest = BuildManifest(build->dir, build->versionCode, build->optional);
            std::string error;
            if (!Engine::Files::WriteAllBytes(build->output, manifest.ToByteArray(), &error)) throw CommandError(error);
            std::size_t files = 0;
            // Package and file counts come from the finished manifest, so skipped entries aren't
            // counted.
            for (const auto& [name, package] : manifest.pkgs) files += package.assets.size();
            std::cout << "wrote " << Printable(build->output) << ": " << manifest.pkgs.size() << " packages, "
                      << files << " files\n";
        });
    });

    auto dumpFile = std::make_shared<std::string>();
    auto* dumpCmd = manifest->add_subcommand("dump", "print a manifest as JSON, in its own order");
    dumpCmd->add_option("FILE", *dumpFile, "manifest file")->required();
    // Without `mayBeMissing` ReadManifest either throws or returns a value, so the result can be
    // dereferenced directly.
    dumpCmd->callback([dumpFile] { Run("dump", [&] { DumpJson(*ReadManifest(*dumpFile), std::cout); }); });

    auto diff = std::make_shared<DiffOptions>();
    auto* diffCmd = manifest->add_subcommand(
        "diff", "list the files an update from LOCAL to REMOTE fetches, then the max and min download totals");
    diffCmd->add_option("LOCAL", diff->local, "the installation's manifest (may be missing)")->required();
    diffCmd->add_option("REMOTE", diff->remote, "the published manifest")->required();
    diffCmd->callback([diff] {
        Run("diff", [&] {
            // A missing LOCAL means nothing is installed yet; a missing REMOTE is an error, as
            // there would be nothing to compare with.
            std::optional<Packages> local = ReadManifest(diff->local, true);
            Packages remote = *ReadManifest(diff->remote);
            const Packages* localDB = local ? &*local : nullptr;
            // The list is gathered first and printed in one go, so an exception during the
            // selection leaves no partial list on the output. A line reads package, name, version
            // code, size: "ui icon.png 3 1024".
            std::string out;
            for (const auto& selected : DownloadUtility::SelectDownloadAssets(localDB, remote)) {
                out.append(Printable(selected.pkg)).append(" ").append(Printable(selected.name)).append(" ");
                out.append(std::to_string(selected.asset->versionCode)).append(" ");
                out.append(std::to_string(selected.asset->size)).append("\n");
            }
            std::cout << out;
            // The maximum takes the pointer, null without a local manifest, while the minimum
            // needs an object and gets an empty manifest instead.
            std::cout << "max " << DownloadUtility::GetNewestMaxSize(localDB, remote) << "\n";
            // Without a local manifest every required file is needed.
            std::cout << "min " << DownloadUtility::GetNewestMinSize(local ? *local : Packages{}, remote) << "\n";
        });
    });
}

}  // namespace Hotboot
