/*
 * Judges from a build file, the package and the resource folder whether a run can get its game
 * code, and puts the findings in words. PreflightWarnings first decides whether a resource update
 * will run; only when none will does it ask ModulesNotInstalled and report each missing module as
 * final. UnpublishedModuleWarnings makes the check that needs a release's manifest. The findings
 * are returned as texts and left to the caller.
 */
#include "apps/hotboot/run_preflight.hpp"

#include <system_error>

#include "framework/core/runtime_configuration.hpp"
#include "launcher/build_file.hpp"
#include "launcher/hy_brid_launch.hpp"
#include "launcher/update/asset_package.hpp"
#include "launcher/update/assets_controller.hpp"

namespace Hotboot {

namespace {

using Framework::RuntimeConfiguration;

// The error_code overload does not throw: a path that cannot be examined counts as no file.
bool IsFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::vector<std::string> PreflightWarnings(const BuildFile& build, const std::filesystem::path& package,
                                           const std::filesystem::path& resources) {
    std::vector<std::string> warnings;
    // The build must carry a configuration here. Init runs on a copy, which leaves the build's own
    // one as it was.
    RuntimeConfiguration config = *build.runtimeConfiguration;
    config.Init();
    const std::string source = "build file " + build.source + ": ";
    bool updates = true;
    // The cases are tried in order and only the first that applies is reported: with
    // "useStreamingAssets" true, the other two settings are not mentioned.
    if (config.GetBool("useStreamingAssets", false)) {
        warnings.push_back(source + "runtime configuration \"useStreamingAssets\" is true, so no resource update runs");
        updates = false;
    } else if (config.assetEnv != RuntimeConfiguration::AssetEnv::Bundles) {
        warnings.push_back(source +
                           "runtime configuration \"assetEnv\" is not \"Bundles\", so no resource update runs and "
                           "the entry scene must already be in the package");
        updates = false;
    } else if (config.updateMethod != RuntimeConfiguration::UpdateMethod::Http) {
        warnings.push_back(source + "runtime configuration \"updateMethod\" is \"" + RuntimeConfiguration::UpdateMethodName(config.updateMethod) +
                           "\", not \"Http\", so no resource update runs");
        updates = false;
    }
    if (updates) {
        // The default is given again for the case that GetString answers no value.
        const std::string prefix =
            config.GetString(std::string(AssetsController::ZipAppVersionPrefixKey),
                             std::string(AssetsController::DefaultZipAppVersionPrefix))
                .value_or(std::string(AssetsController::DefaultZipAppVersionPrefix));
        // A plain comparison of leading characters: with the prefix "1.2", both "1.2.0" and "1.20"
        // pass, "2.1" does not.
        if (!build.applicationVersion.starts_with(prefix))
            warnings.push_back(source + "the application version \"" + build.applicationVersion +
                               "\" does not begin with \"zipAppVersionPrefix\" \"" + prefix +
                               "\", so an unpacked first-package archive never counts as installed");
    }
    // With an update, the release on the CDN may still bring them (UnpublishedModuleWarnings).
    if (!updates)
        for (const auto& name : ModulesNotInstalled(package, resources))
            warnings.push_back("game-code module \"" + name + "\" is not in the package " + package.string() +
                               " and no update can bring it, so the game code cannot load");
    return warnings;
}

// An empty list also results when the package is no directory, so it does not prove that the
// modules are there.
std::vector<std::string> ModulesNotInstalled(const std::filesystem::path& package,
                                             const std::filesystem::path& resources) {
    std::vector<std::string> missing;
    // A package file (Android) is not looked into.
    if (!std::filesystem::is_directory(package)) return missing;
    for (const std::string_view module : HyBridLaunch::HotAssemblyList) {
        const std::string name(module);
        // One of the two places is enough; only a module absent from both is listed.
        if (!IsFile(package / name) && !IsFile(resources / name)) missing.push_back(name);
    }
    return missing;
}

std::vector<std::string> UnpublishedModuleWarnings(const std::vector<std::string>& modules,
                                                   const Framework::Vcs::Packages& manifest) {
    std::vector<std::string> warnings;
    for (const auto& name : modules) {
        bool listed = false;
        // A module counts as listed as soon as one package of the manifest has it, whichever that
        // is.
        for (const auto& [pkgName, package] : manifest.pkgs) listed = listed || package.assets.Contains(name);
        if (!listed)
            warnings.push_back("game-code module \"" + name +
                               "\" is neither in the package nor in the release on the CDN, so the game code "
                               "cannot load");
    }
    return warnings;
}

}  // namespace Hotboot
