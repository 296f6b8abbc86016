#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "launcher/update/asset_package.hpp"

namespace Faults {

// CheckInstall's finding of an archive left on disk after its install.
inline constexpr const char* kArchiveLeft = "the archive is left after its install";

// The local manifest "tmp" of a resource directory as it is on disk now, without creating it;
// nullopt when there is none or it does not parse.
std::optional<Framework::Vcs::Packages> ReadLocalManifest(const std::filesystem::path& res);

// What is wrong with the installation in `res` against the release `target`: every file the
// release lists is there with its MD5, the local manifest lists each with the release's MD5 and
// lists nothing that the files on disk contradict, and no temporary or archive is left. Empty when
// the install is correct.
std::vector<std::string> CheckInstall(const std::filesystem::path& res,
                                      const Framework::Vcs::Packages& target);

}  // namespace Faults
