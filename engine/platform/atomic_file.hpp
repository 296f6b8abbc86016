#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Engine {

// Replaces a file as one step. The bytes go to a temporary file beside the target, which Commit
// renames over it: a reader (or a crash at any point) sees the old content or the new one, never a
// mix. A temporary that is neither committed nor discarded by the time the object goes is removed.
//
// Every temporary is named "NAME.~tmp-PID-N" (NAME cut to its first 200 bytes, PID the writing
// process, N a number unique within it). Stored names of that form are refused by the code that
// stores outside names, so RemoveLeftovers, which deletes the temporaries of ended processes, never
// deletes a stored file.
class AtomicFile {
public:
    using Path = std::filesystem::path;

    // Synced: the file is flushed to the disk before the rename and the directory after it, so the
    // new content survives a power loss once Commit answers true. Unsynced: the rename is still
    // atomic for readers and crashes of the process, but the system may lose it with the power.
    enum class Durability { Synced, Unsynced };

    // Opens a fresh temporary for `target` (mode `permissions` before the umask); nullopt with
    // `error` set ("write TARGET: reason") when it cannot.
    static std::optional<AtomicFile> Begin(const Path& target, std::string* error = nullptr,
                                           unsigned permissions = 0666);
    // Begin, Write, Commit in one call.
    static bool Replace(const Path& target, std::span<const std::uint8_t> bytes, Durability durability,
                        std::string* error = nullptr, unsigned permissions = 0666);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Appends to the temporary. On a failure the temporary is removed and every later call fails.
    bool Write(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
    bool Write(std::string_view bytes, std::string* error = nullptr) {
        return Write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, error);
    }
    // Closes the temporary and renames it over the target; on a failure the temporary is removed.
    bool Commit(Durability durability, std::string* error = nullptr);
    // Removes the temporary; the target stays as it was.
    void Discard();
    // Makes the Commit that follows cheap for the thread that calls it: starts writing the
    // temporary out (the block allocation a rename over an existing file forces happens here) and
    // keeps the target's current content under a second temporary name, so that the rename does not
    // free it either. ReleaseRetired, on any thread, or the object's end frees the old content.
    void PrepareCommit();
    void ReleaseRetired();

    const Path& target() const { return _target; }
    const Path& temporaryPath() const { return _temporary; }
    std::uint64_t size() const { return _size; }
    bool open() const { return _fd >= 0; }

    // The process that wrote a temporary of this name, or nullopt when `fileName` is not a
    // temporary's name.
    static std::optional<pid_t> TemporaryOwner(std::string_view fileName);
    static bool IsTemporaryName(std::string_view fileName) { return TemporaryOwner(fileName).has_value(); }

    // Removes the temporaries directly inside `directory` whose writing process no longer runs
    // (those of this process and of running ones may be in the middle of a write). Answers how
    // many it removed.
    static std::size_t RemoveLeftovers(const Path& directory);
    // RemoveLeftovers the first time this process asks for `directory`, nothing after: what a
    // process leaves can only come from one that ends later, and a later run sweeps it. Safe from
    // any thread.
    static void RemoveLeftoversOnce(const Path& directory);

private:
    AtomicFile(Path target, Path temporary, int fd)
        : _target(std::move(target)), _temporary(std::move(temporary)), _fd(fd) {}
    bool Fail(std::string* error, int code);

    Path _target;
    Path _temporary;
    Path _retired;  // a second name of the target's old content, from PrepareCommit
    int _fd = -1;
    std::uint64_t _size = 0;
};

}  // namespace Engine
