/*
 * Looks files up in the table EmbeddedFiles() returns: by exact name with a linear scan, or by
 * prefix into a list sorted by name, so callers don't depend on the table's order.
 */
#include "apps/hotboot/embedded_files.hpp"

#include <algorithm>

namespace Hotboot {

std::optional<std::string_view> FindEmbeddedFile(std::string_view name) {
    for (const auto& file : EmbeddedFiles())
        if (file.name == name) return file.bytes;
    return std::nullopt;
}

std::vector<EmbeddedFile> EmbeddedFilesUnder(std::string_view prefix) {
    std::vector<EmbeddedFile> found;
    for (const auto& file : EmbeddedFiles())
        if (file.name.starts_with(prefix)) found.push_back(file);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return found;
}

}  // namespace Hotboot
