#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

// The free-space check made before a transfer, so that a full disk is met with a question instead
// of a failure half-way through.
class DiskSpace {
public:
    static constexpr std::string_view StorageFull = "存储空间不足，请清理后重试";
    // Room kept free beyond what a transfer needs (the manifests, the settings store, the log).
    static inline std::uint64_t margin = 16u << 20;

    // Bytes available to this process on the file system that holds `path` (its nearest existing
    // parent when it does not exist yet); the largest value when it cannot be asked.
    static std::uint64_t Available(const std::filesystem::path& path);
    // Whether `bytes` plus the margin fit on that file system.
    static bool Fits(const std::filesystem::path& path, std::uint64_t bytes);
};
