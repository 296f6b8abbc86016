#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "launcher/update/asset_package.hpp"
#include "tests/faults/throttled_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace Faults {

// The releases the matrix installs, published once by `hotboot publish` into a CDN tree held in
// memory, and the application package the client starts from. Assets: release 1 with the
// first-package archive, a few hundred files of mixed sizes in two packages and tiny files with long
// names in a third; release 2 with a third of the files changed (small and large), a few added and
// the third package gone; release 3 with only small files changed from release 1, without it too. Code:
// release 1 with an archive of a few files and a signed game-code image whose entry component sends the game
// back through the update scene once it runs (the file "update-again" in the data directory asks for it),
// release 2 with a new image and two files changed, so that the second pass asks for a restart. Needs a
// running test (the package is built with the tests' helpers).
class ReleaseFixture {
public:
    static constexpr const char* kBasePlaceholder = "http://127.0.0.1:9";
    enum class Kind { Assets, Code };

    explicit ReleaseFixture(Kind kind = Kind::Assets);

    const std::filesystem::path& root() const { return _dir.path(); }
    std::filesystem::path package() const { return root() / "package"; }
    std::shared_ptr<const ThrottledServer::Files> files() const { return _files; }
    // The "versions.json" of a release, its download address `base`.
    std::string VersionsFor(int resv, const std::string& base) const;
    const Framework::Vcs::Packages& Manifest(int resv) const { return _manifests.at(resv); }
    std::uint64_t archiveSize() const { return _archiveSize; }
    // The archive's entries in order, and the place of its manifest "zipfile" among them.
    const std::vector<std::string>& archiveEntries() const { return _archiveEntries; }
    std::size_t archiveManifestIndex() const { return _archiveManifestIndex; }
    // What an update from release `from` to `to` fetches: name to size.
    std::map<std::string, std::uint64_t> Changed(int from, int to) const;

private:
    void PublishAssets();
    void PublishCode();
    void Publish(int resv, const std::vector<std::string>& extra);
    void Collect();

    TestSupport::TempDir _dir;
    std::shared_ptr<ThrottledServer::Files> _files;
    std::map<int, std::string> _versions;
    std::map<int, Framework::Vcs::Packages> _manifests;
    std::uint64_t _archiveSize = 0;
    std::vector<std::string> _archiveEntries;
    std::size_t _archiveManifestIndex = 0;
};

// Every entry of a manifest by file name (files are side by side in one directory).
std::map<std::string, Framework::Vcs::Asset> EntriesOf(const Framework::Vcs::Packages& manifest);

}  // namespace Faults
