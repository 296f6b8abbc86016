#pragma once

#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

// The free-space check made before a transfer, so that a full disk is met with a question instead
// of a failure half-way through.
class DiskSpace {
public:
    static constexpr std::string_view StorageFull = "存储空间不足，请清理后重试";
    // Room kept free beyond what a transfer needs (the manifests, the settings store, the log),
    // unless its owner keeps another.
    static constexpr std::uint64_t kDefaultMargin = 16u << 20;
    // When set, what Available answers instead of the file system: a disk of that much free room,
    // for a host that stands in for one.
    static inline std::optional<std::uint64_t> simulatedAvailable;

    // Bytes available to this process on the file system that holds `path` (its nearest existing
    // parent when it does not exist yet); the largest value when it cannot be asked.
    static std::uint64_t Available(const std::filesystem::path& path);
    // Whether `bytes` plus `margin` fit on that file system.
    static bool Fits(const std::filesystem::path& path, std::uint64_t bytes, std::uint64_t margin = kDefaultMargin);

    // One file a transfer writes: its new size, and the size of the file it replaces, if any.
    struct Write {
        std::uint64_t bytes = 0;
        std::optional<std::uint64_t> replaces;
    };
    // The most room a transfer takes beyond what the disk holds now, with up to `inFlight` bodies
    // under their temporaries at once: every new file, the growth of every replaced one, and the
    // largest replaced bodies in flight (a replaced file's old bytes go only once its new ones are
    // in place).
    static std::uint64_t TransferPeak(std::span<const Write> writes, std::size_t inFlight);
};
