/*
 * Builds a directory under a temporary name next to its target and swaps it in by renaming. The
 * constructor makes the staging directory, the caller fills it through path(), and Commit moves
 * any full target aside before the rename. The committed flag tells the destructor whether the
 * staging directory is still its own to delete.
 */
#include "apps/hotboot/staged_directory.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "apps/hotboot/command_error.hpp"

namespace Hotboot {

namespace fs = std::filesystem;

namespace {

// A sibling of the target, because a rename cannot cross file systems: "/a/game" with the tag
// "stage" gives "/a/.game.stage-XXXXXX".
fs::path Beside(const fs::path& target, const std::string& tag) {
    return target.parent_path() / ("." + target.filename().string() + "." + tag + "-XXXXXX");
}

fs::path MakeTemporaryDirectory(const fs::path& pattern) {
    std::string name = pattern.string();
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        throw CommandError(pattern.parent_path().string() +
                           ": cannot create a directory: " + std::strerror(errno));
    }
    return fs::path(buffer.data());
}

}  // namespace

StagedDirectory::StagedDirectory(const fs::path& target) : _target(fs::absolute(target).lexically_normal()) {
    // "out/game/" ends in an empty file name; its parent path is "out/game", the directory meant.
    if (_target.filename().empty()) _target = _target.parent_path();
    std::error_code ec;
    fs::create_directories(_target.parent_path(), ec);
    if (ec) throw CommandError(_target.parent_path().string() + ": " + ec.message());
    _staging = MakeTemporaryDirectory(Beside(_target, "stage"));
}

StagedDirectory::~StagedDirectory() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!_committed) fs::remove_all(_staging, ec);
}

void StagedDirectory::Commit() {
    // mkdtemp made it 0700; the project or package is an ordinary directory.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    std::error_code ec;
    // With a umask of 022 this gives 0755. It comes before the renames, so the target never
    // appears with the private mode.
    fs::permissions(_staging, static_cast<fs::perms>(0777 & ~mask), ec);
    if (ec) throw CommandError(_staging.string() + ": " + ec.message());

    fs::path previous;
    // A rename replaces an empty directory at once; a full one is moved aside first.
    if (fs::exists(fs::symlink_status(_target, ec)) && !fs::is_empty(_target, ec)) {
        previous = MakeTemporaryDirectory(Beside(_target, "old"));
        fs::rename(_target, previous / "dir", ec);
        if (ec) {
            std::error_code left;
            fs::remove_all(previous, left);
            throw CommandError(_target.string() + ": cannot be replaced: " + ec.message());
        }
    }
    fs::rename(_staging, _target, ec);
    if (ec) {
        // A separate code, so that undoing the move does not overwrite the error reported below.
        std::error_code back;
        if (!previous.empty()) fs::rename(previous / "dir", _target, back);
        if (!previous.empty()) fs::remove_all(previous, back);
        throw CommandError(_target.string() + ": cannot be written: " + ec.message());
    }
    // Set before the clean-up: the new directory is in place even if the old one cannot be
    // removed.
    _committed = true;
    if (!previous.empty()) fs::remove_all(previous, ec);
}

}  // namespace Hotboot
