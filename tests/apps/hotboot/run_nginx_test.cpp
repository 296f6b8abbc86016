// `hotboot run` against a CDN written by `hotboot publish` and served by a real nginx on loopback:
// the first start through the archive and the per-file update of the next release; and nginx as an
// edge cache in front of the origin while a release is published.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "apps/hotboot/static_file_server.hpp"
#include "engine/bundle/bundle_writer.hpp"
#include "framework/core/util.hpp"
#include "launcher/update/asset_package.hpp"
#include "launcher/update/download_utility.hpp"
#include "tests/apps/hotboot/update_build.hpp"
#include "tests/support/nginx_server.hpp"
#include "tests/support/launcher_package.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using TestSupport::ReadFile;
using TestSupport::RunProcess;
using TestSupport::WriteFile;
namespace fs = std::filesystem;

// The parentheses pick the string constructor that takes a count and a fill, so Body(30002, 'a' +
// 2) is 30002 times 'c'. The size must not be negative, because the cast would turn it into a huge
// count.
std::string Body(int size, char fill) { return std::string(static_cast<std::size_t>(size), fill); }

// A test edits "content", turns it into a release with Publish, starts the client with Run and
// then checks res() and the requests in nginx's log. "package" is what ships with the client and
// "data" is what it installs; "data" outlives a single Run, so a second Run in the same test is an
// update and not a first start.
class RunNginxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp leaves the function at once, and GoogleTest then does not run the test's
        // body, so nothing below has to cope with a missing nginx.
        if (!TestSupport::NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
        fs::create_directories(cdn());
        nginx = std::make_unique<TestSupport::NginxServer>(cdn());
        // The log goes into the test's own directory, where TakeRequests reads it.
        nginx->SetServerDirectives("access_log " + accessLog().string() + ";");
        // Called once the nginx object exists and before it starts, so that a derived fixture can
        // still change what it serves.
        ConfigureNginx();
        nginx->Start();
        // Needed before the build file is written: build.json points the client at "versions.json"
        // under this address, and Publish passes the same address as --base.
        base = nginx->baseUrl();

        // Sizes run from 30000 to 30005 and fills from 'a' to 'f', so a file that ends up under
        // another's name fails the comparison.
        for (int i = 0; i < 6; ++i) Content("base", "f" + std::to_string(i) + ".bundle", Body(30000 + i, 'a' + i));
        Content("rawdata", "table.bytes", Body(9000, 't'));
        // The "appver" here is the version that Publish passes with --version. The runs stop at
        // the entry scene because of --until-entry.
        WriteFile(dir.path() / "content" / "entry.json", R"({"api": ["http://127.0.0.1:1/api"], "appver": "1.0.0"})");
        // "dbFile" names the manifest of a release; the edge cache test waits for the request of
        // this very name, "/3/db.bytes".
        WriteFile(dir.path() / "content" / "runtime_configuration.json", R"({"dbFile": "db.bytes"})");
        WriteFile(dir.path() / "build.json", UpdateBuild::BuildFile(base + "/versions.json"));
        WriteEntrySceneIntoPackage();
        UpdateBuild::CopySignedDemoCode(dir.path() / "package");
        TestSupport::CopyLauncherBundle(dir.path() / "package");
    }

    // Does nothing here, so nginx serves cdn() itself; EdgeCacheRunTest puts the origin behind it
    // instead.
    virtual void ConfigureNginx() {}
    fs::path cdn() const { return dir.path() / "cdn"; }
    // Installed files lie side by side here whatever package they come from: f0.bundle of "base"
    // next to table.bytes of "rawdata". The client's local manifest is read from "tmp" below it.
    fs::path res() const { return dir.path() / "data" / "res"; }
    fs::path accessLog() const { return dir.path() / "access.log"; }

    // The folder under "content" is the package the file belongs to in the manifest. Writing a
    // name again replaces the file, which is how a test prepares the next release.
    void Content(const std::string& pkg, const std::string& name, const std::string& body) {
        WriteFile(dir.path() / "content" / pkg / name, body);
    }
    void WriteEntrySceneIntoPackage() {
        const fs::path folder = dir.path() / "package" / Framework::Util::GetPlatformName();
        fs::create_directories(folder);
        Engine::BundleSpec spec;
        // The bundle's file name is the MD5 hash of this text, so its spelling counts: another
        // text gives another file name.
        spec.name = *Framework::Util::GetMd5Hash("loadsencesready");
        const std::string scene = R"({"objects": [{"name": "Ready"}]})";
        spec.scenes.push_back({"Assets/Scenes/Ready.scene", {}, std::vector<std::uint8_t>(scene.begin(), scene.end())});
        std::string error;
        ASSERT_TRUE(Engine::BundleWriter::Write(spec, folder / spec.name, 0, &error)) << error;
        // The manifest lists this one bundle and goes into the same platform folder, under the
        // name that Util gives.
        ASSERT_TRUE(Engine::BundleWriter::WriteManifest({spec}, Framework::Util::GetManifestFileName(),
                                                        folder / Framework::Util::GetManifestFileName(), 0, &error))
            << error;
    }
    // Publishes whatever "content" holds at this moment as release `resv`, so the Content calls
    // for a release must come first. The tests pass "--zip" for a release that is installed
    // through an archive and "--previous" with the same tree for one that builds on the release
    // before it; files left unchanged then keep their older version code.
    void Publish(int resv, std::vector<std::string> extra) {
        std::vector<std::string> argv = {TestSupport::HotbootBinary(), "publish", (dir.path() / "content").string(),
                                         "--out", cdn().string(), "--version", "1.0.0", "--resv", std::to_string(resv),
                                         "--package", (dir.path() / "package").string(), "--base", base};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const auto result = RunProcess(argv);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    // `answers` says how the client's questions are answered, "--yes" or "--answer" with a list.
    // The 120 seconds bound a run that would not reach the entry scene.
    TestSupport::ProcessResult Run(std::vector<std::string> answers) {
        std::vector<std::string> argv = {TestSupport::HotbootBinary(), "run", "--build", (dir.path() / "build.json").string(),
                                         "--package", (dir.path() / "package").string(), "--data",
                                         (dir.path() / "data").string(), "--until-entry", "--max-seconds", "120"};
        argv.insert(argv.end(), answers.begin(), answers.end());
        return RunProcess(argv);
    }
    // Asks the program itself in a new process, so it sees what the run has saved to disk. The
    // check is an EXPECT because an ASSERT cannot stand in a function that returns a value.
    std::string Settings() {
        const auto result = RunProcess({TestSupport::HotbootBinary(), "settings", "list", "--data", (dir.path() / "data").string()});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    }
    // The requests nginx answered since the last call, as "METHOD PATH STATUS".
    std::vector<std::string> TakeRequests() {
        std::vector<std::string> requests;
        // Without a log file the text is empty and the result is an empty list.
        const std::string log = fs::exists(accessLog()) ? ReadFile(accessLog()) : "";
        // The groups are method, path and status: a log line holding "GET /3/f0.bundle HTTP/1.1"
        // 200 becomes GET /3/f0.bundle 200.
        const std::regex pattern(R"delim("(\w+) (\S+) HTTP/1\.[01]" (\d+))delim");
        for (std::sregex_iterator it(log.begin() + static_cast<long>(_logSeen), log.end(), pattern), end; it != end; ++it)
            requests.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
        // The next call starts at this offset, so a test can empty the list before a run and then
        // see that run's requests alone. This relies on the log growing and not being replaced.
        _logSeen = log.size();
        return requests;
    }
    // A plain substring search that keeps the order of the lines; nothing found gives an empty
    // list, which several tests expect.
    static std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& part) {
        std::vector<std::string> found;
        for (const auto& line : lines)
            if (line.find(part) != std::string::npos) found.push_back(line);
        return found;
    }
    static std::vector<std::string> QuestionLines(const std::string& out) {
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < out.size()) {
            auto end = out.find('\n', at);
            // A last line without a line break ends at the end of the text; `at` then moves past
            // the size and the loop stops.
            if (end == std::string::npos) end = out.size();
            // The prefix "question: " has ten characters. On a shorter rest of the text compare
            // takes what is there, which does not match.
            if (out.compare(at, 10, "question: ") == 0) lines.push_back(out.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }

    // Members are destroyed in reverse order, so nginx goes before the directory it serves from
    // and logs to.
    TestSupport::TempDir dir;
    std::unique_ptr<TestSupport::NginxServer> nginx;
    std::string base;
    std::size_t _logSeen = 0;
};

TEST_F(RunNginxTest, AFirstStartThroughTheArchiveThenAnUpdateOfThreeFiles) {
    Publish(2, {"--zip", "1"});
    // The folder "1" is the archive number given with "--zip", not the release number 2.
    const std::string archivePath = "/zip/1/zipFile.zip";
    const auto archiveSize = fs::file_size(cdn() / "zip/1/zipFile.zip");

    const auto first = Run({"--answer", "confirm"});
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_EQ(QuestionLines(first.out),
              (std::vector<std::string>{"question: 确认下载首包资源，约 0.01G，请注意下载环境 [确定]"}));
    // The client asks up to the size itself, one past the last byte. For an archive of 1000 bytes
    // it asks for 0-1000 although the last byte is 999; HTTP lets the server cut such a range at
    // the end of the file, so one request brings the whole archive.
    EXPECT_NE(first.err.find("Range bytes=0-" + std::to_string(archiveSize)), std::string::npos) << first.err;
    const auto firstRequests = TakeRequests();
    // The HEAD request comes first and the one range request after it is answered with 206,
    // partial content.
    EXPECT_EQ(Matching(firstRequests, archivePath),
              (std::vector<std::string>{"HEAD " + archivePath + " 200", "GET " + archivePath + " 206"}));
    EXPECT_TRUE(Matching(firstRequests, "/2/f").empty()) << "the archive carries every file of the release";
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ReadFile(res() / ("f" + std::to_string(i) + ".bundle")), Body(30000 + i, 'a' + i)) << i;
    EXPECT_EQ(ReadFile(res() / "table.bytes"), Body(9000, 't'));
    EXPECT_FALSE(fs::exists(res() / "zipFile.zip")) << "deleted once unpacked";
    // The keys are matched in the spelling the client stores, "DownlodaZipVersion" included. The
    // line break at the end of an entry keeps a value of 1 from matching 10.
    const std::string settings = Settings();
    for (const char* entry : {"AppVersion=1.0.0\n", "DownlodaZipVersion=1\n", "downloadZipFinish=0\n"})
        EXPECT_NE(settings.find(entry), std::string::npos) << entry << " in\n" << settings;
    const auto installed = DownloadUtility::LoadPackages(res() / "tmp");
    ASSERT_NE(installed.pkgs.Find("base"), nullptr);
    // Six and not seven: table.bytes belongs to "rawdata".
    EXPECT_EQ(installed.pkgs.Find("base")->assets.size(), 6u);

    // Three files of 100000 bytes are 300000 bytes, the 0.3MB that the client's question names
    // below.
    for (int i = 0; i < 3; ++i) Content("base", "f" + std::to_string(i) + ".bundle", Body(100000, 'z' - i));
    Publish(3, {"--previous", cdn().string()});
    const auto update = Run({"--yes"});
    ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
    // The text holds a backslash and an "n", not a line break, so the question stays on one line
    // and QuestionLines returns it whole.
    EXPECT_EQ(QuestionLines(update.out),
              (std::vector<std::string>{"question: 检测到更新（0.3MB），是否下载？\\n（建议在wifi环境下下载） [确定]"}));
    const auto updateRequests = TakeRequests();
    EXPECT_TRUE(Matching(updateRequests, "/zip/").empty()) << "an installed archive is not fetched again";
    auto fetched = Matching(updateRequests, ".bundle");
    // Sorted because the order in which the client fetches the files is not what is tested here.
    std::sort(fetched.begin(), fetched.end());
    EXPECT_EQ(fetched, (std::vector<std::string>{"GET /3/f0.bundle 200", "GET /3/f1.bundle 200", "GET /3/f2.bundle 200"}));
    const auto local = DownloadUtility::LoadPackages(res() / "tmp");
    ASSERT_NE(local.pkgs.Find("base"), nullptr);
    for (int i = 0; i < 6; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bundle";
        // f0 to f2 must hold the new bytes with code 3, while f3 to f5 keep the bytes and the code
        // 2 that the archive brought. The MD5 in the local manifest must fit the bytes in both
        // cases.
        const std::string expected = i < 3 ? Body(100000, 'z' - i) : Body(30000 + i, 'a' + i);
        EXPECT_EQ(ReadFile(res() / name), expected) << name;
        const auto* asset = local.pkgs.Find("base")->assets.Find(name);
        ASSERT_NE(asset, nullptr) << name;
        EXPECT_EQ(asset->versionCode, i < 3 ? 3u : 2u) << name;
        EXPECT_EQ(asset->md5, *Framework::Util::GetMd5Hash(expected)) << name;
    }
}

// With the build file's concurrency of 8 the archive comes in ranges side by side and the changed
// files of the next release as many at once; nginx answers each of them once, and the files and
// the local manifest are those of one request at a time.
TEST_F(RunNginxTest, WithAConcurrencyOfEightTheArchiveComesInRangesAndTheFilesSideBySide) {
    std::string build = UpdateBuild::BuildFile(base + "/versions.json");
    // Replaces the opening brace with one that is followed by the "update" member, so {"x": 1}
    // becomes {"update": {"concurrency": 8}, "x": 1}. This needs the build file to begin with its
    // brace and to have at least one member.
    build.replace(0, 1, R"({"update": {"concurrency": 8}, )");
    WriteFile(dir.path() / "build.json", build);
    const std::string big = TestSupport::Noise(2500000, 7);  // does not compress: an archive of three ranges
    Content("base", "big.bundle", big);
    Publish(2, {"--zip", "1"});
    const std::string archivePath = "/zip/1/zipFile.zip";

    const auto first = Run({"--answer", "confirm"});
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    const auto archive = Matching(TakeRequests(), archivePath);
    // One HEAD request and at least three ranges. The exact number is left open because it depends
    // on the size of the archive.
    ASSERT_GE(archive.size(), 4u);
    EXPECT_EQ(archive.front(), "HEAD " + archivePath + " 200");
    for (std::size_t i = 1; i < archive.size(); ++i) EXPECT_EQ(archive[i], "GET " + archivePath + " 206");
    // Noise shows a range written to the wrong place, which a body of one repeated byte would
    // hide.
    EXPECT_EQ(ReadFile(res() / "big.bundle"), big);
    EXPECT_EQ(ReadFile(res() / "table.bytes"), Body(9000, 't'));

    // This time the six files change and big.bundle does not, so its absence from the requests
    // below is part of the check.
    for (int i = 0; i < 6; ++i) Content("base", "f" + std::to_string(i) + ".bundle", Body(50000 + i, 'k' + i));
    Publish(3, {"--previous", cdn().string()});
    const auto update = Run({"--yes"});
    ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
    auto fetched = Matching(TakeRequests(), ".bundle");
    // Requests that run side by side reach the log in no fixed order. After sorting, a file
    // fetched twice would still show as an extra line.
    std::sort(fetched.begin(), fetched.end());
    std::vector<std::string> expected;
    for (int i = 0; i < 6; ++i) expected.push_back("GET /3/f" + std::to_string(i) + ".bundle 200");
    EXPECT_EQ(fetched, expected);
    const auto local = DownloadUtility::LoadPackages(res() / "tmp");
    ASSERT_NE(local.pkgs.Find("base"), nullptr);
    for (int i = 0; i < 6; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bundle";
        EXPECT_EQ(ReadFile(res() / name), Body(50000 + i, 'k' + i)) << name;
        const auto* asset = local.pkgs.Find("base")->assets.Find(name);
        ASSERT_NE(asset, nullptr) << name;
        EXPECT_EQ(asset->versionCode, 3u) << name;
    }
    EXPECT_EQ(local.pkgs.Find("base")->assets.Find("big.bundle")->versionCode, 2u);
}

// nginx as the edge cache of a CDN, in front of the origin, which serves the tree `hotboot publish`
// writes. The origin answers the client's first request for the manifest only once the next release
// has been published, so the client has read "versions.json" of one release and fetches the rest
// while the tree already holds the next: it must get the one it read, whole, and the next start
// the new one.
class EdgeCacheRunTest : public RunNginxTest {
protected:
    // SetUp calls this before nginx starts. The origin is started first because its address, with
    // a port chosen by the system for port 0, has to go into nginx's configuration.
    void ConfigureNginx() override {
        Hotboot::StaticFileServer::Options options;
        options.beforeAnswer = [this](const std::string& path) {
            std::function<void(const std::string&)> hook;
            {
                // The hook is copied under the lock and called without it. It may publish a whole
                // release, and neither OnOrigin nor another request should wait for that.
                std::lock_guard lock(_hookMutex);
                hook = _onOrigin;
            }
            // No hook is set during most of a test, and calling an empty std::function throws.
            if (hook) hook(path);
        };
        origin = std::make_unique<Hotboot::StaticFileServer>(cdn(), "127.0.0.1", 0, options);
        origin->Start();
        std::string url = origin->url();
        url.pop_back();
        nginx->SetCachingProxy(url);
    }
    // Passing {} removes the hook. A call already under way goes on with its own copy.
    void OnOrigin(std::function<void(const std::string&)> hook) {
        std::lock_guard lock(_hookMutex);
        _onOrigin = std::move(hook);
    }
    // What the client holds of base/f0..f2: the bytes and the version code of each.
    void ExpectRelease(const std::vector<std::string>& bodies, const std::vector<std::uint32_t>& codes) {
        const auto local = DownloadUtility::LoadPackages(res() / "tmp");
        ASSERT_NE(local.pkgs.Find("base"), nullptr);
        // Both vectors are indexed by file number, so a caller must give three entries in each.
        for (int i = 0; i < 3; ++i) {
            const std::string name = "f" + std::to_string(i) + ".bundle";
            EXPECT_EQ(ReadFile(res() / name), bodies[static_cast<std::size_t>(i)]) << name;
            const auto* asset = local.pkgs.Find("base")->assets.Find(name);
            ASSERT_NE(asset, nullptr) << name;
            EXPECT_EQ(asset->versionCode, codes[static_cast<std::size_t>(i)]) << name;
        }
    }

    std::unique_ptr<Hotboot::StaticFileServer> origin;

private:
    // Guards _onOrigin: the test sets it while the origin's answers, which go on while the test
    // waits for a process, read it.
    std::mutex _hookMutex;
    std::function<void(const std::string&)> _onOrigin;
};

TEST_F(EdgeCacheRunTest, AReleasePublishedMidUpdateIsSeenWholeOrNotAtAll) {
    Publish(2, {"--zip", "1"});
    ASSERT_EQ(Run({"--answer", "confirm"}).exitCode, 0);
    // Kept because release 3 leaves f2 alone, while the hook below overwrites it in "content" for
    // release 4.
    const std::string f2 = ReadFile(res() / "f2.bundle");

    Content("base", "f0.bundle", Body(40000, '3'));
    Content("base", "f1.bundle", Body(40000, '4'));
    Publish(3, {"--previous", cdn().string()});
    // -1 means that the hook has not published yet; this is both the guard against a second
    // publish and the sign that it ran.
    int published = -1;
    OnOrigin([&](const std::string& path) {
        if (path != "/3/db.bytes" || published != -1) return;
        // f0 changes again, f2 changes for the first time and f1 stays as in release 3, which
        // leads to the codes 4, 3 and 4 at the end.
        Content("base", "f0.bundle", Body(50000, '5'));
        Content("base", "f2.bundle", Body(50000, '6'));
        // The origin holds back its answer for release 3's manifest until this process has ended.
        // The exit code is stored and is checked once the client's run is over.
        published = RunProcess({TestSupport::HotbootBinary(), "publish", (dir.path() / "content").string(), "--out",
                                cdn().string(), "--version", "1.0.0", "--resv", "4", "--previous", cdn().string(),
                                "--base", base})
                        .exitCode;
    });
    // Throws away the requests of the first install, so the check for "/4/" looks at this update
    // alone.
    TakeRequests();
    const auto during = Run({"--yes"});
    // The hook refers to local variables of this test, so it must not stay set after them.
    OnOrigin({});
    ASSERT_EQ(during.exitCode, 0) << during.out << during.err;
    // A value of -1 here would mean that the manifest was not asked for at the origin and the test
    // had proved nothing.
    ASSERT_EQ(published, 0) << "release 4 was published while the client fetched release 3";
    ExpectRelease({Body(40000, '3'), Body(40000, '4'), f2}, {3, 3, 2});
    // The space before the slash ties the match to the start of the path. One request for release
    // 4 in this run would mean a mix of two releases.
    EXPECT_TRUE(Matching(TakeRequests(), " /4/").empty());

    // "versions.json" is revalidated at the edge, so the next start sees release 4 at once.
    const auto after = Run({"--yes"});
    ASSERT_EQ(after.exitCode, 0) << after.out << after.err;
    ExpectRelease({Body(50000, '5'), Body(40000, '4'), Body(50000, '6')}, {4, 3, 4});
    auto fetched = Matching(TakeRequests(), ".bundle");
    std::sort(fetched.begin(), fetched.end());
    // f1 is the same in releases 3 and 4, so it is not fetched again.
    EXPECT_EQ(fetched, (std::vector<std::string>{"GET /4/f0.bundle 200", "GET /4/f2.bundle 200"}));
}

}  // namespace
