#pragma once

#include <filesystem>

#include "framework/core/util.hpp"

namespace TestSupport {

// Puts the launcher bundle that the build made (the update scene and the consent screen) into the
// built-in platform folder of an application package, as every package carries it. Needs
// HOTBOOT_LAUNCHER_BUNDLE (tests/CMakeLists.txt).
inline void CopyLauncherBundle(const std::filesystem::path& package) {
    const std::filesystem::path bundle = HOTBOOT_LAUNCHER_BUNDLE;
    const std::filesystem::path folder = package / Framework::Util::GetPlatformName();
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(bundle, folder / bundle.filename(), std::filesystem::copy_options::overwrite_existing);
}

}  // namespace TestSupport
