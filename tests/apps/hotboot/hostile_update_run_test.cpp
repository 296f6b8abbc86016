// The resource update against a CDN that misbehaves: `hotboot run` of the built binary against the
// test's own server, one case a run. Each ends at once in the retry question or in one clear line,
// with the child's memory far from its bound, and the next start against the sound CDN ends with
// the published release installed byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/platform/md5_digest.hpp"
#include "engine/platform/settings_store.hpp"
#include "framework/core/util.hpp"
#include "launcher/update/asset_package.hpp"
#include "launcher/update/download_utility.hpp"
#include "launcher/update/manifest_check.hpp"
#include "launcher/update/zip_helper.hpp"
#include "tests/apps/hotboot/update_build.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/launcher_package.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using Framework::Vcs::Asset;
using Framework::Vcs::Packages;
using TestSupport::Noise;
using TestSupport::ReadFile;
using TestSupport::RunProcess;
using TestSupport::WriteFile;
using UpdateBuild::Lines;
namespace fs = std::filesystem;

const std::string kFailedQuestion = "question: 下载失败，请稍后再试 [重试]";
// What a hostile run may take beyond the normal start that follows it: far above the manifest it
// reads (16 MiB at most), far below what the manifest of tiny entries took before it was bounded.
// Both peaks include what the child shared with this process at the fork, which cancels out.
constexpr long kExcessBoundKiB = 128 * 1024;

// Appends a varint to `out`.
void Varint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// A manifest of `count` files with short names and nothing else, encoded by hand: a few bytes per
// file on the wire.
std::string TinyEntriesManifest(std::size_t count) {
    std::string assets;
    for (std::size_t i = 0; i < count; ++i) {
        std::string key = std::to_string(i);
        std::string entry = "\x0a";
        Varint(entry, key.size());
        entry += key;
        assets += "\x12";
        Varint(assets, entry.size());
        assets += entry;
    }
    std::string package = "\x12";  // Package.assets entries follow as the value of the map entry
    Varint(package, assets.size());
    package += assets;
    std::string pkgsEntry = "\x0a\x04" "base";
    pkgsEntry += package;
    std::string manifest = "\x0a";
    Varint(manifest, pkgsEntry.size());
    return manifest + pkgsEntry;
}

bool HasRawControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7f;
    });
}

// The cases below act on the fixture from outside, so its helpers are public.
class HostileUpdateRunTest : public ::testing::Test {
public:
    void SetUp() override {
        base = server.baseUrl();
        for (int i = 0; i < 3; ++i) Content("base", "f" + std::to_string(i) + ".bundle", Noise(20000 + i, i));
        Content("og", "gallery.bundle", Noise(7000, 9));
        WriteFile(dir.path() / "content" / "entry.json", R"({"api": ["http://127.0.0.1:1/api"], "appver": "1.0.0"})");
        WriteFile(dir.path() / "content" / "runtime_configuration.json", R"({"dbFile": "db.bytes"})");
        WriteBuild("1.0");
        UpdateBuild::WriteEntrySceneBundle(dir.path() / "package" / Framework::Util::GetPlatformName(),
                                           R"({"objects": [{"name": "Ready"}]})");
        UpdateBuild::CopySignedDemoCode(dir.path() / "package");
        TestSupport::CopyLauncherBundle(dir.path() / "package");
        const auto published =
            RunProcess({TestSupport::HotbootBinary(), "publish", (dir.path() / "content").string(), "--out",
                        cdn().string(), "--version", "1.0.0", "--resv", "2", "--zip", "1", "--key",
                        HOTBOOT_DEMO_CODE_DIR "/demo_code_key.pem", "--base", base, "--package",
                        (dir.path() / "package").string()});
        ASSERT_EQ(published.exitCode, 0) << published.err;
        Serve();
    }

    fs::path cdn() const { return dir.path() / "cdn"; }
    fs::path data() const { return dir.path() / "data"; }
    fs::path res() const { return data() / "res"; }
    void Content(const std::string& pkg, const std::string& name, const std::string& body) {
        WriteFile(dir.path() / "content" / pkg / name, body);
    }
    // The build file, with the application versions under which an installed archive counts.
    void WriteBuild(const std::string& zipPrefix) {
        std::string build = UpdateBuild::BuildFile(base + "/versions.json");
        const std::string sound = R"("val": "1.0")";
        build.replace(build.find(sound), sound.size(), R"("val": ")" + zipPrefix + "\"");
        WriteFile(dir.path() / "build.json", build);
    }
    // The CDN as published, without faults.
    void Serve() {
        for (const auto& entry : fs::recursive_directory_iterator(cdn()))
            if (entry.is_regular_file()) {
                const std::string path = "/" + fs::relative(entry.path(), cdn()).generic_string();
                server.AddFile(path, ReadFile(entry.path()));
                server.ClearFault(path);
            }
    }

    Packages Published() const { return DownloadUtility::LoadPackages(cdn() / "2" / "db.bytes"); }
    void ServeManifest(const Packages& manifest) {
        const auto bytes = manifest.ToByteArray();
        server.AddFile("/2/db.bytes", std::string(bytes.begin(), bytes.end()));
    }
    // Serves an archive of the published files, changed by `change` first (entry name to bytes, in
    // order; a file of the entry's own is written to disk, so no large body stays in memory).
    void ServeArchive(const std::function<void(std::vector<ZipHelper::Entry>&)>& change) {
        std::vector<ZipHelper::Entry> entries;
        for (const auto& [pkg, package] : Published().pkgs)
            for (const auto& [name, asset] : package.assets)
                if (pkg == "base" || pkg == "og") entries.push_back({name, dir.path() / "content" / pkg / name, {}});
        Packages listed;
        for (const auto& [pkg, package] : Published().pkgs)
            if (pkg == "base" || pkg == "og") listed.pkgs.Set(pkg, package);
        entries.push_back({"zipfile", {}, listed.ToByteArray()});
        change(entries);
        ZipHelper zip;
        ASSERT_TRUE(zip.CompressFiles(entries, (dir.path() / "hostile.zip").string())) << zip.error();
        server.AddFile("/zip/1/zipFile.zip", ReadFile(dir.path() / "hostile.zip"));
    }
    // A sparse file of `size` zero bytes, which compresses to almost nothing.
    fs::path Zeros(std::uintmax_t size) {
        const fs::path path = dir.path() / "zeros.bin";
        WriteFile(path, "");
        fs::resize_file(path, size);
        return path;
    }

    TestSupport::ProcessResult Run(const std::vector<std::string>& answers) {
        std::vector<std::string> argv = {TestSupport::HotbootBinary(), "run", "--build", (dir.path() / "build.json").string(),
                                         "--package", (dir.path() / "package").string(), "--data", data().string(),
                                         "--until-entry", "--max-seconds", "60"};
        argv.insert(argv.end(), answers.begin(), answers.end());
        TestSupport::ProcessOptions options;
        options.timeoutSeconds = 120;
        // Far above what a run writes in one file, far below a bomb or an endless body.
        options.fileSizeLimit = 64u << 20;
        return RunProcess(argv, options);
    }
    int Gets(const std::string& path) const {
        const auto requests = server.requests();
        return static_cast<int>(std::count_if(requests.begin(), requests.end(), [&](const auto& request) {
            return request.method == "GET" && request.target == path;
        }));
    }

    // Every file of the published manifest is recorded as published and its bytes are those
    // published, in the resource directory or else built into the package.
    void ExpectPublishedReleaseInstalled() {
        const Packages local = DownloadUtility::LoadPackages(res() / "tmp");
        for (const auto& [pkg, package] : Published().pkgs) {
            for (const auto& [name, asset] : package.assets) {
                SCOPED_TRACE(pkg + "/" + name);
                const auto* localPackage = local.pkgs.Find(pkg);
                const Asset* recorded = localPackage ? localPackage->assets.Find(name) : nullptr;
                ASSERT_NE(recorded, nullptr);
                EXPECT_EQ(*recorded, asset);
                fs::path stored = res() / name;
                if (!fs::exists(stored)) stored = dir.path() / "package" / Framework::Util::GetPlatformName() / name;
                if (!fs::exists(stored)) stored = dir.path() / "package" / name;
                EXPECT_EQ(Engine::Md5Digest::OfFile(stored), asset.md5);
            }
        }
        EXPECT_FALSE(fs::exists(res() / "zipFile.zip"));
    }

    TestSupport::TempDir dir;
    TestSupport::FaultServer server;
    std::string base;
};

struct HostileCase {
    const char* name;
    std::function<void(HostileUpdateRunTest&)> apply;
    int exitCode;
    bool asksToRetry;       // ends in the retry question (closed)
    std::string errLine;    // a line of standard error that holds this
    std::function<void(HostileUpdateRunTest&)> check = {};
};
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

// Adds `name` to package `pkg` of the served manifest.
std::function<void(HostileUpdateRunTest&)> ListInManifest(std::string pkg, std::string name, std::string md5 = {}) {
    return [=](HostileUpdateRunTest& t) {
        Packages manifest = t.Published();
        manifest.pkgs[pkg].assets.Set(name, Asset{2, md5.empty() ? std::string(32, '0') : md5, 5, 1});
        t.ServeManifest(manifest);
    };
}

class HostileCdnTest : public HostileUpdateRunTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileCdnTest, EndsInTheQuestionOrOneLineAndTheNextStartInstallsTheRelease) {
    const HostileCase& c = GetParam();
    c.apply(*this);
    const auto hostile = Run({"--answer", "confirm"});
    EXPECT_EQ(hostile.exitCode, c.exitCode) << hostile.out << hostile.err;
    EXPECT_FALSE(hostile.timedOut);
    const auto questions = Lines(hostile.out, "question: ");
    if (c.asksToRetry) {
        ASSERT_FALSE(questions.empty()) << hostile.out;
        EXPECT_EQ(questions.back(), kFailedQuestion) << hostile.out << hostile.err;
    } else {
        EXPECT_TRUE(std::find(questions.begin(), questions.end(), kFailedQuestion) == questions.end()) << hostile.out;
    }
    EXPECT_FALSE(Lines(hostile.err, "").empty());
    const auto errLines = Lines(hostile.err, "");
    EXPECT_TRUE(std::any_of(errLines.begin(), errLines.end(),
                            [&](const std::string& line) { return line.find(c.errLine) != std::string::npos; }))
        << hostile.err;
    EXPECT_FALSE(HasRawControlCharacter(hostile.err)) << "names from outside are escaped";
    EXPECT_FALSE(HasRawControlCharacter(hostile.out));
    if (c.check) c.check(*this);

    Serve();
    WriteBuild("1.0");
    if (fs::is_directory(data() / "settings.db")) fs::remove(data() / "settings.db");
    const auto next = Run({"--yes"});
    ASSERT_EQ(next.exitCode, 0) << next.out << next.err;
    ExpectPublishedReleaseInstalled();
    EXPECT_LT(hostile.peakRssKiB - next.peakRssKiB, kExcessBoundKiB);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileCdnTest,
    ::testing::Values(
        HostileCase{"OneNameWithTwoDigests", ListInManifest("og", "f0.bundle"), 2, true, "is listed with two digests"},
        HostileCase{"NameWithParentSegment", ListInManifest("base", "../x"), 2, true,
                    "lists \"../x\", which is no plain file name"},
        HostileCase{"AbsoluteName", ListInManifest("base", "/abs"), 2, true, "lists \"/abs\", which is no plain file name"},
        HostileCase{"DotName", ListInManifest("base", "."), 2, true, "lists \".\", which is no plain file name"},
        HostileCase{"NameWithNul", ListInManifest("base", std::string("a\0b", 3)), 2, true,
                    "lists \"a\\x00b\", which is no plain file name"},
        HostileCase{"TemporaryName", ListInManifest("base", "f0.bundle.~tmp-1-1"), 2, true,
                    "which is no plain file name"},
        HostileCase{"NameOfTheLocalManifest", ListInManifest("og", "tmp"), 2, true,
                    "lists \"tmp\", one of the client's own files"},
        HostileCase{"ControlCharactersInANameAreEscaped", ListInManifest("base", "evil\x1b[2J\r.bundle"), 2, true,
                    "cannot download evil\\x1b[2J\\r.bundle from"},
        HostileCase{"ManifestLongerThanItsBound",
                    [](HostileUpdateRunTest& t) {
                        t.server.AddFile("/2/db.bytes", std::string(ManifestCheck::MaxBytes + 1, '\x0a'));
                    },
                    2, true, "body longer than 16777216 bytes"},
        HostileCase{"ManifestOfTooManyFiles",
                    [](HostileUpdateRunTest& t) {
                        const std::string manifest = TinyEntriesManifest(1500000);
                        ASSERT_LT(manifest.size(), ManifestCheck::MaxBytes);
                        t.server.AddFile("/2/db.bytes", manifest);
                    },
                    2, true, "1500000 file entries, more than the 100000 a manifest may list"},
        HostileCase{"ArchiveLongerThanAnnounced",
                    [](HostileUpdateRunTest& t) {
                        t.server.SetFault("/zip/1/zipFile.zip", TestSupport::FaultRule::Of(TestSupport::Fault::Endless));
                    },
                    2, true, "the archive runs past its announced",
                    [](HostileUpdateRunTest& t) { EXPECT_FALSE(fs::exists(t.res() / "zipFile.zip")); }},
        HostileCase{"ArchiveWithoutItsManifest",
                    [](HostileUpdateRunTest& t) {
                        t.ServeArchive([](auto& entries) { entries.pop_back(); });
                    },
                    2, true, "the archive has no such entry",
                    [](HostileUpdateRunTest& t) { EXPECT_EQ(t.Gets("/zip/1/zipFile.zip"), 1); }},
        HostileCase{"ArchiveManifestWithARefusedName",
                    [](HostileUpdateRunTest& t) {
                        t.ServeArchive([&t](auto& entries) {
                            Packages listed = t.Published();
                            listed.pkgs["base"].assets.Set("../evil", Asset{2, std::string(32, '0'), 1, 1});
                            entries.back().bytes = listed.ToByteArray();
                        });
                    },
                    2, true, "lists \"../evil\", which is no plain file name"},
        HostileCase{"ArchiveWithAnUnlistedBomb",
                    [](HostileUpdateRunTest& t) {
                        t.ServeArchive([&t](auto& entries) { entries.push_back({"bomb.bin", t.Zeros(256u << 20), {}}); });
                    },
                    0, false, "entry \"bomb.bin\" refused: not listed in the archive's manifest",
                    [](HostileUpdateRunTest& t) { EXPECT_FALSE(fs::exists(t.res() / "bomb.bin")); }},
        HostileCase{"ArchiveEntryLongerThanListed",
                    [](HostileUpdateRunTest& t) {
                        t.ServeArchive([&t](auto& entries) {
                            for (auto& entry : entries)
                                if (entry.name == "f1.bundle") entry.source = t.Zeros(256u << 20);
                        });
                    },
                    0, false, "entry \"f1.bundle\" refused: longer than the 20001 bytes the archive's manifest lists",
                    [](HostileUpdateRunTest& t) {
                        // Fetched on its own instead, and stored as published.
                        EXPECT_EQ(t.Gets("/2/f1.bundle"), 1);
                        EXPECT_EQ(ReadFile(t.res() / "f1.bundle"), Noise(20001, 1));
                    }},
        HostileCase{"ApplicationVersionOutsideTheArchivePrefix",
                    [](HostileUpdateRunTest& t) { t.WriteBuild("2.3"); }, 0, false,
                    "counts as installed until the next start only",
                    [](HostileUpdateRunTest& t) { EXPECT_EQ(t.Gets("/zip/1/zipFile.zip"), 1) << "fetched once"; }},
        HostileCase{"SettingsStoreIsADirectory",
                    [](HostileUpdateRunTest& t) { fs::create_directories(t.data() / "settings.db"); }, 1, false,
                    "hotboot run: settings store",
                    [](HostileUpdateRunTest& t) { EXPECT_EQ(t.Gets("/zip/1/zipFile.zip"), 0); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A start killed after the archive's files and its manifest landed but before the local manifest
// recorded them (as the order of earlier releases left it), with the archive still on disk: the
// next start records the unpacked files from what is on disk, fetches none of them again and
// deletes the archive.
TEST_F(HostileUpdateRunTest, AStartCutOffBeforeTheMergeIsFinishedFromWhatIsOnDisk) {
    ASSERT_EQ(Run({"--yes"}).exitCode, 0);
    Packages local = DownloadUtility::LoadPackages(res() / "tmp");
    local.pkgs.Set("base", {});
    local.pkgs.Set("og", {});
    ASSERT_TRUE(DownloadUtility::WritePackagesFile(res() / "tmp", local));
    fs::copy_file(cdn() / "zip" / "1" / "zipFile.zip", res() / "zipFile.zip");
    WriteFile(res() / "f2.bundle", "damaged on disk");  // not what the archive listed: fetched again
    {
        Engine::SettingsStore settings(data() / "settings.db");
        settings.SetInt("downloadZipFinish", 1);
    }
    const std::size_t before = server.requests().size();

    const auto next = Run({"--yes"});
    ASSERT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_EQ(Lines(next.out, "question: ").size(), 1u) << "only the update of the damaged file\n" << next.out;
    std::vector<std::string> fetched;
    const auto requests = server.requests();
    for (std::size_t i = before; i < requests.size(); ++i) fetched.push_back(requests[i].method + " " + requests[i].target);
    EXPECT_EQ(fetched, (std::vector<std::string>{"GET /versions.json", "GET /2/db.bytes", "GET /2/f2.bundle"}));
    ExpectPublishedReleaseInstalled();
}

}  // namespace
