#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Hotboot {

// Exit status of `hotboot verify` when a listed file is missing or damaged (or the check cannot
// be made); 0 means the installation is whole.
constexpr int kVerifyDamaged = 1;

// Where an installation lies: the local manifest and the downloaded files in `resources` (the
// search path), the built-in files in `builtIn`, which is a folder or, for a package ZIP, the
// address "jar:file://PACKAGE!/assets/PLATFORM".
struct InstallPlace {
    std::filesystem::path resources;
    std::string builtIn;
    bool builtInIsPackageZip = false;
    std::string manifestName;  // the runtime configuration's dbFile, the remote manifest's file
};

// One file of the local manifest that does not hold what it lists.
struct DamagedFile {
    std::string pkg;
    std::string name;
    bool missing = false;
    std::string problem;  // for a present file: what differs ("12 bytes, listed with 10")
    std::uint64_t size = 0;
    std::uint64_t listedSize = 0;
    std::string md5;  // empty when the sizes already differ or the file could not be read
    std::string listedMd5;
    std::uint32_t listedVersionCode = 0;
};

struct VerifyReport {
    std::size_t checked = 0;             // records of the local manifest
    std::vector<DamagedFile> damaged;    // missing and damaged, in manifest order
    std::vector<std::string> unlisted;   // files of the resource folder no package lists, by name
    bool whole() const { return damaged.empty(); }
};

// Checks every file the local manifest lists against its size and MD5, on `threads` workers (0:
// one per core). A file counts where the client loads it from: the resource folder, else the
// built-in folder. `progress(done, total)` is called from the calling thread now and then; may
// be empty. Throws CommandError when the local manifest is missing or unreadable.
VerifyReport VerifyInstall(const InstallPlace& place, unsigned threads,
                           const std::function<void(std::size_t, std::size_t)>& progress);

// Removes the records of the report's damaged and missing files from the local manifest in one
// atomic replace, so that the next start fetches exactly them. A record that changed since the
// check (an update ran meanwhile) is kept. Answers how many records it removed; throws
// CommandError when the manifest cannot be read or written.
std::size_t RepairLocalManifest(const InstallPlace& place, const VerifyReport& report);

}  // namespace Hotboot
