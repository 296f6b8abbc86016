#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct BuildFile;
namespace Framework::Vcs {
struct Packages;
}

namespace Hotboot {

// What a run's configuration leads to before it starts, as warnings ("hotboot run: warning: "
// goes before each): a resource update that is skipped, an installed archive that can never
// count, game-code modules that nothing can provide when no update runs. `package` is the
// built-in asset directory and `resources` the data directory's resource folder.
std::vector<std::string> PreflightWarnings(const BuildFile& build, const std::filesystem::path& package,
                                           const std::filesystem::path& resources);

// The game-code modules that neither the package (a folder) nor the resource folder holds.
std::vector<std::string> ModulesNotInstalled(const std::filesystem::path& package,
                                             const std::filesystem::path& resources);
// The warning for those of `modules` that the release's manifest does not list either; empty when
// it lists them all.
std::vector<std::string> UnpublishedModuleWarnings(const std::vector<std::string>& modules,
                                                   const Framework::Vcs::Packages& manifest);

}  // namespace Hotboot
