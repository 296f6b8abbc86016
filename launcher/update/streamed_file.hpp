#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "engine/platform/atomic_file.hpp"

// A file written piece by piece under the engine's temporary name beside its final path
// (Engine::AtomicFile) and renamed into place by Commit, so a reader never sees it half-written and
// a failure leaves the old file as it was. Not synced: the caller syncs once after a batch of files
// (SyncFileSystem).
class StreamedFile {
public:
    explicit StreamedFile(std::filesystem::path path);
    ~StreamedFile();  // removes the temporary unless committed
    StreamedFile(const StreamedFile&) = delete;
    StreamedFile& operator=(const StreamedFile&) = delete;

    // False, with error() set, when the temporary could not be created or written.
    bool Open();
    bool Write(std::span<const std::uint8_t> bytes);
    bool Commit();
    const std::string& error() const { return _error; }

    // Copies `source` over `target` this way; false with the reason in `error`.
    static bool Copy(const std::filesystem::path& source, const std::filesystem::path& target, std::string* error);

    // Flushes every file of the file system that holds `path` to the disk.
    static bool SyncFileSystem(const std::filesystem::path& path, std::string* error = nullptr);

private:
    std::filesystem::path _path;
    std::optional<Engine::AtomicFile> _file;
    std::string _error;
};
