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

std::optional<std::vector<std::uint8_t>> Files::ReadAllBytes(const Path& path, std::string* error, std::size_t maxBytes) {
    std::vector<std::uint8_t> bytes;
    bool tooLong = false;
    const bool read = ReadPieces(
        path,
        [&](std::span<const std::uint8_t> piece) {
            tooLong = piece.size() > maxBytes - bytes.size();
            if (!tooLong) bytes.insert(bytes.end(), piece.begin(), piece.end());
            return !tooLong;
        },
        error);
    if (tooLong) SetError(error, "read", path, "longer than " + std::to_string(maxBytes) + " bytes");
    if (!read) return std::nullopt;
    return bytes;
}

std::optional<std::string> Files::ReadAllText(const Path& path, std::string* error, std::size_t maxBytes) {
    auto bytes = ReadAllBytes(path, error, maxBytes);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool Files::WriteAllBytes(const Path& path, std::span<const std::uint8_t> bytes, std::string* error,
                          unsigned permissions) {
    return AtomicFile::Replace(path, bytes, AtomicFile::Durability::Synced, error, permissions);
}

bool Files::WriteAllText(const Path& path, std::string_view text, std::string* error, unsigned permissions) {
    return WriteAllBytes(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, error, permissions);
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
