/*
 * Builds a small series of releases by running the hotboot binary's publish command on generated
 * content, then keeps the results in memory for tests. The constructor prepares the content and
 * package directories, publishes either three asset releases or two code releases, and finally
 * collects the output tree. Each Publish call stores that release's versions text and parsed
 * manifest under its number, which VersionsFor and Changed read later. Releases must be published
 * in ascending order, since later ones take the output directory as their previous state.
 */
#include "tests/faults/release_fixture.hpp"

#include <zip.h>

#include <random>
#include <stdexcept>

#include "tests/apps/hotboot/update_build.hpp"
#include "tests/support/launcher_package.hpp"
#include "tests/support/process.hpp"

namespace Faults {

namespace fs = std::filesystem;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

constexpr int kBaseFiles = 240;
constexpr int kGalleryFiles = 40;
// Tiny files with long names in "rawdata", which the later releases drop: the local manifest keeps a
// package the server no longer lists, so it stays larger than the server manifest, and a
// file-size limit between the two cuts its writes alone.
constexpr int kRawFiles = 400;

// Bytes that do not compress, so the archive is about as long as its files.
std::string Noise(std::mt19937& random, std::size_t size) {
    // Raw generator output is used here and in MixedSize because std::mt19937 yields the same
    // sequence everywhere, while the standard distributions may differ between libraries.
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// Mostly small files, one in seven between 40 and 160 KB.
std::size_t MixedSize(std::mt19937& random) {
    // Gives 40000 to 159999 bytes here and 300 to 12299 below; PublishAssets relies on that second
    // upper bound to recognize small files.
    if (random() % 7 == 0) return 40000 + random() % 120000;
    return 300 + random() % 12000;
}

// Maps one running index to two directories: 239 gives "base/asset-239.bundle" and 240 gives
// "og/gallery-00.bundle".
std::string FileName(int i) {
    char name[32];
    if (i < kBaseFiles)
        std::snprintf(name, sizeof name, "base/asset-%03d.bundle", i);
    else
        std::snprintf(name, sizeof name, "og/gallery-%02d.bundle", i - kBaseFiles);
    return name;
}

std::string RawName(int i) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", i);
    // The last path component is 6 + 3 + 1 + 230 + 6 = 246 bytes, just below the 255 that common
    // file systems allow, so lengthening it may make file creation fail.
    return "rawdata/table-" + std::string(number) + "-" + std::string(230, 'r') + ".bytes";
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
    // again. `from` must not be empty, as it would match at every position.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// Flattens the packages into one map sorted by file name. If two packages list the same name,
// emplace keeps the first one met.
std::map<std::string, Framework::Vcs::Asset> EntriesOf(const Framework::Vcs::Packages& manifest) {
    std::map<std::string, Framework::Vcs::Asset> entries;
    for (const auto& [pkg, package] : manifest.pkgs)
        for (const auto& [name, asset] : package.assets) entries.emplace(name, asset);
    return entries;
}

// The order matters: the package directory must be filled before the first release is published
// with it, and Collect needs the finished output of all releases. The file map is created up front
// because Collect writes through the pointer.
ReleaseFixture::ReleaseFixture(Kind kind) : _files(std::make_shared<ThrottledServer::Files>()) {
    WriteFile(root() / "content" / "entry.json", R"({"api": ["http://127.0.0.1:1/api"], "appver": "1.0.0"})");
    WriteFile(root() / "content" / "runtime_configuration.json", R"({"dbFile": "db.bytes"})");
    TestSupport::CopyLauncherBundle(package());
    if (kind == Kind::Assets)
        PublishAssets();
    else
        PublishCode();
    Collect();
}

void ReleaseFixture::PublishAssets() {
    const fs::path content = root() / "content";
    // All contents and sizes come from this one sequence, so adding or moving a draw changes
    // everything generated after it.
    std::mt19937 random(20270103);  // the release is the same in every run; the kills vary
    std::vector<std::string> first;
    for (int i = 0; i < kBaseFiles + kGalleryFiles; ++i) {
        // The first release's bytes are kept in index order so that the third can restore them.
        first.push_back(Noise(random, MixedSize(random)));
        WriteFile(content / FileName(i), first.back());
    }
    for (int i = 0; i < kRawFiles; ++i) WriteFile(content / RawName(i), Noise(random, 40));
    UpdateBuild::WriteEntrySceneBundle(package() / Framework::Util::GetPlatformName(),
                                       R"({"objects": [{"name": "Ready"}]})");
    UpdateBuild::CopySignedDemoCode(package());
    Publish(1, {"--zip", "1", "--package", package().string()});

    fs::remove_all(content / "rawdata");
    // Rewrites indexes 0, 3, 6 up to 279, which is 94 of the 280 files.
    for (int i = 0; i < kBaseFiles + kGalleryFiles; i += 3)
        WriteFile(content / FileName(i), Noise(random, MixedSize(random)));
    // Some added files larger than any manifest, for a file-size limit that cuts only them.
    for (int i = 0; i < 6; ++i)
        WriteFile(content / ("base/added-" + std::to_string(i) + ".bundle"),
                  Noise(random, i % 2 ? 300000 + random() % 300000 : MixedSize(random)));
    Publish(2, {"--previous", (root() / "cdn").string()});

    for (int i = 0; i < 6; ++i) fs::remove(content / ("base/added-" + std::to_string(i) + ".bundle"));
    // Small files at indexes 1, 5, 9 and so on get new bytes; the rest return to their first
    // content. So index 3 changes in release 2 and changes back in release 3, index 2 stays the
    // same throughout, and index 9, if small, differs in all three. The limit 12300 matches
    // MixedSize's small range.
    for (int i = 0; i < kBaseFiles + kGalleryFiles; ++i)
        WriteFile(content / FileName(i),
                  i % 4 == 1 && first[i].size() < 12300 ? Noise(random, 300 + random() % 3000) : first[i]);
    Publish(3, {"--previous", (root() / "cdn").string()});
}

void ReleaseFixture::PublishCode() {
    const fs::path content = root() / "content";
    std::mt19937 random(20270104);
    for (int i = 0; i < 12; ++i) WriteFile(content / FileName(i), Noise(random, MixedSize(random)));
    // copy_file does not create parent directories.
    fs::create_directories(content / "dll");
    fs::copy_file(HOTBOOT_UPDATE_AGAIN_MODULE_1, content / "dll" / "Assembly-Main.dll");
    // The first module stays built in; the main module, whose component the entry scene holds,
    // comes from the CDN.
    fs::copy_file(fs::path(HOTBOOT_DEMO_CODE_DIR) / "PelcarRenderer.dll", package() / "PelcarRenderer.dll");
    UpdateBuild::WriteEntrySceneBundle(
        package() / Framework::Util::GetPlatformName(),
        R"({"objects": [{"name": "Ready", "components": [{"type": "UpdateAgain"}]}]})");
    const std::string key = HOTBOOT_DEMO_CODE_DIR "/demo_code_key.pem";
    Publish(1, {"--zip", "1", "--key", key, "--package", package().string()});

    // The first module already has this name, and copy_file would throw without
    // overwrite_existing.
    fs::copy_file(HOTBOOT_UPDATE_AGAIN_MODULE_2, content / "dll" / "Assembly-Main.dll",
                  fs::copy_options::overwrite_existing);
    // Rewrites only two of the twelve files, so the second release mixes changed code, changed
    // assets and unchanged assets.
    for (int i = 0; i < 2; ++i) WriteFile(content / FileName(i), Noise(random, MixedSize(random)));
    Publish(2, {"--previous", (root() / "cdn").string(), "--key", key});
}

void ReleaseFixture::Collect() {
    // Keys are paths relative to the output directory with a leading slash, such as "/2/db.bytes".
    // versions.json is left out because its text still holds the placeholder base; VersionsFor
    // supplies it with a real one.
    for (const auto& entry : fs::recursive_directory_iterator(root() / "cdn"))
        if (entry.is_regular_file() && entry.path().filename() != "versions.json")
            (*_files)["/" + fs::relative(entry.path(), root() / "cdn").generic_string()] =
                ReadFile(entry.path());
    // Only the first release is published with "--zip", so the archive size and entries describe
    // that release.
    const fs::path archive = root() / "cdn" / "zip" / "1" / "zipFile.zip";
    _archiveSize = fs::file_size(archive);
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (!zip) throw std::runtime_error("the published archive does not open");
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        _archiveEntries.push_back(zip_get_name(zip, static_cast<zip_uint64_t>(i), 0));
        // The position in the archive's own order is recorded, so a test can tell which entries
        // come before this one.
        if (_archiveEntries.back() == "zipfile") _archiveManifestIndex = _archiveEntries.size() - 1;
    }
    // Closes the archive without writing anything; the names must be read before this, since
    // libzip owns them.
    zip_discard(zip);
}

void ReleaseFixture::Publish(int resv, const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {TestSupport::HotbootBinary(),
                                     "publish",
                                     (root() / "content").string(),
                                     "--out",
                                     (root() / "cdn").string(),
                                     "--version",
                                     "1.0.0",
                                     "--resv",
                                     std::to_string(resv),
                                     "--base",
                                     kBasePlaceholder};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // The publisher runs as a separate process, and a nonzero exit code becomes an exception
    // carrying its error output, so the constructor fails rather than leaving a partial fixture.
    const auto result = TestSupport::RunProcess(argv);
    if (result.exitCode != 0)
        throw std::runtime_error("publish " + std::to_string(resv) + " failed: " + result.err);
    // This path is the same for all releases, so the text is captured right after each run, before
    // the next one.
    _versions[resv] = ReadFile(root() / "cdn" / "versions.json");
    const std::string manifest = ReadFile(root() / "cdn" / std::to_string(resv) / "db.bytes");
    _manifests[resv] = Framework::Vcs::Packages::Parser.ParseFrom(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size()));
}

std::string ReleaseFixture::VersionsFor(int resv, const std::string& base) const {
    // Substitution happens on a copy, so one fixture can serve several base addresses. An
    // unpublished `resv` makes at() throw std::out_of_range.
    return ReplaceAll(_versions.at(resv), kBasePlaceholder, base);
}

// Maps each file that `to` adds or lists with a different MD5 to its size in `to`. Files that only
// `from` lists are not reported, and version codes play no part. The direction matters: a file
// added in release 2 appears in Changed(1, 2) but not in Changed(2, 1).
std::map<std::string, std::uint64_t> ReleaseFixture::Changed(int from, int to) const {
    const auto before = EntriesOf(Manifest(from));
    std::map<std::string, std::uint64_t> changed;
    for (const auto& [name, asset] : EntriesOf(Manifest(to))) {
        const auto old = before.find(name);
        if (old == before.end() || old->second.md5 != asset.md5) changed.emplace(name, asset.size);
    }
    return changed;
}

}  // namespace Faults
