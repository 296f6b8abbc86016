/*
 * Writes a file through an atomic temporary and builds a whole-file copy on the same steps. The
 * calls go Open, then Write as often as needed, then Commit; Write and Commit answer false when no
 * temporary is open. Commit leaves the data unsynced, so a batch of files ends with one
 * SyncFileSystem.
 */
#include "launcher/update/streamed_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/platform/files.hpp"

StreamedFile::StreamedFile(std::filesystem::path path) : _path(std::move(path)) {}

StreamedFile::~StreamedFile() = default;

bool StreamedFile::Open() {
    _file = Engine::AtomicFile::Begin(_path, &_error);
    return _file.has_value();
}

bool StreamedFile::Write(std::span<const std::uint8_t> bytes) {
    return _file && _file->Write(bytes, &_error);
}

bool StreamedFile::Commit() {
    return _file && _file->Commit(Engine::AtomicFile::Durability::Unsynced, &_error);
}

bool StreamedFile::Copy(const std::filesystem::path& source, const std::filesystem::path& target, std::string* error) {
    auto fail = [&](std::string reason) {
        if (error) *error = std::move(reason);
        return false;
    };
    int input = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) return fail("read " + source.string() + ": " + std::strerror(errno));
    StreamedFile output(target);
    bool ok = output.Open();
    std::vector<std::uint8_t> buffer(1 << 17);
    while (ok) {
        ssize_t got = ::read(input, buffer.data(), buffer.size());
        // A signal that interrupts the read is no failure; the read is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Saved first, since close may overwrite errno.
            int code = errno;
            ::close(input);
            return fail("read " + source.string() + ": " + std::strerror(code));
        }
        if (got == 0) break;
        ok = output.Write({buffer.data(), static_cast<std::size_t>(got)});
    }
    ::close(input);
    // A failed write ends the loop just as the end of the input does; ok tells the two apart.
    if (!ok || !output.Commit()) return fail(output.error());
    return true;
}

bool StreamedFile::SyncFileSystem(const std::filesystem::path& path, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // One descriptor anywhere on the file system is enough for syncfs. The message is built before
    // close can change errno.
    if (fd < 0 || ::syncfs(fd) != 0) {
        if (error) *error = "sync " + path.string() + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}
