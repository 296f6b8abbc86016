// Signed releases end to end: `hotboot run` with a build that names the release signing key,
// against a CDN written by `hotboot publish --release-key` and served by `hotboot serve`.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "launcher/update/download_utility.hpp"
#include "tests/apps/hotboot/update_build.hpp"
#include "tests/engine/code/test_keys.hpp"
#include "tests/support/launcher_package.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using TestSupport::ReadFile;
using TestSupport::RunProcess;
using TestSupport::WriteFile;
namespace fs = std::filesystem;

// Flips one byte in the middle of a file, keeping its size.
void Tamper(const fs::path& file) {
    // XOR with 0x20 flips a single bit, so 'a' (0x61) becomes 'A' (0x41) and the byte is certain
    // to differ. In a 64-byte signature that is byte 32. As the length stays the same, a refusal
    // has to come from the contents and not from a size check.
    std::string bytes = ReadFile(file);
    ASSERT_FALSE(bytes.empty()) << file;
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
    WriteFile(file, bytes);
}

// Each test gets a fixture of its own, and so its own directory, key pair, server and access log.
// A test fills "content", turns it into a tree with Publish, may damage that tree, and then judges
// Run by its exit code, its output, the files under res() and the paths in the access log.
class ReleaseSignatureRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory has to be there before the server starts on it, and the server has to be
        // up before the rest of the setup, because its address goes into build.json and into every
        // Publish.
        fs::create_directories(cdn());
        base = TestSupport::StartServe(server, cdn().string(), {"--access-log", accessLog().string()});
        ASSERT_FALSE(base.empty()) << "hotboot serve did not announce its address";

        // The three bundles are 20000, 20001 and 20002 bytes long, so no two of them can be
        // mistaken for each other when the installed files are compared.
        for (int i = 0; i < 3; ++i) Content("base", "f" + std::to_string(i) + ".bundle", Original(i));
        WriteFile(dir.path() / "content/entry.json", R"({"api": ["http://127.0.0.1:1/api"], "appver": "1.0.0"})");
        WriteFile(dir.path() / "content/runtime_configuration.json", R"({"dbFile": "db.bytes"})");
        WriteFile(dir.path() / "release.pem", key.privatePem);
        auto build = nlohmann::json::parse(UpdateBuild::BuildFile(base + "/versions.json"));
        // The public half of the pair goes into the build and the private half into release.pem,
        // which Publish signs with. Both must come from the same `key`, or even an untouched
        // release would be refused.
        build["releaseSigningKey"] = key.publicPem;
        WriteFile(dir.path() / "build.json", build.dump());
        UpdateBuild::WriteEntrySceneBundle(dir.path() / "package" / Framework::Util::GetPlatformName(),
                                           R"({"objects": [{"name": "Ready"}]})");
        UpdateBuild::CopySignedDemoCode(dir.path() / "package");
        TestSupport::CopyLauncherBundle(dir.path() / "package");
    }

    // The tests call this again to get the expected bytes, so it must give the same body for the
    // same `i` every time.
    static std::string Original(int i) {
        return TestSupport::Noise(20000 + static_cast<std::size_t>(i), static_cast<std::uint32_t>(i));
    }
    fs::path cdn() const { return dir.path() / "cdn"; }
    // It lies inside the data directory, so deleting "data" also removes every installed file and
    // makes the next run a first installation.
    fs::path res() const { return dir.path() / "data/res"; }
    fs::path accessLog() const { return dir.path() / "access.log"; }
    // This changes only the source tree. The server has nothing new to offer until the next
    // Publish.
    void Content(const std::string& pkg, const std::string& name, const std::string& body) {
        WriteFile(dir.path() / "content" / pkg / name, body);
    }
    // `resv` also names the release's directory in the tree: 3 puts its manifest at "3/db.bytes".
    // The tests use `extra` for "--zip" or "--previous".
    void Publish(int resv, std::vector<std::string> extra) {
        std::vector<std::string> argv = {TestSupport::HotbootBinary(), "publish", (dir.path() / "content").string(),
                                         "--out", cdn().string(), "--version", "1.0.0", "--resv", std::to_string(resv),
                                         "--package", (dir.path() / "package").string(), "--base", base,
                                         "--release-key", (dir.path() / "release.pem").string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const auto result = RunProcess(argv);
        // A fatal assertion in a helper returns from the helper only. The calling test is marked
        // as failed but carries on with its next line.
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    // The result is returned unchecked, since many of the runs here are meant to fail; each caller
    // tests the exit code itself.
    TestSupport::ProcessResult Run(const std::string& answers) {
        // The server keeps appending to its log: the run's requests are those after this point.
        _logSeen = fs::exists(accessLog()) ? fs::file_size(accessLog()) : 0;
        return RunProcess({TestSupport::HotbootBinary(), "run", "--build", (dir.path() / "build.json").string(),
                           "--package", (dir.path() / "package").string(), "--data", (dir.path() / "data").string(),
                           "--until-entry", "--max-seconds", "120", "--answer", answers});
    }
    // The paths the server was asked for in the last run.
    std::vector<std::string> Requested() const {
        std::vector<std::string> paths;
        if (!fs::exists(accessLog())) return paths;
        // `_logSeen` is a byte offset into the log, so the log may only grow between Run and this
        // call: substr throws when the offset is past the end.
        for (const auto& line : UpdateBuild::Lines(ReadFile(accessLog()).substr(_logSeen), "")) {
            const auto start = line.find("\"GET ");
            // The 5 skips the quote, "GET" and the space after it: from "GET /zip/1/zipFile.zip
            // HTTP/1.1" in quotes the path up to the next space is kept. Requests with another
            // method are left out.
            if (start != std::string::npos) paths.push_back(line.substr(start + 5, line.find(' ', start + 5) - start - 5));
        }
        return paths;
    }
    // Matching by prefix lets "/zip/" stand for everything under that directory. It also means
    // that "/versions.json" matches a request for "/versions.json.sig".
    bool WasRequested(const std::string& prefix) const {
        for (const auto& path : Requested())
            if (path.starts_with(prefix)) return true;
        return false;
    }
    std::string Setting(const std::string& name) {
        // The value is read by a second process from the data directory, so this belongs after a
        // Run has returned. The newline that ends the output is cut off, which lets callers
        // compare with a plain "2".
        auto result = RunProcess({TestSupport::HotbootBinary(), "settings", "get", name, "--data", (dir.path() / "data").string()});
        while (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
        return result.out;
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    // Members are destroyed in reverse order, so `server` goes before the directory that holds its
    // tree and its log. Keep `dir` first, as the helpers build their paths from it.
    TestSupport::TempDir dir;
    CodeTest::KeyPair key = CodeTest::NewKeyPair();
    std::unique_ptr<TestSupport::BackgroundProcess> server;
    std::string base;
    std::uintmax_t _logSeen = 0;
};

// A fresh installation against a tree where one document or signature was changed after signing:
// each is refused with an error naming it, and what it carried is never stored or unpacked.
TEST_F(ReleaseSignatureRunTest, ATamperedDocumentOrSignatureIsRefusedAndNeverUsed) {
    Publish(2, {"--zip", "1"});
    // Every case damages the served tree, so an untouched copy is kept to start the next one from
    // without publishing again.
    const fs::path pristine = dir.path() / "pristine";
    fs::copy(cdn(), pristine, fs::copy_options::recursive);
    struct Case {
        const char* what;
        std::function<void()> tamper;
        std::string error;     // on standard error
        std::string question;  // the last question of the run
        std::string neverAsked;  // what the run must not fetch once the document is refused
    };
    const std::string lineError = "versions.json from " + base + "/versions.json is refused: ";
    const std::string archiveError = "refused the archive " + base + "/zip/1/zipFile.zip: ";
    // The first three cases fail at versions.json, before any archive is known, so nothing below
    // "/zip/" may be fetched. The last two fail once the archive has been asked for, so there the
    // forbidden prefix is "/2/", the release's own directory. Each `error` is only the part of the
    // message that must appear.
    const Case cases[] = {
        {"a tampered versions.json", [&] { Tamper(cdn() / "versions.json"); },
         lineError + "the signature does not verify with the release signing key", "question: 连接失败，请检查网络设置 [重试]",
         "/zip/"},
        {"a missing versions.json.sig", [&] { fs::remove(cdn() / "versions.json.sig"); },
         lineError + "its signature " + base + "/versions.json.sig", "question: 连接失败，请检查网络设置 [重试]", "/zip/"},
        {"a tampered versions.json.sig", [&] { Tamper(cdn() / "versions.json.sig"); },
         lineError + "the signature does not verify", "question: 连接失败，请检查网络设置 [重试]", "/zip/"},
        {"a tampered archive", [&] { Tamper(cdn() / "zip/1/zipFile.zip"); },
         archiveError + "the signature does not verify", "question: 下载失败，请稍后再试 [重试]", "/2/"},
        {"a truncated archive signature",
         [&] { WriteFile(cdn() / "zip/1/zipFile.zip.sig", ReadFile(cdn() / "zip/1/zipFile.zip.sig").substr(0, 63)); },
         archiveError + "the signature has 63 bytes, not 64", "question: 下载失败，请稍后再试 [重试]", "/2/"},
    };
    for (const auto& c : cases) {
        // The tree is emptied first because fs::copy, without an overwrite option, fails on a file
        // that already exists. Tampering has to come after the copy, or the copy would undo it.
        fs::remove_all(cdn());
        fs::copy(pristine, cdn(), fs::copy_options::recursive);
        // Without this, files or settings left by the previous case could decide the outcome of
        // this one.
        fs::remove_all(dir.path() / "data");
        c.tamper();
        const auto run = Run("confirm,close");
        EXPECT_NE(run.exitCode, 0) << c.what;
        EXPECT_TRUE(Has(run.err, c.error)) << c.what << ":\n" << run.err;
        const auto questions = UpdateBuild::Lines(run.out, "question: ");
        // This one is fatal because back() on an empty vector is undefined.
        ASSERT_FALSE(questions.empty()) << c.what << ":\n" << run.out;
        EXPECT_EQ(questions.back(), c.question) << c.what;
        EXPECT_FALSE(WasRequested(c.neverAsked)) << c.what;
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(fs::exists(res() / ("f" + std::to_string(i) + ".bundle"))) << c.what;
        EXPECT_FALSE(fs::exists(res() / "zipFile.zip")) << c.what << ": a refused archive is deleted";
        if (fs::exists(res() / "db.bytes")) {  // the built-in manifest is, the release's is not
            // No case touches "2/db.bytes" in the tree, so it still is the manifest as published.
            EXPECT_NE(ReadFile(res() / "db.bytes"), ReadFile(cdn() / "2/db.bytes")) << c.what;
        }
        // This guards the check of `neverAsked`: a run that never reached the server would pass
        // that one too.
        EXPECT_TRUE(WasRequested("/versions.json")) << c.what;
    }

    // The release as published is taken whole.
    fs::remove_all(cdn());
    // This also undoes the last case, whose signature was cut to 63 bytes.
    fs::copy(pristine, cdn(), fs::copy_options::recursive);
    fs::remove_all(dir.path() / "data");
    const auto good = Run("confirm");
    ASSERT_EQ(good.exitCode, 0) << good.out << good.err;
    EXPECT_TRUE(WasRequested("/versions.json.sig"));
    EXPECT_TRUE(WasRequested("/zip/1/zipFile.zip.sig"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadFile(res() / ("f" + std::to_string(i) + ".bundle")), Original(i));
    EXPECT_EQ(Setting("releaseResv"), "2");
}

// With parallel transfers an archive above a megabyte arrives in ranges; it is checked the same.
TEST_F(ReleaseSignatureRunTest, AnArchiveFetchedInRangesIsCheckedToo) {
    // The file from the setup is read back and extended, which keeps the signing key and the
    // server's address in it.
    auto build = nlohmann::json::parse(ReadFile(dir.path() / "build.json"));
    build["update"]["concurrency"] = 8;
    WriteFile(dir.path() / "build.json", build.dump());
    // 3u << 20 is 3145728 bytes, well over the megabyte from which ranges are used.
    Content("base", "f0.bundle", TestSupport::Noise(3u << 20, 7));
    Publish(2, {"--zip", "1"});
    const std::string archive = ReadFile(cdn() / "zip/1/zipFile.zip");
    Tamper(cdn() / "zip/1/zipFile.zip");
    const auto tampered = Run("confirm,close");
    EXPECT_NE(tampered.exitCode, 0);
    EXPECT_TRUE(Has(tampered.err, "refused the archive " + base + "/zip/1/zipFile.zip: the signature does not verify"))
        << tampered.err;
    EXPECT_FALSE(fs::exists(res() / "f0.bundle"));
    EXPECT_FALSE(fs::exists(res() / "zipFile.zip"));

    // Only the archive is put back; its signature was never changed. The data directory stays as
    // the refused run left it, so this also shows that a refusal does not block a later
    // installation.
    WriteFile(cdn() / "zip/1/zipFile.zip", archive);
    const auto good = Run("confirm");
    ASSERT_EQ(good.exitCode, 0) << good.out << good.err;
    EXPECT_EQ(ReadFile(res() / "f0.bundle"), TestSupport::Noise(3u << 20, 7));
}

// An update whose manifest was changed is refused without replacing the manifest or any file; the
// release as published is then taken; and an older signed release served again is refused.
TEST_F(ReleaseSignatureRunTest, ATamperedManifestAndARolledBackReleaseAreRefused) {
    Publish(2, {"--zip", "1"});
    ASSERT_EQ(Run("confirm").exitCode, 0);
    // Publish(3) writes a new document and signature, so release 2's pair has to be read before
    // it.
    const std::string oldVersions = ReadFile(cdn() / "versions.json");
    const std::string oldSignature = ReadFile(cdn() / "versions.json.sig");
    const std::string installedManifest = ReadFile(res() / "db.bytes");

    Content("base", "f0.bundle", std::string(5000, 'n'));
    // This release has no "--zip", so the changed bundle is offered as a single file,
    // "/3/f0.bundle", the path checked below.
    Publish(3, {"--previous", cdn().string()});
    const std::string manifest = ReadFile(cdn() / "3/db.bytes");
    // versions.json stays valid here, so the run accepts the new release and stops only at its
    // manifest.
    Tamper(cdn() / "3/db.bytes");
    const auto tampered = Run("confirm,close");
    EXPECT_NE(tampered.exitCode, 0);
    EXPECT_TRUE(Has(tampered.err, "refused db.bytes from " + base + "/3/db.bytes: the signature does not verify"))
        << tampered.err;
    EXPECT_EQ(UpdateBuild::Lines(tampered.out, "question: ").back(), "question: 下载失败，请稍后再试 [重试]");
    EXPECT_FALSE(WasRequested("/3/f0.bundle"));
    // Both files must still be release 2's: the manifest and the bundles it describes may only
    // change together.
    EXPECT_EQ(ReadFile(res() / "db.bytes"), installedManifest);
    EXPECT_EQ(ReadFile(res() / "f0.bundle"), Original(0));

    WriteFile(cdn() / "3/db.bytes", manifest);
    const auto update = Run("confirm");
    ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
    EXPECT_EQ(ReadFile(res() / "f0.bundle"), std::string(5000, 'n'));
    EXPECT_EQ(ReadFile(res() / "db.bytes"), manifest);
    // This stored number is what the older release is measured against in the next step.
    EXPECT_EQ(Setting("releaseResv"), "3");

    // Release 2's document with its good signature, served again (a stale mirror or a replay).
    WriteFile(cdn() / "versions.json", oldVersions);
    // The document and its signature go back as a pair, so the signature verifies and only the
    // number can cause the refusal: 2 is lower than 3. The data directory must be kept for this,
    // since a first installation takes release 2, as the first run of this test did.
    WriteFile(cdn() / "versions.json.sig", oldSignature);
    const auto rolledBack = Run("close");
    EXPECT_NE(rolledBack.exitCode, 0);
    EXPECT_TRUE(Has(rolledBack.err, "versions.json entry \"and1.0.0\" is refused: its \"resv\" 2 is lower than the 3 installed"))
        << rolledBack.err;
    EXPECT_EQ(UpdateBuild::Lines(rolledBack.out, "question: ").back(), "question: 连接失败，请检查网络设置 [重试]");
    // The refusal has to come before anything of release 2 is fetched, and the installed release 3
    // stays as it was.
    EXPECT_FALSE(WasRequested("/2/"));
    EXPECT_EQ(ReadFile(res() / "f0.bundle"), std::string(5000, 'n'));
    EXPECT_EQ(ReadFile(res() / "db.bytes"), manifest);
}

}  // namespace
