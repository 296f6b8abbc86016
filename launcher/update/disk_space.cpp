/*
 * Compares a transfer's size plus the margin with the free space of the file system. Unknown free
 * space becomes the largest value, so Fits lets such a transfer go ahead.
 */
#include "launcher/update/disk_space.hpp"

#include <limits>
#include <system_error>

#include "engine/debug_log.hpp"

std::uint64_t DiskSpace::Available(const std::filesystem::path& path) {
    std::filesystem::path probe = path.empty() ? std::filesystem::path(".") : path;
    std::error_code error;
    // The root is its own parent, so the last test ends the climb there.
    while (!std::filesystem::exists(probe, error) && probe.has_parent_path() && probe != probe.parent_path())
        probe = probe.parent_path();
    const auto info = std::filesystem::space(probe, error);
    if (error) {
        // A file system that cannot be asked is not refused: the transfer reports its own failure.
        Engine::Debug::LogWarning("free space of " + probe.string() + " unknown: " + error.message());
        return std::numeric_limits<std::uint64_t>::max();
    }
    return info.available;
}

bool DiskSpace::Fits(const std::filesystem::path& path, std::uint64_t bytes) {
    const std::uint64_t available = Available(path);
    // Tested first because the sum below would wrap round to a small number and seem to fit.
    if (bytes > std::numeric_limits<std::uint64_t>::max() - margin) return false;
    return bytes + margin <= available;
}
