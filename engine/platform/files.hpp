#pragma once

#include <cstdint>
#include <functional>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// File-system helper. Failures answer false or nullopt; when `error` is given it receives a
// one-line reason (the operation, the path and the system's message).
class Files {
public:
    using Path = std::filesystem::path;

    static bool Exists(const Path& path);
    static bool IsDirectory(const Path& path);
    // The whole file; a directory, or a file (a device, a pipe) that gives more than `maxBytes`,
    // is refused ("read PATH: longer than N bytes").
    static std::optional<std::vector<std::uint8_t>> ReadAllBytes(const Path& path, std::string* error = nullptr,
                                                                 std::size_t maxBytes = SIZE_MAX);
    static std::optional<std::string> ReadAllText(const Path& path, std::string* error = nullptr,
                                                  std::size_t maxBytes = SIZE_MAX);
    // Reads the file in pieces of up to 64 KiB, handing each to `reader`, so that memory stays the
    // same whatever the size. False when the file cannot be read or is a directory (with `error`
    // set), or when `reader` answers false (then `error` is left alone).
    using PieceReader = std::function<bool(std::span<const std::uint8_t> piece)>;
    static bool ReadPieces(const Path& path, const PieceReader& reader, std::string* error = nullptr);

    // Replaces the file at `path` as one step and durably (AtomicFile, synced): a reader or a crash
    // sees the old content or the new one, never a mix, and no temporary stays when anything
    // fails. `permissions` is the mode of the new file (before the umask).
    static bool WriteAllBytes(const Path& path, std::span<const std::uint8_t> bytes, std::string* error = nullptr,
                              unsigned permissions = 0666);
    static bool WriteAllText(const Path& path, std::string_view text, std::string* error = nullptr,
                             unsigned permissions = 0666);

    // Creates the directory and any missing parents; true when it exists afterwards.
    static bool CreateDirectories(const Path& path, std::string* error = nullptr);

    // The regular files of a directory (of its whole tree when `recursive`), sorted by path.
    // A missing directory has no files.
    static std::vector<Path> ListFiles(const Path& directory, bool recursive = false);

    // Removes a file, or a directory with everything in it. True when nothing is left at `path`
    // (also when there was nothing to begin with).
    static bool Delete(const Path& path, std::string* error = nullptr);
};

}  // namespace Engine
