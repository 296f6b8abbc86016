#pragma once

#include <filesystem>

namespace Hotboot {

// A directory written in full beside its place and then put there in one step, so that a failure
// midway leaves nothing half-written: the staging directory (".NAME.stage-XXXXXX" beside the
// target) goes unless Commit put it in place. Errors are CommandError lines.
class StagedDirectory {
public:
    explicit StagedDirectory(const std::filesystem::path& target);
    StagedDirectory(const StagedDirectory&) = delete;
    StagedDirectory& operator=(const StagedDirectory&) = delete;
    ~StagedDirectory();

    const std::filesystem::path& path() const { return _staging; }
    // Puts the staging directory at the target, replacing what was there (an empty directory, or
    // one the caller has checked may go). Its mode becomes a new directory's under the umask.
    void Commit();

private:
    std::filesystem::path _target;
    std::filesystem::path _staging;
    bool _committed = false;
};

}  // namespace Hotboot
