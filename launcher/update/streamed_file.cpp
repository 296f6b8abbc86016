#include "launcher/update/streamed_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/platform/files.hpp"

namespace {

std::string TemporarySuffix() {
    static std::atomic<unsigned long long> counter{0};
    return std::string(Engine::Files::TempMarker()) + std::to_string(::getpid()) + "-s" + std::to_string(++counter);
}

}  // namespace

StreamedFile::StreamedFile(std::filesystem::path path) : _path(std::move(path)) {}

StreamedFile::~StreamedFile() {
    if (_fd >= 0) ::close(_fd);
    if (!_committed && !_temp.empty()) ::unlink(_temp.c_str());
}

void StreamedFile::Fail(std::string_view operation, int code) {
    _error = std::string(operation) + " " + _path.string() + ": " + std::strerror(code);
}

bool StreamedFile::Open() {
    _temp = _path;
    _temp += TemporarySuffix();
    _fd = ::open(_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (_fd < 0) {
        Fail("write", errno);
        _temp.clear();
        return false;
    }
    return true;
}

bool StreamedFile::Write(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        ssize_t written = ::write(_fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail("write", errno);
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool StreamedFile::Commit() {
    int fd = std::exchange(_fd, -1);
    if (::close(fd) != 0) {
        Fail("write", errno);
        return false;
    }
    if (::rename(_temp.c_str(), _path.c_str()) != 0) {
        Fail("write", errno);
        return false;
    }
    _committed = true;
    return true;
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
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int code = errno;
            ::close(input);
            return fail("read " + source.string() + ": " + std::strerror(code));
        }
        if (got == 0) break;
        ok = output.Write({buffer.data(), static_cast<std::size_t>(got)});
    }
    ::close(input);
    if (!ok || !output.Commit()) return fail(output.error());
    return true;
}

bool StreamedFile::SyncFileSystem(const std::filesystem::path& path, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
        if (error) *error = "sync " + path.string() + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}
