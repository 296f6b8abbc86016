#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Hotboot {

// A file the binary carries: the sources of the launcher bundle under "launcher/", the project that
// `hotboot init` writes under "init/", the game-code module header as "include/hotboot_module.h".
struct EmbeddedFile {
    std::string_view name;
    std::string_view bytes;
};

std::span<const EmbeddedFile> EmbeddedFiles();
// The bytes of one file, or nullopt.
std::optional<std::string_view> FindEmbeddedFile(std::string_view name);
// The files whose names begin with `prefix`, in the order of their names.
std::vector<EmbeddedFile> EmbeddedFilesUnder(std::string_view prefix);

}  // namespace Hotboot
