// `hotboot verify` end to end: an installation made by `hotboot run` from a CDN written by `hotboot
// publish` (served from memory by the test's server, which records every request), damaged in
// one way per case, then checked; and --repair followed by a start that fetches the damaged files.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/md5_digest.hpp"
#include "framework/core/util.hpp"
#include "launcher/update/zip_helper.hpp"
#include "tests/apps/hotboot/update_build.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/launcher_package.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using TestSupport::ReadFile;
using TestSupport::RunProcess;
using TestSupport::WriteFile;
using UpdateBuild::Lines;
namespace fs = std::filesystem;

// Publishes five generated bundles, serves them from memory, installs them with one start and then
// runs `hotboot verify` as a separate process on copies of that installation. The content of
// bundle i depends only on i, so expected sizes, digests and restored files are computed again
// here instead of being stored. The static directory and server are shared by the tests of a
// suite, while each test damages its own copy. Later starts use the same build file and server,
// whose request record shows what was fetched.
std::string Original(int i) { return TestSupport::Noise(20000 + static_cast<std::size_t>(i), static_cast<std::uint32_t>(i)); }

// One installation for the whole suite: a release of five bundles, installed by one start. Each
// test works on a copy of its data directory.
class VerifyRunTest : public ::testing::Test {
protected:
    // GoogleTest calls this once for each suite built on the fixture, so the derived fixtures get
    // an installation of their own. The order matters: the server's address goes into the build
    // file and the publish command, and the published files must be on the server before the first
    // start asks for them.
    static void SetUpTestSuite() {
        dir = std::make_unique<TestSupport::TempDir>();
        server = std::make_unique<TestSupport::FaultServer>();
        const fs::path root = dir->path();
        // The sizes run from 20000 bytes for f0 to 20004 for f4, which is where the byte counts in
        // the expected reports come from.
        for (int i = 0; i < 5; ++i) WriteFile(root / "content" / "base" / ("f" + std::to_string(i) + ".bundle"), Original(i));
        WriteFile(root / "content" / "entry.json", R"({"api": ["http://127.0.0.1:1/api"], "appver": "1.0.0"})");
        WriteFile(root / "content" / "runtime_configuration.json", R"({"dbFile": "db.bytes"})");
        WriteFile(root / "build.json", UpdateBuild::BuildFile(server->baseUrl() + "/versions.json"));
        UpdateBuild::WriteEntrySceneBundle(package() / Framework::Util::GetPlatformName(),
                                           R"({"objects": [{"name": "Ready", "components": []}]})");
        UpdateBuild::CopySignedDemoCode(package());
        TestSupport::CopyLauncherBundle(package());
        const auto published = RunProcess({TestSupport::HotbootBinary(), "publish", (root / "content").string(), "--out",
                                           (root / "cdn").string(), "--version", "1.0.0", "--resv", "2", "--zip", "1", "--base", server->baseUrl(), "--package",
                                           package().string()});
        ASSERT_EQ(published.exitCode, 0) << published.err;
        // The path below cdn becomes the request path, so cdn/2/db.bytes is served as /2/db.bytes.
        // generic_string keeps the slashes forward on every platform.
        for (const auto& entry : fs::recursive_directory_iterator(root / "cdn"))
            if (entry.is_regular_file())
                server->AddFile("/" + fs::relative(entry.path(), root / "cdn").generic_string(), ReadFile(entry.path()));
        const auto installed = Run(root / "installed");
        ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    }
    static void TearDownTestSuite() {
        // Both objects are static, so they are released here and the next suite on this fixture
        // begins with a new pair.
        server.reset();
        dir.reset();
    }
    void SetUp() override {
        // A failed ASSERT in SetUpTestSuite leaves only that function. This check stops the test
        // before it copies and judges an incomplete installation; res/tmp is the local manifest.
        ASSERT_TRUE(fs::exists(dir->path() / "installed" / "res" / "tmp")) << "the installation failed";
        fs::copy(dir->path() / "installed", data(), fs::copy_options::recursive);
    }

    static fs::path package() { return dir->path() / "package"; }
    // The first installation and the start after a repair use this same command line, so what they
    // fetch differs only through the data directory.
    static TestSupport::ProcessResult Run(const fs::path& data) {
        return RunProcess({TestSupport::HotbootBinary(), "run", "--build", (dir->path() / "build.json").string(),
                           "--package", package().string(), "--data", data.string(), "--until-entry", "--yes",
                           "--max-seconds", "120"});
    }
    fs::path data() const { return own.path() / "data"; }
    fs::path res() const { return data() / "res"; }
    TestSupport::ProcessResult Verify(std::vector<std::string> extra = {}) const {
        std::vector<std::string> argv = {TestSupport::HotbootBinary(), "verify", "--build",
                                         (dir->path() / "build.json").string(), "--package", package().string(),
                                         "--data", data().string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return RunProcess(argv);
    }
    // The paths of the GET requests since request number `from`.
    static std::vector<std::string> Fetched(std::size_t from) {
        std::vector<std::string> paths;
        const auto requests = server->requests();
        // `from` is a count taken earlier, which makes it the index of the first request after
        // that moment. Requests with other methods are skipped and the order of arrival is kept.
        for (std::size_t i = from; i < requests.size(); ++i)
            if (requests[i].method == "GET") paths.push_back(requests[i].target);
        return paths;
    }

    static inline std::unique_ptr<TestSupport::TempDir> dir;
    static inline std::unique_ptr<TestSupport::FaultServer> server;
    // Not static: GoogleTest makes a new fixture object for each test, so damage done in one test
    // can't reach another.
    TestSupport::TempDir own;
};

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next process reads it.
void Append(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::app | std::ios::binary) << bytes; }

struct Damage {
    const char* name;
    std::function<void(const fs::path& res)> apply;
    // Missing or damaged files give 1. A file that is merely unlisted leaves the status at 0.
    int exitCode;
    std::vector<std::string> lines;  // what the report says besides its summary
    std::string summary;
    const char* jsonKind;  // the document's list that names the file, or null
    std::string jsonName;
};
// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class VerifyDamageTest : public VerifyRunTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(VerifyDamageTest, ReportsWhatTheManifestListsAndTheFolderDoesNotHold) {
    const Damage& damage = GetParam();
    damage.apply(res());

    // The command runs twice on the same damage, first as text and then as JSON. Neither run
    // passes --repair, so the second must find what the first found.
    const auto text = Verify();
    EXPECT_EQ(text.exitCode, damage.exitCode) << text.out << text.err;
    EXPECT_EQ(text.err, "");
    std::vector<std::string> lines = Lines(text.out, "");
    ASSERT_FALSE(lines.empty());
    // The summary has to be the last line. Once it is popped, the rest must equal the expected
    // lines exactly, in order.
    EXPECT_EQ(lines.back(), damage.summary);
    lines.pop_back();
    EXPECT_EQ(lines, damage.lines);

    const auto json = Verify({"--json"});
    EXPECT_EQ(json.exitCode, damage.exitCode);
    const auto document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["whole"], damage.exitCode == 0);
    // The count is of files listed in the manifest: a deleted file is still counted, and a stray
    // one is not.
    EXPECT_EQ(document["checked"], 5);
    for (const char* kind : {"missing", "damaged", "unlisted"}) {
        const auto& list = document[kind];
        // The null test comes first because comparing a std::string with a null pointer is
        // undefined. With a null kind, all three lists must be empty.
        if (!damage.jsonKind || std::string(kind) != damage.jsonKind) {
            EXPECT_TRUE(list.empty()) << kind << ": " << list.dump();
            continue;
        }
        ASSERT_EQ(list.size(), 1u) << list.dump();
        // An entry is either a plain name or an object with a "name" field. Both hold the name
        // without the "base/" that the text report puts before it.
        EXPECT_EQ(list[0].is_string() ? list[0].get<std::string>() : list[0]["name"].get<std::string>(), damage.jsonName);
    }
    EXPECT_FALSE(document.contains("repaired"));
}

// The digest of f3 after the same one-bit change that the SameSizeOtherBytes case makes on disk.
// The bundle number, the offset and the mask must stay equal in both places.
const std::string kFlippedMd5 = [] {
    std::string bytes = Original(3);
    bytes[100] ^= 1;
    return Engine::Md5Digest::Of(bytes);
}();

// A wrong size is reported by the two sizes alone, as with f0 at 20001 bytes against 20000. The
// MD5 line appears when the size agrees and the content doesn't. The names become part of the test
// names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyDamageTest,
    ::testing::Values(
        Damage{"Whole", [](const fs::path&) {}, 0, {}, "checked 5 files: 0 missing, 0 damaged, 0 unlisted",
               nullptr, ""},
        Damage{"Appended", [](const fs::path& res) { Append(res / "f0.bundle", "x"); }, 1,
               {"damaged base/f0.bundle: 20001 bytes, listed with 20000"},
               "checked 5 files: 0 missing, 1 damaged, 0 unlisted", "damaged", "f0.bundle"},
        Damage{"Truncated", [](const fs::path& res) { fs::resize_file(res / "f1.bundle", 100); }, 1,
               {"damaged base/f1.bundle: 100 bytes, listed with 20001"},
               "checked 5 files: 0 missing, 1 damaged, 0 unlisted", "damaged", "f1.bundle"},
        Damage{"SameSizeOtherBytes",
               [](const fs::path& res) {
                   // Flipping one bit keeps the length at 20003 bytes, so only the digest can
                   // reveal the change.
                   std::string bytes = ReadFile(res / "f3.bundle");
                   bytes[100] ^= 1;
                   WriteFile(res / "f3.bundle", bytes);
               },
               1, {"damaged base/f3.bundle: MD5 " + kFlippedMd5 + ", listed with " + Engine::Md5Digest::Of(Original(3))},
               "checked 5 files: 0 missing, 1 damaged, 0 unlisted", "damaged", "f3.bundle"},
        Damage{"Deleted", [](const fs::path& res) { fs::remove(res / "f2.bundle"); }, 1,
               {"missing base/f2.bundle"}, "checked 5 files: 1 missing, 0 damaged, 0 unlisted", "missing", "f2.bundle"},
        Damage{"Unlisted", [](const fs::path& res) { WriteFile(res / "stray.bin", "?"); }, 0,
               {"unlisted stray.bin"}, "checked 5 files: 0 missing, 0 damaged, 1 unlisted", "unlisted", "stray.bin"}),
    [](const auto& info) { return std::string(info.param.name); });

// The asset loader falls back to the package's platform folder: a listed file there counts, and
// is checked like one in the resource folder, in a package folder and in an Android package ZIP.
class VerifyBuiltInTest : public VerifyRunTest, public ::testing::WithParamInterface<bool> {
protected:
    // The package with `f4` in its platform folder, as a folder or as the ZIP of an Android build;
    // the build file that goes with it.
    std::pair<fs::path, fs::path> PackageHolding(const std::string& f4) const {
        const fs::path folder = own.path() / "package";
        // One test calls this several times, so the copy must be allowed to overwrite the folder
        // left by the call before.
        fs::copy(package(), folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        WriteFile(folder / Framework::Util::GetPlatformName() / "f4.bundle", f4);
        if (!GetParam()) return {folder, dir->path() / "build.json"};
        std::vector<ZipHelper::Entry> entries;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                entries.push_back({"assets/" + fs::relative(entry.path(), folder).generic_string(), entry.path(), {}});
        // The archive lies beside the folder, not in it, so a later call doesn't pack the earlier
        // archive into the new one.
        const fs::path zip = own.path() / "app.apk";
        ZipHelper writer;
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros can be used only in functions
        // that return void.
        EXPECT_TRUE(writer.CompressFiles(entries, zip.string())) << writer.error();
        auto build = nlohmann::json::parse(ReadFile(dir->path() / "build.json"));
        build["runtimeConfiguration"]["platform"] = "Android";
        WriteFile(own.path() / "android.json", build.dump());
        return {zip, own.path() / "android.json"};
    }
    TestSupport::ProcessResult VerifyWith(const std::pair<fs::path, fs::path>& packageAndBuild) const {
        return RunProcess({TestSupport::HotbootBinary(), "verify", "--build", packageAndBuild.second.string(),
                           "--package", packageAndBuild.first.string(), "--data", data().string()});
    }
};

TEST_P(VerifyBuiltInTest, AListedFileInThePackageCountsAndIsChecked) {
    // With the installed copy gone, the package is the only place left where f4 can be found.
    fs::remove(res() / "f4.bundle");
    auto result = VerifyWith(PackageHolding(Original(4)));
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(Lines(result.out, "checked "), std::vector<std::string>{"checked 5 files: 0 missing, 0 damaged, 0 unlisted"});

    result = VerifyWith(PackageHolding(Original(4) + "x"));
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_EQ(Lines(result.out, "damaged "), std::vector<std::string>{"damaged base/f4.bundle: 20005 bytes, listed with 20004"});

    // The size stays at 20004, so this reaches the digest comparison that the longer file before
    // it did not need.
    std::string flipped = Original(4);
    flipped[0] ^= 1;
    result = VerifyWith(PackageHolding(flipped));
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_EQ(Lines(result.out, "damaged "),
              std::vector<std::string>{"damaged base/f4.bundle: MD5 " + Engine::Md5Digest::Of(flipped) + ", listed with " +
                                       Engine::Md5Digest::Of(Original(4))});
}

INSTANTIATE_TEST_SUITE_P(Packages, VerifyBuiltInTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AndroidPackageZip" : "Folder"; });

TEST_F(VerifyRunTest, RepairMakesTheNextStartFetchExactlyTheDamagedFiles) {
    Append(res() / "f0.bundle", "x");
    fs::resize_file(res() / "f1.bundle", 100);
    fs::remove(res() / "f2.bundle");
    WriteFile(res() / "stray.bin", "?");

    // The status is still 1, since it tells what the check found and not the state after the
    // repair.
    const auto repaired = Verify({"--repair"});
    EXPECT_EQ(repaired.exitCode, 1) << repaired.out << repaired.err;
    EXPECT_EQ(Lines(repaired.out, "repaired: "),
              std::vector<std::string>{
                  "repaired: 3 records removed from the local manifest; the next start fetches those files again"});
    // The records are gone; the files they described are now only files in the folder.
    const auto after = Verify({"--json"});
    EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
    const auto document = nlohmann::json::parse(after.out);
    // Five records less the three removed leave f3 and f4. The longer f0 and the shortened f1 are
    // still on disk and now count as unlisted, while the deleted f2 appears nowhere.
    EXPECT_EQ(document["checked"], 2);
    EXPECT_EQ(document["unlisted"], (nlohmann::json{"f0.bundle", "f1.bundle", "stray.bin"}));

    const std::size_t before = server->requests().size();
    const auto run = Run(data());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // The list is exact: f3 and f4 kept their records and must not be fetched again. The 2 in the
    // paths is the --resv value given to publish.
    EXPECT_EQ(Fetched(before),
              (std::vector<std::string>{"/versions.json", "/2/db.bytes", "/2/f0.bundle", "/2/f1.bundle", "/2/f2.bundle"}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadFile(res() / ("f" + std::to_string(i) + ".bundle")), Original(i)) << i;

    // The start restores the three bundles but leaves the stray file alone, so it is still
    // reported.
    const auto whole = Verify();
    EXPECT_EQ(whole.exitCode, 0) << whole.out << whole.err;
    EXPECT_EQ(Lines(whole.out, ""), (std::vector<std::string>{"unlisted stray.bin",
                                                              "checked 5 files: 0 missing, 0 damaged, 1 unlisted"}));
}

struct Failure {
    const char* name;
    std::vector<std::string> args;  // after "verify"; DATA is replaced by the test's data directory
    int exitCode;
    std::string startOfLine;
};
void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

class VerifyFailureTest : public VerifyRunTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(VerifyFailureTest, EndsWithOneLineOnStandardError) {
    std::vector<std::string> argv = {TestSupport::HotbootBinary(), "verify"};
    // The cases are built without access to the fixture's directories, so words stand for the
    // paths until here. EMPTY becomes the folder above the data directory, which has no
    // installation directly in it.
    for (const auto& arg : GetParam().args)
        argv.push_back(arg == "BUILD"     ? (dir->path() / "build.json").string()
                       : arg == "PACKAGE" ? package().string()
                       : arg == "DATA"    ? data().string()
                       : arg == "EMPTY"   ? own.path().string()
                                          : arg);
    // This damage is tied to the case's name, so renaming the case would drop it. The std::string
    // makes the comparison one of text, not of pointers.
    if (GetParam().name == std::string("UnreadableManifest")) WriteFile(res() / "tmp", "\xff\xff\xff");
    const auto result = RunProcess(argv);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.out << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with(GetParam().startOfLine)) << result.err;
    EXPECT_EQ(Lines(result.err, "").size(), 1u) << result.err;
}

// Mistakes on the command line end with 2, an installation that is absent or can't be read with 1.
// For the latter only the start of the message is fixed.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyFailureTest,
    ::testing::Values(
        Failure{"NoData", {"--build", "BUILD", "--package", "PACKAGE"}, 2, "hotboot verify: --data is required"},
        Failure{"UnknownOption", {"--build", "BUILD", "--package", "PACKAGE", "--data", "DATA", "--fix"}, 2,
                "hotboot verify: unknown option --fix"},
        Failure{"NothingInstalled", {"--build", "BUILD", "--package", "PACKAGE", "--data", "EMPTY"}, 1,
                "hotboot verify: "},
        Failure{"UnreadableManifest", {"--build", "BUILD", "--package", "PACKAGE", "--data", "DATA"}, 1,
                "hotboot verify: "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
