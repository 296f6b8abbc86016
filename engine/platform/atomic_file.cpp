/*
 * Writes a file's new content to a temporary beside it and then renames that over the target. An
 * AtomicFile owns an open descriptor and up to two extra names on disk, and its destructor removes
 * whatever is still left of them. The order is Begin, any number of Write calls, optionally
 * PrepareCommit, then Commit, which closes the descriptor so that later writes fail. The sweep at
 * the end reads the process id back out of the temporary names to find those left by ended
 * processes.
 */
#include "engine/platform/atomic_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>

namespace Engine {

namespace {

// Both the naming and the parsing below depend on this text; after a change, temporaries left
// under the old marker would no longer be recognised.
constexpr std::string_view kMarker = ".~tmp-";
// Leaves room for the marker and the numbers within the usual 255-byte limit of a file name.
constexpr std::size_t kKeptNameBytes = 200;

void SetError(std::string* error, const AtomicFile::Path& target, std::string_view reason) {
    if (error) *error = "write " + target.string() + ": " + std::string(reason);
}

// Shared by all threads and by both kinds of extra name, so no two names made by this process
// carry the same number.
std::atomic<unsigned long long> temporaryCounter{0};

// Process 42 with number 3 turns "save/a.json" into "save/a.json.~tmp-42-3". Staying in the
// target's directory matters because neither rename nor link works across file systems.
std::filesystem::path TemporaryPath(const std::filesystem::path& target, unsigned long long number) {
    std::string name = target.filename().string().substr(0, kKeptNameBytes);
    name += kMarker;
    name += std::to_string(::getpid()) + "-" + std::to_string(number);
    return target.parent_path() / name;
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Makes a rename durable: the directory entry is flushed too.
int SyncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // The error is saved before close, which may overwrite errno.
    int code = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // A file system that cannot sync a directory keeps its entries by its own rules.
    if (code == EINVAL || code == ENOTSUP) code = 0;
    return code;
}

}  // namespace

std::optional<AtomicFile> AtomicFile::Begin(const Path& target, std::string* error, unsigned permissions) {
    if (target.filename().empty() || target.filename() == "." || target.filename() == "..") {
        SetError(error, target, "no file name");
        return std::nullopt;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        Path temporary = TemporaryPath(target, ++temporaryCounter);
        // O_EXCL makes the open fail on an existing name instead of writing into a file that
        // belongs to someone else.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              static_cast<mode_t>(permissions));
        if (fd >= 0) return AtomicFile(target, std::move(temporary), fd);
        // Taken (a process of the same id in another namespace, or a leftover): try the next number.
        if (errno != EEXIST) {
            SetError(error, target, std::strerror(errno));
            return std::nullopt;
        }
    }
    SetError(error, target, "no free temporary name");
    return std::nullopt;
}

bool AtomicFile::Replace(const Path& target, std::span<const std::uint8_t> bytes, Durability durability,
                         std::string* error, unsigned permissions) {
    auto file = Begin(target, error, permissions);
    return file && file->Write(bytes, error) && file->Commit(durability, error);
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : _target(std::move(other._target)),
      _temporary(std::move(other._temporary)),
      _retired(std::move(other._retired)),
      _fd(other._fd),
      _size(other._size) {
    // The source must give up the descriptor and both names, or its destructor would close and
    // unlink what this object now owns. A moved-from path has no guaranteed value, hence the
    // explicit clear.
    other._fd = -1;
    other._temporary.clear();
    other._retired.clear();
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        Discard();
        _target = std::move(other._target);
        _temporary = std::move(other._temporary);
        _retired = std::move(other._retired);
        _fd = other._fd;
        _size = other._size;
        other._fd = -1;
        other._temporary.clear();
        other._retired.clear();
    }
    return *this;
}

AtomicFile::~AtomicFile() {
    Discard();
}

void AtomicFile::Discard() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
    if (!_temporary.empty()) ::unlink(_temporary.c_str());
    _temporary.clear();
    ReleaseRetired();
}

// Linking the old content under a second name means the rename removes only one of its two names,
// so its blocks are freed later, when ReleaseRetired unlinks the other. The extra name has the
// temporary form, so a sweep can also collect it after a crash.
void AtomicFile::PrepareCommit() {
    if (_fd < 0) return;
    // Only a head start: the write-out still completes on the system's own schedule.
    ::sync_file_range(_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (!_retired.empty()) return;
    // A target that is absent, or a file system without hard links, leaves the rename to free it.
    Path retired = TemporaryPath(_target, ++temporaryCounter);
    if (::link(_target.c_str(), retired.c_str()) == 0) _retired = std::move(retired);
}

void AtomicFile::ReleaseRetired() {
    if (!_retired.empty()) ::unlink(_retired.c_str());
    _retired.clear();
}

// The code arrives by value because the close and unlink in Discard may change errno before the
// message is built.
bool AtomicFile::Fail(std::string* error, int code) {
    Discard();
    SetError(error, _target, std::strerror(code));
    return false;
}

bool AtomicFile::Write(std::span<const std::uint8_t> bytes, std::string* error) {
    if (_fd < 0) {
        SetError(error, _target, "the temporary is closed");
        return false;
    }
    const std::uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    // A single write may take only part of the data: if 4096 of 10000 bytes are accepted, the loop
    // goes on with the remaining 5904.
    while (left > 0) {
        const ssize_t written = ::write(_fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return Fail(error, errno);
        }
        // No progress and no errno to report; without this exit the loop could spin forever.
        if (written == 0) return Fail(error, EIO);
        data += written;
        left -= static_cast<std::size_t>(written);
        _size += static_cast<std::uint64_t>(written);
    }
    return true;
}

bool AtomicFile::Commit(Durability durability, std::string* error) {
    if (_fd < 0) {
        SetError(error, _target, "the temporary is closed");
        return false;
    }
    // Flushing has to come before the rename, or a power loss could leave the target's name on
    // content that never reached the disk.
    if (durability == Durability::Synced && ::fsync(_fd) != 0) return Fail(error, errno);
    const int closed = ::close(_fd);
    // Reset before the result is checked, so that Discard does not close the number again after
    // another thread may have been given it.
    _fd = -1;
    if (closed != 0) return Fail(error, errno);
    if (::rename(_temporary.c_str(), _target.c_str()) != 0) return Fail(error, errno);
    _temporary.clear();
    if (durability == Durability::Synced) {
        // The rename has already happened here, so a false answer means the new content is in
        // place but not confirmed to survive a power loss.
        if (const int code = SyncDirectory(_target.parent_path()); code != 0) {
            SetError(error, _target, std::strerror(code));
            return false;
        }
    }
    return true;
}

std::optional<pid_t> AtomicFile::TemporaryOwner(std::string_view fileName) {
    // The last marker counts, since the kept name may contain one itself: "a.~tmp-1-2.~tmp-42-3"
    // belongs to process 42.
    const auto mark = fileName.rfind(kMarker);
    if (mark == std::string_view::npos) return std::nullopt;
    const std::string_view numbers = fileName.substr(mark + kMarker.size());
    const auto dash = numbers.find('-');
    if (dash == std::string_view::npos || !AllDigits(numbers.substr(0, dash)) ||
        !AllDigits(numbers.substr(dash + 1)))
        return std::nullopt;
    pid_t owner = 0;
    const auto [end, failure] = std::from_chars(numbers.data(), numbers.data() + dash, owner);
    // Numbers too large for pid_t fail the conversion. Zero is refused because kill would take it
    // as the caller's whole process group.
    if (failure != std::errc() || owner <= 0) return std::nullopt;
    return owner;
}

std::size_t AtomicFile::RemoveLeftovers(const Path& directory) {
    std::size_t removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // is_regular_file follows links, so symbolic links need their own test to be left alone.
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
        const auto owner = TemporaryOwner(it->path().filename().string());
        if (!owner || *owner == ::getpid()) continue;
        // A process of another user answers EPERM: it runs, and may be writing right now.
        if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

void AtomicFile::RemoveLeftoversOnce(const Path& directory) {
    static std::mutex mutex;
    static std::set<Path> swept;
    std::error_code ec;
    // Makes spellings such as "saves" and "./saves" share one entry.
    Path key = std::filesystem::absolute(directory.empty() ? Path(".") : directory, ec).lexically_normal();
    if (ec) key = directory;
    {
        std::lock_guard lock(mutex);
        // The directory is marked before the sweep, which runs outside the lock, so a second
        // caller returns at once, possibly while the first is still sweeping.
        if (!swept.insert(key).second) return;
    }
    RemoveLeftovers(directory.empty() ? Path(".") : directory);
}

}  // namespace Engine
