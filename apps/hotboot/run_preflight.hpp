#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct BuildFile;

namespace Hotboot {

// What a run's configuration leads to before it starts, as warnings ("hotboot run: warning: "
// goes before each): a resource update that is skipped, an installed archive that can never
// count, game-code modules that nothing can provide. `package` is the built-in asset directory and
// `resources` the data directory's resource folder.
std::vector<std::string> PreflightWarnings(const BuildFile& build, const std::filesystem::path& package,
                                           const std::filesystem::path& resources);

}  // namespace Hotboot
