/*
 * Answers whether planned writes fit on a disk. Fits weighs a byte count plus a margin against
 * what Available reports, and TransferPeak reduces a list of planned files to one byte count. The
 * only shared state is simulatedAvailable: once set, it replaces the file system query and so
 * decides Fits as well.
 */
#include "launcher/update/disk_space.hpp"

#include <algorithm>
#include <limits>
#include <vector>
#include <system_error>

#include "engine/debug_log.hpp"

std::uint64_t DiskSpace::Available(const std::filesystem::path& path) {
    if (simulatedAvailable) return *simulatedAvailable;
    std::filesystem::path probe = path.empty() ? std::filesystem::path(".") : path;
    std::error_code error;
    // Climbs to a directory that exists, since the space query fails on a missing path. A root is
    // its own parent, so the last test ends the climb there.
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

bool DiskSpace::Fits(const std::filesystem::path& path, std::uint64_t bytes, std::uint64_t margin) {
    const std::uint64_t available = Available(path);
    // Comparing before adding keeps the sum from wrapping round to a small number that would seem
    // to fit.
    if (bytes > std::numeric_limits<std::uint64_t>::max() - margin) return false;
    return bytes + margin <= available;
}

std::uint64_t DiskSpace::TransferPeak(std::span<const Write> writes, std::size_t inFlight) {
    std::uint64_t peak = 0;
    std::vector<std::uint64_t> replacing;
    for (const Write& write : writes) {
        if (!write.replaces) {
            peak += write.bytes;
            continue;
        }
        // Shrinking files earn no credit. With one body in flight, a new file of 50, a replacement
        // 100 to 130 and one 80 to 20 give 50 + 30 + 0, then 130 for the largest body: 210.
        if (write.bytes > *write.replaces) peak += write.bytes - *write.replaces;
        replacing.push_back(write.bytes);
    }
    const std::size_t largest = std::min(inFlight, replacing.size());
    std::partial_sort(replacing.begin(), replacing.begin() + static_cast<std::ptrdiff_t>(largest), replacing.end(),
                      std::greater<>());
    for (std::size_t i = 0; i < largest; ++i) peak += replacing[i];
    return peak;
}
