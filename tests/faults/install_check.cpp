/*
 * Compares an installed resource directory with a release manifest and collects the differences as
 * text. CheckInstall reads the local manifest once through ReadLocalManifest, then makes three
 * passes: the release against the files and the local manifest, the local manifest against the
 * files, and the directory against leftovers. Findings gather in one list, so a single call can
 * report several faults.
 */
#include "tests/faults/install_check.hpp"

#include <span>

#include "engine/platform/atomic_file.hpp"
#include "engine/platform/md5_digest.hpp"
#include "tests/faults/release_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace Faults {

namespace fs = std::filesystem;

std::optional<Framework::Vcs::Packages> ReadLocalManifest(const fs::path& res) {
    std::error_code ec;
    // The error_code overload returns false instead of throwing, so an absent or unreachable
    // manifest ends as nullopt.
    if (!fs::is_regular_file(res / "tmp", ec)) return std::nullopt;
    const std::string bytes = TestSupport::ReadFile(res / "tmp");
    try {
        // The span only borrows `bytes`, which must therefore stay alive until parsing ends.
        return Framework::Vcs::Packages::Parser.ParseFrom(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    } catch (const Framework::Protobuf::InvalidProtocolBufferException&) {
        return std::nullopt;
    }
}

std::vector<std::string> CheckInstall(const fs::path& res, const Framework::Vcs::Packages& target) {
    std::vector<std::string> problems;
    std::error_code missing;
    // Returns at once, because the directory_iterator at the end would throw on a missing
    // directory.
    if (!fs::is_directory(res, missing)) return {"the resource directory " + res.string() + " is missing"};
    const auto local = ReadLocalManifest(res);
    if (!local) problems.push_back("the local manifest is missing or does not parse");
    for (const auto& [pkg, package] : target.pkgs) {
        for (const auto& [name, asset] : package.assets) {
            std::error_code ec;
            if (!fs::is_regular_file(res / name, ec)) {
                problems.push_back(name + " is missing");
                // With no file there is no digest to take, and its manifest record is not looked
                // up either.
                continue;
            }
            const std::string md5 = Engine::Md5Digest::OfFile(res / name);
            if (md5 != asset.md5)
                problems.push_back(name + " has MD5 " + md5 + " where the release lists " + asset.md5);
            // The unusable manifest is already reported once above; the files are still digested
            // without it.
            if (!local) continue;
            // The lookup goes by package as well as name, so a record under another package counts
            // as not listed.
            const auto* localPackage = local->pkgs.Find(pkg);
            const auto* record = localPackage ? localPackage->assets.Find(name) : nullptr;
            if (!record) problems.push_back("the local manifest does not list " + pkg + "/" + name);
            // The digest decides: a release that brings a file back to bytes installed before lists
            // it under a new version code, and the installation keeps its record.
            else if (record->md5 != asset.md5)
                problems.push_back("the local manifest lists " + pkg + "/" + name + " with " + record->md5 +
                                   " where the release has " + asset.md5);
        }
    }
    // This pass also reaches entries that the release does not list, such as files kept from an
    // earlier release.
    if (local) {
        for (const auto& [name, asset] : EntriesOf(*local)) {
            std::error_code ec;
            if (asset.md5.empty() || !fs::is_regular_file(res / name, ec))
                continue;  // checked above when released
            if (Engine::Md5Digest::OfFile(res / name) != asset.md5)
                problems.push_back("the local manifest lists " + name +
                                   " with an MD5 its file does not have");
        }
    }
    // Looks at the direct children of `res` only, not into subdirectories.
    for (const auto& entry : fs::directory_iterator(res)) {
        const std::string name = entry.path().filename().string();
        if (Engine::AtomicFile::IsTemporaryName(name)) problems.push_back("temporary left: " + name);
        if (name == "zipFile.zip") problems.push_back(kArchiveLeft);
    }
    return problems;
}

}  // namespace Faults
