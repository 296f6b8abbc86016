/*
 * Checks small text images against the assembly list and build name generated for this
 * application, and remembers which assemblies were supplied. Load tests the format first, then the
 * assembly name, then the build, so an image wrong in several ways reports the earliest of these.
 * Only an image that passes everything is recorded, and IsLoaded answers from that record until a
 * reset clears it.
 */
#include "engine/code/aot_metadata.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "engine/reset_registry.hpp"
#include "hotboot_aot_assemblies.hpp"

namespace Engine {
namespace {

constexpr std::string_view kMagicLine = "HBMETA 1";
constexpr std::size_t kMaxImageSize = 64 * 1024;

// A function-local static is constructed on first use, whatever the order of static
// initialization. The transparent comparator lets IsLoaded search by string_view without building
// a string.
std::set<std::string, std::less<>>& Loaded() {
    static std::set<std::string, std::less<>> loaded;
    return loaded;
}

// The value of a "KEY VALUE" line, or nothing.
std::optional<std::string_view> Field(std::string_view line, std::string_view key) {
    // The value may not be empty: "build " is only as long as the key and its space, so it counts
    // as no field.
    if (line.size() <= key.size() + 1 || !line.starts_with(key) || line[key.size()] != ' ') return std::nullopt;
    return line.substr(key.size() + 1);
}

}  // namespace

std::span<const std::string_view> AotMetadata::Assemblies() {
    return Generated::kAotAssemblies;
}

std::string_view AotMetadata::Build() {
    return Generated::kAotBuild;
}

// Writes the three-line form that Load accepts in both modes, provided the assembly is one of the
// listed names.
std::string AotMetadata::Image(std::string_view assembly) {
    return std::string(kMagicLine) + "\nassembly " + std::string(assembly) + "\nbuild " + std::string(Build()) +
           "\n";
}

AotMetadata::Error AotMetadata::Load(std::span<const std::uint8_t> image, Mode mode) {
    // Emptiness is tested before back() is read. The required final newline is then left out of
    // `text`, so a three-line image splits into exactly three pieces with no empty one at the end.
    if (image.empty() || image.size() > kMaxImageSize || image.back() != '\n') return Error::BadImageFormat;
    const std::string_view text(reinterpret_cast<const char*>(image.data()), image.size() - 1);
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // The count is checked before lines are indexed. Consistent mode takes exactly three lines;
    // superset mode ignores the content of further ones, apart from the NUL test below, which
    // covers the whole text.
    if (lines.size() < 3 || lines[0] != kMagicLine || (mode == Mode::Consistent && lines.size() != 3))
        return Error::BadImageFormat;
    const auto assembly = Field(lines[1], "assembly");
    const auto build = Field(lines[2], "build");
    if (!assembly || !build || text.find('\0') != std::string_view::npos) return Error::BadImageFormat;
    const auto known = Assemblies();
    if (std::find(known.begin(), known.end(), *assembly) == known.end()) return Error::UnknownAotAssembly;
    if (*build != Build()) return Error::BuildMismatch;
    // Stores its own copy of the name, so the image need not outlive the call; a repeated name
    // leaves the set as it was.
    Loaded().emplace(*assembly);
    return Error::Ok;
}

bool AotMetadata::IsLoaded(std::string_view assembly) {
    return Loaded().find(assembly) != Loaded().end();
}

namespace {
// What was supplied is forgotten; nothing refers to it.
const ResetRegistration kReset{"AotMetadata", [] { Loaded().clear(); }};
}  // namespace

std::string_view AotMetadata::ErrorName(Error error) {
    switch (error) {
        case Error::Ok: return "Ok";
        case Error::BadImageFormat: return "BadImageFormat";
        case Error::UnknownAotAssembly: return "UnknownAotAssembly";
        case Error::BuildMismatch: return "BuildMismatch";
    }
    // Reached for a number cast to Error that matches no enumerator.
    return "Unknown";
}

}  // namespace Engine
