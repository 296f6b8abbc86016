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
    static std::optional<std::vector<std::uint8_t>> ReadAllBytes(const Path& path, std::string* error = nullptr);
    static std::optional<std::string> ReadAllText(const Path& path, std::string* error = nullptr);
    // As ReadAllBytes, but never holds more than `maxBytes`: a larger file is refused without reading
    // it, and a stream without a size (a pipe, a device such as /dev/zero) is refused once it gives
    // more. A regular file is read up to the size it had when it was opened, so one that keeps
    // growing cannot hold the reader either.
    static std::optional<std::vector<std::uint8_t>> ReadAtMost(const Path& path, std::uint64_t maxBytes,
                                                               std::string* error = nullptr);
    // Reads the file in pieces of up to 64 KiB, handing each to `reader`, so that memory stays the
    // same whatever the size. False when the file cannot be read or is a directory (with `error`
    // set), or when `reader` answers false (then `error` is left alone).
    using PieceReader = std::function<bool(std::span<const std::uint8_t> piece)>;
    static bool ReadPieces(const Path& path, const PieceReader& reader, std::string* error = nullptr);

    // Replaces the file at `path` as one step and durably (AtomicFile, synced): a reader or a crash
    // sees the old content or the new one, never a mix, and no temporary stays when anything
    // fails. `permissions` is the mode of the new file (before the umask). The first write into a
    // directory removes the temporaries that ended processes left there.
    static bool WriteAllBytes(const Path& path, std::span<const std::uint8_t> bytes, std::string* error = nullptr,
                              unsigned permissions = 0666);
    static bool WriteAllText(const Path& path, std::string_view text, std::string* error = nullptr,
                             unsigned permissions = 0666);

    // Copies `source` over `target` as one step (AtomicFile), reading it in pieces. Unsynced unless
    // `synced`: a batch of copies is made durable with one SyncFileSystem afterwards.
    static bool Copy(const Path& source, const Path& target, std::string* error = nullptr, bool synced = false);
    // Flushes every file of the file system that holds `path` to the disk: one sync for a batch of
    // unsynced replaces, before anything that lists them is written.
    static bool SyncFileSystem(const Path& path, std::string* error = nullptr);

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
