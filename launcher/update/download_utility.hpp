#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/text/strings.hpp"
#include "launcher/update/asset_package.hpp"

// How the player chose what to download. Declared for the game code; the update does not read it.
enum class SelectType {
    None = 0,
    Min = 1,
    Max = 2,
    Custom = 3,
};

// Constants and functions around the package manifests: download size estimates, selections of the
// files that need fetching, file digests and unit conversions.
class DownloadUtility {
public:
    static constexpr std::int32_t Kb = 1024;
    static constexpr std::int32_t Mb = 1048576;
    static constexpr std::int32_t Gb = 1073741824;

    static constexpr std::string_view BasePkgName = "base";
    static constexpr std::string_view RawPkgName = "rawdata";
    static constexpr std::string_view ZipPkgName = "underline";
    static constexpr std::string_view TyranoPkgName = "ot";
    static constexpr std::string_view GalleryPkgName = "og";
    static constexpr std::string_view HyBirdHotfixPkgName = "dll";

    static constexpr std::string_view AppVersionFile = "./v";
    // The local manifest's file name in the search path.
    static constexpr std::string_view LocalDbName = "tmp";
    static constexpr std::string_view Ratio = "%";
    static constexpr std::string_view AddStr = "+";
    static constexpr std::string_view slash = "/";
    static constexpr std::string_view semicolon = ":";
    static constexpr std::string_view comma = ",";
    static constexpr std::string_view underline = "_";

    // The bits of Asset::options.
    enum class AssetInformation : std::uint32_t {
        IsRequired = 1,
        Optional = 2,
    };

    // A file of the remote manifest that the update would fetch. The views point into that manifest
    // and stay valid while it is unchanged.
    struct SelectedAsset {
        std::string_view pkg;
        std::string_view name;
        const Framework::Vcs::Asset* asset = nullptr;
    };

    // max(1, bytes / 1024).
    static float ToKb(std::uint64_t bytes);
    // bytes / 1048576.
    static float ToMb(std::uint64_t bytes);
    // nullopt for an absent or empty format; otherwise Strings::Format (throws FormatError for a
    // malformed format).
    static std::optional<std::string> Format(std::optional<std::string_view> formatStr, std::span<const std::any> args);
    template <class... A>
        requires Framework::NotAnArgumentList<A...>
    static std::optional<std::string> Format(std::optional<std::string_view> formatStr, const A&... args) {
        const std::array<std::any, sizeof...(A)> all{std::any(args)...};
        return Format(formatStr, std::span<const std::any>(all));
    }
    // nullopt for an absent or empty text; otherwise the text with its regular-expression escapes
    // resolved (a backslash followed by "n" becomes a line break).
    static std::optional<std::string> Unescape(std::optional<std::string_view> text);
    // Format, then Unescape.
    static std::optional<std::string> FormatUnescape(std::optional<std::string_view> text, std::span<const std::any> args);
    template <class... A>
        requires Framework::NotAnArgumentList<A...>
    static std::optional<std::string> FormatUnescape(std::optional<std::string_view> text, const A&... args) {
        const std::array<std::any, sizeof...(A)> all{std::any(args)...};
        return FormatUnescape(text, std::span<const std::any>(all));
    }

    static bool IsSet(std::uint32_t val, AssetInformation information) {
        return (val & static_cast<std::uint32_t>(information)) != 0;
    }

    // Bytes still needed for the required files: remote files with the IsRequired bit that the local
    // package lacks, or lists with a different md5 (a missing local package lacks them all).
    static std::uint64_t GetNewestMinSize(const Framework::Vcs::Packages& localDB,
                                          const Framework::Vcs::Packages& remoteDB);
    // Bytes still needed for all files, option bits aside. A null `localDB` needs everything.
    static std::uint64_t GetNewestMaxSize(const Framework::Vcs::Packages* localDB,
                                          const Framework::Vcs::Packages& remoteDB);

    // The named files that need fetching, one entry for each remote package (in map order) that
    // lists the name and whose local copy is missing or has another md5. nullopt when `remote` is
    // null or `bundles` is empty.
    static std::optional<std::vector<Framework::Vcs::AssetFullInfo>> GetNewestAssetFullInfo(
        const Framework::Vcs::Packages* local, const Framework::Vcs::Packages* remote,
        std::span<const std::string> bundles);
    // Appends to `assetInfos` the files of package `pkgName` of `remote` that `local` does not list
    // with an equal md5 (all of them when `local` or its package is missing).
    static void GetObsoletePackageAssets(const Framework::Vcs::Packages* local, const Framework::Vcs::Packages* remote,
                                         std::string_view pkgName,
                                         std::vector<Framework::Vcs::AssetFullInfo>& assetInfos);

    // The update's selection: with no local manifest every remote file; otherwise every file of the
    // packages the local manifest lacks, and the files that a local package lacks or lists with a
    // different md5 (ordinal comparison). Remote map order.
    static std::vector<SelectedAsset> SelectDownloadAssets(const Framework::Vcs::Packages* localDB,
                                                           const Framework::Vcs::Packages& remoteDB);

    // Reads the manifest at `path`, first creating an empty file there when none exists (an empty
    // file is a manifest without packages). Bytes that are not a manifest throw
    // Framework::Protobuf::InvalidProtocolBufferException naming the file; a file that cannot be
    // created or read throws std::runtime_error.
    static Framework::Vcs::Packages LoadPackages(const std::filesystem::path& path);
    // Replaces the manifest at `path` in one step: a crash leaves the old manifest or the new one,
    // never a mix. False, with a platform-log error, when the file cannot be written.
    static bool WritePackagesFile(const std::filesystem::path& path, const Framework::Vcs::Packages& packages);

    // The manifest file name: the runtime configuration's `dbFile`, as the launch controller holds
    // it ("" without one). The search path is the asset loader's.
    static std::string dbFile();
    // `dbFile` and "tmp" in the search path.
    static std::filesystem::path GetRemotePackagesFile();
    static std::filesystem::path GetLocalPackagesFile();
    static bool WriteLocalPackagesFile(const Framework::Vcs::Packages& packages);
    static Framework::Vcs::Packages LoadLocalDb();
    static Framework::Vcs::Packages LoadRemoteDb();

    // Stores `value` as the integer 1 or 0 under `key` in the settings store; answers `value`.
    static bool SetBoolPlayerSetting(std::string_view key, bool value);
    // True exactly when the integer stored under `key` is 1; an absent key is false whatever the
    // default (every caller passes false).
    static bool GetBoolPlayerSetting(std::string_view key, bool defaultValue);

    // The names of the regular files directly inside `path`, in the order the platform lists them;
    // none when `path` is not a directory.
    static std::vector<std::string> GetAllDownloadAssetsFiles(const std::filesystem::path& path);
    // MD5 of the file's bytes as 32 lowercase hex digits. Throws std::runtime_error when the file
    // cannot be read.
    static std::string GetFileMd5Hash(const std::filesystem::path& file);
};
