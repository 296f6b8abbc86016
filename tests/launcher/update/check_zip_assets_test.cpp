/*
 * Runs CheckZipAssets against a local fault server and checks the requests it sends, the events it
 * raises and what it leaves on disk. A download asks for the size with a HEAD, then fetches what
 * is missing from zipFile.zip, trusting the bytes on disk only if the version and size kept in
 * PlayerPrefs match. The later tests need no server: they put an archive or its manifest in place
 * themselves and check which packages and files end up in the local manifest. The events are
 * collected in members of the fixture, which keep growing over several runs unless a test clears
 * them.
 */
#include "launcher/update/check_zip_assets.hpp"

#include "framework/core/empty.hpp"
#include "tests/launcher/update/update_fixture.hpp"

namespace {

using TestSupport::Fault;
using TestSupport::FaultRule;
using UpdateTest::Packages;

// The 5 is the version that Make passes, so the two have to change together.
const std::string kPath = "/zip/5/zipFile.zip";

std::string Body(std::size_t size) {
    std::string body(size, '\0');
    // The letters step by 7 and repeat after 26, giving a, h, o, v, c. The byte at 300 is 'u'
    // (2100 % 26 is 20), so a resume that started over with the first byte would not match.
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + (i * 7) % 26);
    return body;
}

class CheckZipAssetsTest : public UpdateTest::UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        // DownloadFile is a routine and needs a component to run on; an empty one serves.
        host = Engine::GameObject::Create("host")->AddComponent<Framework::Empty>();
    }
    std::unique_ptr<CheckZipAssets> Make(std::vector<std::string> bases) {
        auto zip = std::make_unique<CheckZipAssets>(res().string(), std::move(bases), "5");
        // The handlers capture the fixture, so the object returned must not outlive it; as a local
        // of a test it does not.
        zip->DownloadProgressChanged.Add([this](const CheckZipAssets::DownloadProgressEventArgs& e) { reports.push_back(e); });
        zip->DownloadProgressCompleted.Add([this] { ++completed; });
        zip->DownloadFailed.Add([this](const std::string& error) { failures.push_back(error); });
        return zip;
    }
    // Bytes already on disk from an earlier run of the download of `version` and `size`.
    void Leftover(const std::string& bytes, const std::string& version, std::uint64_t size) {
        TestSupport::WriteFile(res() / "zipFile.zip", bytes);
        // The file and both keys go together: a resume needs the version and the size to match,
        // and the table below breaks them one at a time.
        Engine::PlayerPrefs::SetString(CheckZipAssets::PartVersionKey, version);
        Engine::PlayerPrefs::SetString(CheckZipAssets::PartSizeKey, std::to_string(size));
    }
    // True means that the routine ended in time, not that the download worked. A run that fails at
    // the last base returns true as well, so the tests also look at completed and failures.
    bool Run(CheckZipAssets& zip) {
        auto handle = host->StartCoroutine(zip.DownloadFile());
        return RunUntil([&] { return !handle.IsRunning(); });
    }
    std::vector<std::string> Ranges(const std::string& base) const {
        std::vector<std::string> ranges;
        for (const auto& request : server.requests()) {
            if (request.target != base + kPath) continue;
            auto range = request.headers.find("range");
            // A request without a range keeps the space after its method, which is why the
            // expected lists say "HEAD " with a blank at the end.
            ranges.push_back(request.method + " " + (range == request.headers.end() ? "" : range->second));
        }
        return ranges;
    }
    std::string Archive() const { return TestSupport::ReadFile(res() / "zipFile.zip"); }

    Framework::Empty* host = nullptr;
    std::vector<CheckZipAssets::DownloadProgressEventArgs> reports;
    std::vector<std::string> failures;
    int completed = 0;
};

TEST_F(CheckZipAssetsTest, LeftoverBytesOnDiskAreResumedKeptOrDiscarded) {
    const std::string body = Body(1000);
    struct Case {
        const char* name;
        std::string onDisk, version;
        std::uint64_t size;
        std::vector<std::string> ranges;
    };
    // The end of the range is the archive size, 1000, though the last byte is number 999; HTTP
    // lets a range end beyond the body and serves what there is. Another version, another size or
    // 1004 bytes on disk for 1000 announced make the download start at byte 0.
    const Case cases[] = {
        {"resumed after its 300 bytes", body.substr(0, 300), "5", 1000, {"HEAD ", "GET bytes=300-1000"}},
        {"already whole: no transfer", body, "5", 1000, {"HEAD "}},
        {"of another archive version", body.substr(0, 300), "4", 1000, {"HEAD ", "GET bytes=0-1000"}},
        {"of another archive size", body.substr(0, 300), "5", 999, {"HEAD ", "GET bytes=0-1000"}},
        {"longer than announced", body + "tail", "5", 1000, {"HEAD ", "GET bytes=0-1000"}},
        {"without a record", "", "", 0, {"HEAD ", "GET bytes=0-1000"}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server keeps its list of requests from case to case, so a base of its own separates
        // the requests of each case.
        const std::string base = "/k" + std::to_string(index++);
        server.AddFile(base + kPath, body);
        completed = 0;
        // The case before leaves a whole archive recorded as version 5 and size 1000. Without this
        // clearing the next one would find it and transfer nothing.
        Engine::PlayerPrefs::DeleteAll();
        std::filesystem::remove(res() / "zipFile.zip");
        // An empty version stands for a start with neither file nor keys.
        if (!c.version.empty()) Leftover(c.onDisk, c.version, c.size);
        auto zip = Make({server.baseUrl() + base});
        ASSERT_TRUE(Run(*zip));
        EXPECT_EQ(Ranges(base), c.ranges);
        EXPECT_EQ(completed, 1);
        EXPECT_EQ(Archive(), body);
        EXPECT_EQ(zip->fileSize, 1000u);
        // Whatever the keys held before, they now describe the archive just fetched, so a later
        // run can tell whose bytes are on disk.
        EXPECT_EQ(Engine::PlayerPrefs::GetString(CheckZipAssets::PartVersionKey), "5");
        EXPECT_EQ(Engine::PlayerPrefs::GetString(CheckZipAssets::PartSizeKey), "1000");
    }
}

TEST_F(CheckZipAssetsTest, BytesReachTheFileAsTheyArriveAndProgressComesOnceASecond) {
    const std::string body = Body(200000);
    server.AddFile("/a" + kPath, body);
    server.SetFault("/a" + kPath, [] {
        auto rule = FaultRule::Of(Fault::StallMidBody);
        // The split counts bytes of the answer, not of the archive: the request starts at 100000,
        // and 50000 more bring the file to the 150000 awaited below.
        rule.splitAt = 50000;
        return rule;
    }());
    Leftover(body.substr(0, 100000), "5", 200000);
    auto zip = Make({server.baseUrl() + "/a"});
    auto handle = host->StartCoroutine(zip->DownloadFile());
    ASSERT_TRUE(RunUntil([&] { return std::filesystem::file_size(res() / "zipFile.zip") == 150000; }));
    // Drops the reports from before the stall, so that those left all come from the time when
    // nothing arrives.
    reports.clear();
    player.Advance(2.5);
    // In 2.5 seconds a report per second falls two or three times, depending on where in its
    // second the clock stood.
    ASSERT_GE(reports.size(), 2u);
    EXPECT_LE(reports.size(), 3u);
    for (const auto& report : reports) {
        EXPECT_EQ(report.downloadedBytes, 150000u);
        EXPECT_EQ(report.totalBytes, 200000u);
    }
    // The speed covers the last interval, not the whole run; an average since the start would
    // still be above zero here.
    EXPECT_EQ(reports.back().downloadSpeed, 0.0f) << "nothing arrived in the last second";
    server.Release();
    ASSERT_TRUE(RunUntil([&] { return !handle.IsRunning(); }));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(Archive(), body);
    EXPECT_EQ(reports.back().downloadedBytes, 200000u);
}

TEST_F(CheckZipAssetsTest, AServerIgnoringTheRangeReplacesTheFileFromByteZero) {
    const std::string body = Body(1000);
    server.AddFile("/a" + kPath, body);
    // The answer carries the whole archive although the request asked for the part after byte 300.
    // Appended to the leftover it would make 1300 bytes.
    server.SetFault("/a" + kPath, FaultRule::Of(Fault::IgnoreRange));
    Leftover(body.substr(0, 300), "5", 1000);
    auto zip = Make({server.baseUrl() + "/a"});
    ASSERT_TRUE(Run(*zip));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(Archive(), body) << "the whole body is not appended after the partial file";
}

TEST_F(CheckZipAssetsTest, FailuresMoveAlongTheBasesResumingFromDiskAndTheLastOneReports) {
    const std::string body = Body(100000);
    for (const char* base : {"/a", "/b", "/c"}) server.AddFile(base + kPath, body);
    server.SetFault("/a" + kPath, FaultRule::Status(404));              // the size query fails
    server.SetFault("/b" + kPath, [] {                                   // cut after 40000 bytes
        auto rule = FaultRule::Of(Fault::ResetMidBody);
        rule.splitAt = 40000;
        return rule;
    }());
    server.SetFault("/c" + kPath, FaultRule::Of(Fault::NoLength));      // no size to read
    auto zip = Make({server.baseUrl() + "/a", server.baseUrl() + "/b", server.baseUrl() + "/c"});
    ASSERT_TRUE(Run(*zip));
    EXPECT_EQ(Ranges("/a"), (std::vector<std::string>{"HEAD "}));
    EXPECT_EQ(Ranges("/b"), (std::vector<std::string>{"HEAD ", "GET bytes=0-100000"}));
    // Without a length the HEAD gives no size, so this base is given up before any GET.
    EXPECT_EQ(Ranges("/c"), (std::vector<std::string>{"HEAD "}));
    EXPECT_EQ(completed, 0);
    // Three bases failed but one failure is raised, after the last of them.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(zip->remoteUrlIndex, 0);
    EXPECT_EQ(Archive(), body.substr(0, 40000)) << "what arrived is kept";

    // The retry starts at the first base again and goes on after the bytes on disk.
    server.ClearFault("/a" + kPath);
    ASSERT_TRUE(Run(*zip));
    // The first HEAD belongs to the failed run. The 40000 bytes came from the second base, yet the
    // first one goes on after them: a resume depends on version and size, not on the address.
    EXPECT_EQ(Ranges("/a"), (std::vector<std::string>{"HEAD ", "HEAD ", "GET bytes=40000-100000"}));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(Archive(), body);
}

// With a concurrency above one the rest of the archive comes in ranges side by side, appended in
// order; a server that answers a range with the whole archive gets one request for it, and a range
// cut off moves to the next base, which resumes after what was appended.
TEST_F(CheckZipAssetsTest, RangesInParallelAreAppendedInOrderAndResumable) {
    const std::uint64_t mib = CheckZipAssets::kRangeBytes;
    const std::string body = Body(3 * mib + 12345);
    const std::string size = std::to_string(body.size());
    struct Case {
        const char* what;
        std::optional<FaultRule> fault;  // on the first base
        std::vector<std::string> firstBase;
        std::vector<std::string> secondBase;  // the ranges' order aside
    };
    auto range = [](std::uint64_t from, std::uint64_t to) { return "GET bytes=" + std::to_string(from) + "-" + std::to_string(to); };
    auto cutOnce = FaultRule::Of(Fault::ResetMidBody, 2);  // the HEAD and one range
    std::vector<std::string> ranges = {"HEAD "};
    // Here the ends are inclusive, hence the minus one, and the last range stops at the last byte.
    // With a kRangeBytes of 1 MiB the starts are 100000, 1148576 and 2197152, and the last end is
    // 3158072.
    for (std::uint64_t from = 100000; from < body.size(); from += mib) ranges.push_back(range(from, std::min<std::uint64_t>(from + mib, body.size()) - 1));
    const Case cases[] = {
        {"ranges", std::nullopt, ranges, {}},
        {"ranges ignored", FaultRule::Of(Fault::IgnoreRange), {"HEAD ", "GET bytes=100000-" + size}, {}},
        {"a range cut off", cutOnce, {"HEAD ", range(100000, 100000 + mib - 1)}, {"HEAD "}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The declarators are evaluated in order, so the first case uses /r0 and /r1 and the next
        // /r2 and /r3.
        const std::string a = "/r" + std::to_string(index++), b = "/r" + std::to_string(index++);
        server.AddFile(a + kPath, body);
        server.AddFile(b + kPath, body);
        if (c.fault) server.SetFault(a + kPath, *c.fault);
        completed = 0;
        Leftover(body.substr(0, 100000), "5", body.size());
        auto zip = Make({server.baseUrl() + a, server.baseUrl() + b});
        zip->concurrency = 4;
        ASSERT_TRUE(Run(*zip));
        EXPECT_EQ(completed, 1);
        EXPECT_TRUE(failures.empty());
        // Comparing inside EXPECT_TRUE keeps the archive's bytes out of the failure message.
        EXPECT_TRUE(Archive() == body) << "the archive comes whole and in order";
        auto firstBase = Ranges(a);
        // Ranges sent side by side reach the server in any order, so they are sorted; the HEAD
        // comes before them and stays in front.
        std::sort(firstBase.begin() + 1, firstBase.end());
        auto expected = c.firstBase;
        std::sort(expected.begin() + 1, expected.end());
        // How many ranges were under way when the run gave them up depends on timing, so these two
        // cases check just the requests that timing cannot change.
        if (std::string(c.what) == "ranges ignored") {
            // The ranges in flight were abandoned; one request takes the whole archive from byte 0.
            EXPECT_EQ(firstBase.front(), "HEAD ");
            EXPECT_EQ(Ranges(a).back(), "GET bytes=100000-" + size);
        } else if (std::string(c.what) == "a range cut off") {
            // Whatever else was in flight was abandoned; the second base goes on after what was appended.
            EXPECT_EQ(Ranges(b).front(), "HEAD ");
            EXPECT_GT(Ranges(b).size(), 1u);
        } else {
            EXPECT_EQ(firstBase, expected);
            EXPECT_EQ(Ranges(b), c.secondBase);
        }
    }
}

TEST_F(CheckZipAssetsTest, TheMergeTakesTheArchivesPackagesAndKeepsTheOthers) {
    // The three kinds of package: "base" is on both sides, "x" is local alone and "og" is in the
    // archive alone.
    Packages local, archive;
    local.pkgs["base"].assets.Set("old.bundle", {1, "x", 1, 1});
    local.pkgs["x"].assets.Set("x.bundle", {1, "y", 1, 1});
    archive.pkgs["base"].assets.Set("new.bundle", {2, "z", 2, 1});
    archive.pkgs["og"].assets.Set("og.bundle", {2, "w", 2, 1});
    WriteLocal(local);
    auto zip = Make({});
    zip->SaveAssetFile();
    EXPECT_EQ(ReadLocal(), local) << "no archive manifest: nothing written";

    ASSERT_TRUE(DownloadUtility::WritePackagesFile(res() / "zipfile", archive));
    zip->SaveAssetFile();
    const Packages merged = ReadLocal();
    std::vector<std::string> names;
    for (const auto& [name, package] : merged.pkgs) names.push_back(name);
    // The local packages keep their places and the missing ones are added behind them, even those
    // the archive does not have, such as "rawdata", which stays empty.
    EXPECT_EQ(names, (std::vector<std::string>{"base", "x", "underline", "ot", "og", "rawdata"}));
    // The package is replaced as a whole: old.bundle is gone and not merged with new.bundle.
    EXPECT_EQ(*merged.pkgs.Find("base"), *archive.pkgs.Find("base"));
    EXPECT_EQ(*merged.pkgs.Find("og"), *archive.pkgs.Find("og"));
    EXPECT_EQ(*merged.pkgs.Find("x"), *local.pkgs.Find("x"));
    EXPECT_TRUE(merged.pkgs.Find("rawdata")->assets.empty());
}

// The downloaded archive's manifest is read from the archive; the install records only the files
// that were written and writes the archive manifest after the local one, so its presence means
// the merge is done.
TEST_F(CheckZipAssetsTest, TheInstallRecordsTheWrittenFilesAndWritesTheArchiveManifestLast) {
    Packages archive;
    archive.pkgs["base"].assets.Set("a.bundle", {2, UpdateTest::Md5("a"), 1, 1});
    // Listed in the manifest, but neither packed below nor named as written, so it must not be
    // recorded.
    archive.pkgs["base"].assets.Set("b.bundle", {2, UpdateTest::Md5("b"), 1, 1});
    archive.pkgs["other"].assets.Set("c.bundle", {2, UpdateTest::Md5("c"), 1, 1});
    auto zip = Make({});
    std::string problem;
    EXPECT_FALSE(zip->ReadArchiveManifest(&problem)) << "no archive yet";
    ZipHelper writer;
    const auto bytes = archive.ToByteArray();
    ASSERT_TRUE(writer.CompressFiles(std::vector<ZipHelper::Entry>{{"a.bundle", {}, {'a'}}, {"zipfile", {}, bytes}},
                                     (res() / "zipFile.zip").string()));
    ASSERT_TRUE(zip->ReadArchiveManifest(&problem)) << problem;
    const auto listed = zip->ListedEntries();
    // a.bundle and b.bundle count; c.bundle is left out because its package, "other", is not one
    // the merge takes.
    EXPECT_EQ(listed.size(), 2u) << "the files of the packages the merge takes";
    EXPECT_EQ(listed.at("a.bundle").md5, UpdateTest::Md5("a"));

    ASSERT_TRUE(zip->InstallUnpacked({"a.bundle"}, &problem)) << problem;
    const Packages local = ReadLocal();
    EXPECT_EQ(local.pkgs.Find("base")->assets.size(), 1u);
    EXPECT_NE(local.pkgs.Find("base")->assets.Find("a.bundle"), nullptr);
    EXPECT_EQ(local.pkgs.Find("other"), nullptr);
    // The archive's manifest is stored complete, with b.bundle and "other", although the local one
    // records a.bundle alone.
    EXPECT_EQ(DownloadUtility::LoadPackages(res() / "zipfile"), archive);

    // The new archive lacks its manifest entry while the manifest on disk from the install is
    // still there. Reading must fail all the same, as it goes by the archive.
    ASSERT_TRUE(writer.CompressFiles(std::vector<ZipHelper::Entry>{{"a.bundle", {}, {'a'}}}, (res() / "zipFile.zip").string()));
    EXPECT_FALSE(zip->ReadArchiveManifest(&problem));
    EXPECT_NE(problem.find("the archive has no such entry"), std::string::npos) << problem;
}

// After a start cut off between the unpacking and the merge, the files on disk that hold what the
// archive manifest lists are recorded; the others are left for the update to fetch.
TEST_F(CheckZipAssetsTest, UnrecordedFilesOfAnInstalledArchiveAreRecordedFromWhatIsOnDisk) {
    Packages archive, local;
    // The digest and size listed are those of the file's own name, so a file that holds its name
    // as content matches its entry.
    for (const char* name : {"kept.bundle", "lost.bundle", "damaged.bundle", "missing.bundle"})
        archive.pkgs["base"].assets.Set(name, {2, UpdateTest::Md5(name), static_cast<std::uint32_t>(std::string(name).size()), 1});
    archive.pkgs["base"].assets.Set("unverified.bundle", {2, "", 3, 1});
    archive.pkgs["x"].assets.Set("x.bundle", {2, UpdateTest::Md5("x.bundle"), 8, 1});
    ASSERT_TRUE(DownloadUtility::WritePackagesFile(res() / "zipfile", archive));
    local.pkgs["base"].assets.Set("kept.bundle", {5, "newer", 11, 1});
    WriteLocal(local);
    for (const char* name : {"kept.bundle", "lost.bundle", "x.bundle"}) TestSupport::WriteFile(res() / name, name);
    // "damaged.bundle" has 14 letters, so the size agrees and the digest alone gives the file
    // away.
    TestSupport::WriteFile(res() / "damaged.bundle", std::string(14, '?'));  // the listed size, other bytes
    TestSupport::WriteFile(res() / "unverified.bundle", "abc");

    auto zip = Make({});
    // The two are lost.bundle and unverified.bundle. The others are already recorded, damaged,
    // absent or in a package that is not taken.
    EXPECT_EQ(zip->RecordUnpackedFiles(), 2u);
    const Packages recorded = ReadLocal();
    const auto& base = recorded.pkgs.Find("base")->assets;
    EXPECT_EQ(base.Find("kept.bundle")->md5, "newer") << "a record is never replaced";
    EXPECT_EQ(*base.Find("lost.bundle"), *archive.pkgs.Find("base")->assets.Find("lost.bundle"));
    // Its entry lists no digest, so a file of the listed 3 bytes is enough.
    EXPECT_NE(base.Find("unverified.bundle"), nullptr);
    EXPECT_EQ(base.Find("damaged.bundle"), nullptr);
    EXPECT_EQ(base.Find("missing.bundle"), nullptr);
    EXPECT_EQ(recorded.pkgs.Find("x"), nullptr) << "not a package the merge takes";
    EXPECT_EQ(zip->RecordUnpackedFiles(), 0u) << "nothing left to record";
}

}  // namespace
