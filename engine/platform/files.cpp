#include "engine/platform/files.hpp"

#include "engine/platform/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace Engine {

namespace {

void SetError(std::string* error, std::string_view operation, const Files::Path& path, const std::string& reason) {
    if (error) *error = std::string(operation) + " " + path.string() + ": " + reason;
}

void SetErrno(std::string* error, std::string_view operation, const Files::Path& path, int code) {
    SetError(error, operation, path, std::strerror(code));
}

}  // namespace

bool Files::Exists(const Path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool Files::IsDirectory(const Path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool Files::ReadPieces(const Path& path, const PieceReader& reader, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetErrno(error, "read", path, errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        SetError(error, "read", path, "is a directory");
        return false;
    }
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int code = errno;
            ::close(fd);
            SetErrno(error, "read", path, code);
            return false;
        }
        if (got == 0) break;
        if (!reader({buffer, static_cast<std::size_t>(got)})) {
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

std::optional<std::vector<std::uint8_t>> Files::ReadAllBytes(const Path& path, std::string* error) {
    std::vector<std::uint8_t> bytes;
    const bool read = ReadPieces(
        path,
        [&](std::span<const std::uint8_t> piece) {
            bytes.insert(bytes.end(), piece.begin(), piece.end());
            return true;
        },
        error);
    if (!read) return std::nullopt;
    return bytes;
}

std::optional<std::vector<std::uint8_t>> Files::ReadAtMost(const Path& path, std::uint64_t maxBytes,
                                                           std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetErrno(error, "read", path, errno);
        return std::nullopt;
    }
    auto fail = [&](const std::string& reason) {
        ::close(fd);
        SetError(error, "read", path, reason);
        return std::nullopt;
    };
    const std::string tooLarge = "larger than the limit of " + std::to_string(maxBytes) + " bytes";
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(std::strerror(errno));
    if (S_ISDIR(info.st_mode)) return fail("is a directory");
    const bool sized = S_ISREG(info.st_mode);
    if (sized && static_cast<std::uint64_t>(info.st_size) > maxBytes) return fail(tooLarge);
    // One byte past the limit tells a stream that is too long from one that just fits.
    const std::uint64_t want = sized ? static_cast<std::uint64_t>(info.st_size) : maxBytes + 1;
    std::vector<std::uint8_t> bytes;
    if (sized) bytes.reserve(static_cast<std::size_t>(want));
    std::uint8_t buffer[64 * 1024];
    while (bytes.size() < want) {
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, want - bytes.size()));
        ssize_t got = ::read(fd, buffer, chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(std::strerror(errno));
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    if (bytes.size() > maxBytes) return fail(tooLarge);
    ::close(fd);
    return bytes;
}

std::optional<std::string> Files::ReadAllText(const Path& path, std::string* error) {
    auto bytes = ReadAllBytes(path, error);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool Files::WriteAllBytes(const Path& path, std::span<const std::uint8_t> bytes, std::string* error,
                          unsigned permissions) {
    AtomicFile::RemoveLeftoversOnce(path.parent_path());
    return AtomicFile::Replace(path, bytes, AtomicFile::Durability::Synced, error, permissions);
}

bool Files::WriteAllText(const Path& path, std::string_view text, std::string* error, unsigned permissions) {
    return WriteAllBytes(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, error, permissions);
}

bool Files::Copy(const Path& source, const Path& target, std::string* error, bool synced) {
    int input = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        SetErrno(error, "read", source, errno);
        return false;
    }
    auto output = AtomicFile::Begin(target, error);
    std::vector<std::uint8_t> buffer(output ? 128 * 1024 : 0);
    bool ok = output.has_value();
    while (ok) {
        ssize_t got = ::read(input, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            SetErrno(error, "read", source, errno);
            ok = false;
            output->Discard();
            break;
        }
        if (got == 0) break;
        ok = output->Write(std::span(buffer.data(), static_cast<std::size_t>(got)), error);
    }
    ::close(input);
    return ok && output->Commit(synced ? AtomicFile::Durability::Synced : AtomicFile::Durability::Unsynced, error);
}

bool Files::SyncFileSystem(const Path& path, std::string* error) {
    int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
        SetErrno(error, "sync", path, errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

bool Files::CreateDirectories(const Path& path, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    std::error_code statError;
    if (std::filesystem::is_directory(path, statError)) return true;
    SetError(error, "create directory", path, ec ? ec.message() : "a file is in the way");
    return false;
}

std::vector<Files::Path> Files::ListFiles(const Path& directory, bool recursive) {
    std::vector<Path> files;
    std::error_code ec;
    auto collect = [&](auto iterator) {
        for (auto end = decltype(iterator){}; iterator != end; iterator.increment(ec)) {
            if (ec) break;
            std::error_code typeError;
            if (iterator->is_regular_file(typeError)) files.push_back(iterator->path());
        }
    };
    if (recursive) {
        collect(std::filesystem::recursive_directory_iterator(
            directory, std::filesystem::directory_options::skip_permission_denied, ec));
    } else {
        collect(std::filesystem::directory_iterator(directory, ec));
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool Files::Delete(const Path& path, std::string* error) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) {
        SetError(error, "delete", path, ec.message());
        return false;
    }
    return true;
}

}  // namespace Engine
