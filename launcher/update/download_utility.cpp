/*
 * Compares a local manifest with a remote one by package name, file name and md5, and turns the
 * differences into byte totals or lists of files to fetch. The size and selection functions share
 * one test, IsUpToDate, and walk the remote manifest, so files that only the local one lists never
 * appear in a result. Manifests are read by LoadPackages and written by WritePackagesFile. Their
 * default paths are rebuilt on each call from the asset loader's search path and the game's
 * configuration, so both must be set before those paths are used.
 */
#include "launcher/update/download_utility.hpp"

#include "engine/debug_log.hpp"
#include "engine/platform/files.hpp"
#include "engine/platform/md5_digest.hpp"
#include "engine/platform/player_prefs.hpp"
#include "framework/asset/asset_loader.hpp"
#include "framework/text/regex_unescape.hpp"
#include "launcher/game.hpp"

#include <algorithm>
#include <stdexcept>

using Framework::Vcs::Asset;
using Framework::Vcs::AssetFullInfo;
using Framework::Vcs::Package;
using Framework::Vcs::Packages;

namespace {

// The local entry matches when it exists with the same md5 (case-sensitive).
bool IsUpToDate(const Package* localPackage, const std::string& name, const Asset& remote) {
    // A missing package counts like a missing file, so callers can pass the result of a failed
    // lookup straight in.
    if (!localPackage) return false;
    const Asset* local = localPackage->assets.Find(name);
    // Only the digest decides; a differing size or option bits with an equal md5 do not cause a
    // download.
    return local && local->md5 == remote.md5;
}

}  // namespace

// The floor of 1 means 0 and 512 bytes both give 1, while 1536 gives 1.5. ToMb has no such floor.
float DownloadUtility::ToKb(std::uint64_t bytes) { return std::max(1.0f, static_cast<float>(bytes) / Kb); }

float DownloadUtility::ToMb(std::uint64_t bytes) { return static_cast<float>(bytes) / Mb; }

std::optional<std::string> DownloadUtility::Format(std::optional<std::string_view> formatStr,
                                                   std::span<const std::any> args) {
    if (!formatStr || formatStr->empty()) return std::nullopt;
    return Framework::Strings::Format(*formatStr, args);
}

std::optional<std::string> DownloadUtility::Unescape(std::optional<std::string_view> text) {
    if (!text || text->empty()) return std::nullopt;
    return Framework::RegexUnescape(*text);
}

std::optional<std::string> DownloadUtility::FormatUnescape(std::optional<std::string_view> text,
                                                           std::span<const std::any> args) {
    if (!text || text->empty()) return std::nullopt;
    // Placeholders are filled first, so escapes inside the arguments are resolved along with those
    // of the text.
    return Framework::RegexUnescape(Framework::Strings::Format(*text, args));
}

bool DownloadUtility::SetBoolPlayerSetting(std::string_view key, bool value) {
    Engine::PlayerPrefs::SetInt(key, value ? 1 : 0);
    return value;
}

bool DownloadUtility::GetBoolPlayerSetting(std::string_view key, [[maybe_unused]] bool defaultValue) {
    return Engine::PlayerPrefs::GetInt(key, 0) == 1;
}

std::uint64_t DownloadUtility::GetNewestMinSize(const Packages& localDB, const Packages& remoteDB) {
    std::uint64_t total = 0;
    for (const auto& [pkgName, remotePackage] : remoteDB.pkgs) {
        const Package* localPackage = localDB.pkgs.Find(pkgName);
        for (const auto& [name, asset] : remotePackage.assets) {
            // Tests the bit, not equality: options of 3 (both bits) count as required, options of
            // 2 do not.
            if (!IsSet(asset.options, AssetInformation::IsRequired)) continue;
            // A stale file adds its whole remote size, not the difference from the local one.
            if (!IsUpToDate(localPackage, name, asset)) total += asset.size;
        }
    }
    return total;
}

std::uint64_t DownloadUtility::GetNewestMaxSize(const Packages* localDB, const Packages& remoteDB) {
    std::uint64_t total = 0;
    for (const auto& [pkgName, remotePackage] : remoteDB.pkgs) {
        // Without a local manifest the package stays null, which IsUpToDate treats as outdated, so
        // the total covers every remote file.
        const Package* localPackage = localDB ? localDB->pkgs.Find(pkgName) : nullptr;
        for (const auto& [name, asset] : remotePackage.assets) {
            if (!IsUpToDate(localPackage, name, asset)) total += asset.size;
        }
    }
    return total;
}

std::optional<std::vector<AssetFullInfo>> DownloadUtility::GetNewestAssetFullInfo(const Packages* local,
                                                                                  const Packages* remote,
                                                                                  std::span<const std::string> bundles) {
    // The empty optional means there was nothing to compare. An empty vector means that the
    // comparison ran and found no file to fetch, which includes names no remote package lists.
    if (!remote || bundles.empty()) return std::nullopt;
    std::vector<AssetFullInfo> infos;
    infos.reserve(bundles.size());
    // The requested names drive the outer loop, so results follow their order, and a name given
    // twice is reported twice if it is outdated.
    for (const std::string& name : bundles) {
        for (const auto& [pkgName, remotePackage] : remote->pkgs) {
            const Asset* asset = remotePackage.assets.Find(name);
            if (!asset) continue;
            const Package* localPackage = local ? local->pkgs.Find(pkgName) : nullptr;
            if (IsUpToDate(localPackage, name, *asset)) continue;
            infos.push_back(AssetFullInfo{pkgName, name, *asset});
        }
    }
    return infos;
}

void DownloadUtility::GetObsoletePackageAssets(const Packages* local, const Packages* remote, std::string_view pkgName,
                                               std::vector<AssetFullInfo>& assetInfos) {
    if (!remote) return;
    const Package* remotePackage = remote->pkgs.Find(pkgName);
    if (!remotePackage) return;
    const Package* localPackage = local ? local->pkgs.Find(pkgName) : nullptr;
    // Entries are added behind what the vector already holds, so one vector can gather several
    // packages over successive calls.
    for (const auto& [name, asset] : remotePackage->assets) {
        if (!IsUpToDate(localPackage, name, asset)) assetInfos.push_back(AssetFullInfo{std::string(pkgName), name, asset});
    }
}

std::vector<DownloadUtility::SelectedAsset> DownloadUtility::SelectDownloadAssets(const Packages* localDB,
                                                                                  const Packages& remoteDB) {
    std::vector<SelectedAsset> selected;
    for (const auto& [pkgName, remotePackage] : remoteDB.pkgs) {
        // A package the local manifest lacks is fetched whole; so is everything without one.
        const Package* localPackage = localDB ? localDB->pkgs.Find(pkgName) : nullptr;
        for (const auto& [name, asset] : remotePackage.assets) {
            // The loop binds by reference so that the stored address is that of the manifest's own
            // entry; a copy per iteration would leave the pointer dangling.
            if (!IsUpToDate(localPackage, name, asset)) selected.push_back(SelectedAsset{pkgName, name, &asset});
        }
    }
    return selected;
}

Packages DownloadUtility::LoadPackages(const std::filesystem::path& path) {
    std::string error;
    // Creating the file first lets a first run take the same path as later ones: zero bytes are
    // read back and parsed as an empty manifest. Loading can therefore write to the disk.
    if (!Engine::Files::Exists(path) && !Engine::Files::WriteAllBytes(path, {}, &error)) {
        throw std::runtime_error(error);
    }
    auto bytes = Engine::Files::ReadAllBytes(path, &error);
    if (!bytes) throw std::runtime_error(error);
    try {
        return Packages::Parser.ParseFrom(std::span<const std::uint8_t>(*bytes));
    } catch (const Framework::Protobuf::InvalidProtocolBufferException& e) {
        // Rethrown as the same type, so handlers for a malformed manifest still match, now with
        // the path in front of the message.
        throw Framework::Protobuf::InvalidProtocolBufferException(path.string() + ": " + e.what());
    }
}

bool DownloadUtility::WritePackagesFile(const std::filesystem::path& path, const Packages& packages) {
    std::string error;
    // A failed write is reported by the return value rather than by an exception as in
    // LoadPackages, so callers have to check it.
    if (Engine::Files::WriteAllBytes(path, packages.ToByteArray(), &error)) return true;
    Engine::Debug::LogError("manifest not saved: " + error);
    return false;
}

std::vector<std::string> DownloadUtility::GetAllDownloadAssetsFiles(const std::filesystem::path& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // The overloads taking an error code do not throw. A directory that cannot be opened gives an
    // empty list, and an error midway ends the walk with the names found so far.
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from the loop's own error code, so an entry whose type cannot be read is
        // skipped without ending the listing.
        std::error_code typeError;
        if (it->is_regular_file(typeError)) names.push_back(it->path().filename().string());
    }
    return names;
}

std::string DownloadUtility::GetFileMd5Hash(const std::filesystem::path& file) { return Engine::Md5Digest::OfFile(file); }

std::string DownloadUtility::dbFile() {
    const auto* config = Game::runtimeConfiguration();
    return config && config->dbFile ? *config->dbFile : std::string();
}

std::filesystem::path DownloadUtility::GetRemotePackagesFile() {
    // An empty dbFile name would make this the search path itself instead of a file in it, so the
    // configuration has to be in place first.
    return std::filesystem::path(Framework::Asset::AssetLoader::assetConfiguration.searchPath) / dbFile();
}

std::filesystem::path DownloadUtility::GetLocalPackagesFile() {
    return std::filesystem::path(Framework::Asset::AssetLoader::assetConfiguration.searchPath) / LocalDbName;
}

bool DownloadUtility::WriteLocalPackagesFile(const Framework::Vcs::Packages& packages) {
    return WritePackagesFile(GetLocalPackagesFile(), packages);
}

// When no local manifest exists yet, this creates an empty one, against which SelectDownloadAssets
// picks every remote file.
Framework::Vcs::Packages DownloadUtility::LoadLocalDb() { return LoadPackages(GetLocalPackagesFile()); }

Framework::Vcs::Packages DownloadUtility::LoadRemoteDb() { return LoadPackages(GetRemotePackagesFile()); }
