#include "launcher/update/updator.hpp"

#include <limits>

#include "launcher/update/disk_space.hpp"
#include "tests/launcher/update/update_fixture.hpp"

namespace {

using TestSupport::FaultRule;
using UpdateTest::Asset;
using UpdateTest::Packages;

class UpdatorTest : public UpdateTest::UpdateFixture {
protected:
    void TearDown() override {
        updator.reset();
        DiskSpace::simulatedAvailable.reset();
        UpdateFixture::TearDown();
    }
    void Check() {
        updator = std::make_shared<Updator>(settings);
        updator->CheckUpdate();
    }
    bool RunUntilAsked() {
        const auto asked = questions.size();
        return RunUntil([&] { return questions.size() > asked || Finished(); });
    }

    // How many files the local manifest on disk lists under `pkg`.
    std::size_t Listed(const std::string& pkg = "base") const {
        const auto local = ReadLocal();
        const auto* package = local.pkgs.Find(pkg);
        return package ? package->assets.size() : 0;
    }
    // Publishes files one..count under "base", serves the manifest and confirms nothing: an
    // archive run takes no question.
    void PublishFiles(Packages& remote, int count) {
        for (int i = 1; i <= count; ++i) Publish(remote, "base", "file" + std::to_string(i) + ".bundle", std::to_string(i));
        ServeManifest(remote);
        AssetsController::StartZipFile = true;
    }

    UpdatorSettings settings;
    std::shared_ptr<Updator> updator;
};

TEST_F(UpdatorTest, WithoutALocalManifestEverythingIsFetchedRecordedAndReported) {
    Packages remote;
    Publish(remote, "base", "ui.bundle", std::string(300000, 'u'));
    Publish(remote, "dll", "Assembly-Main.dll", "code", 4);
    Publish(remote, "og", "present.bundle", "new");
    ServeManifest(remote);
    TestSupport::WriteFile(res() / "present.bundle", "old");  // no local manifest: fetched anyway

    Check();
    ASSERT_TRUE(RunUntilAsked());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].description, "检测到更新（0.3MB），是否下载？\n（建议在wifi环境下下载）");
    EXPECT_EQ(questions[0].confirmLabel, "确定");
    EXPECT_EQ(updator->totalCount, 3);
    EXPECT_EQ(updator->totalBytes, 300007u);
    EXPECT_TRUE(updator->havaDll);
    ASSERT_EQ(Sdk::Analytics::trackedEvents().size(), 1u);  // DownloadAssets: no archive this run

    questions[0].confirm.InvokeUnchecked();
    ASSERT_TRUE(RunUntil([&] { return progress.size() == 3; }));
    EXPECT_EQ(progress, (std::vector<std::vector<std::int32_t>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(Requests(), (std::vector<std::string>{"/a/7/db.bytes", "/a/3/ui.bundle", "/a/4/Assembly-Main.dll",
                                                    "/a/3/present.bundle"}));
    EXPECT_EQ(Stored("present.bundle"), "new");
    EXPECT_EQ(Stored("Assembly-Main.dll"), "code");
    EXPECT_EQ(ReadLocal(), remote);
}

TEST_F(UpdatorTest, AgreeingManifestsFetchOnlyTheFilesAbsentFromTheSearchPathAndTheBuiltInFolder) {
    Packages remote;
    Publish(remote, "base", "a.bundle", "aaaa");
    Publish(remote, "base", "builtin.bundle", "bb");
    Publish(remote, "dll", "gone.dll", "cccccc");
    Publish(remote, "og", "gone.bundle", "dd");
    ServeManifest(remote);
    // With both manifests equal no digest differs, so what gets fetched depends on which files
    // exist. Two are laid down below, one in each folder, which leaves gone.dll (6 bytes) and
    // gone.bundle (2 bytes): count 2, total 8.
    WriteLocal(remote);
    TestSupport::WriteFile(res() / "a.bundle", "aaaa");
    TestSupport::WriteFile(builtin() / "builtin.bundle", "bb");

    Check();
    ASSERT_TRUE(RunUntilAsked());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(updator->totalCount, 2);
    EXPECT_EQ(updator->totalBytes, 8u);
    EXPECT_FALSE(updator->havaDll) << "a code image found missing is not a changed one";
    questions[0].confirm.InvokeUnchecked();
    ASSERT_TRUE(RunUntil([&] { return progress.size() == 2; }));
    EXPECT_EQ(Requests(), (std::vector<std::string>{"/a/7/db.bytes", "/a/3/gone.dll", "/a/3/gone.bundle"}));
    EXPECT_EQ(ReadLocal(), remote);

    // Everything in place now: the next attempt ends at once with {0, 0, 0}, without a question.
    progress.clear();
    Check();
    ASSERT_TRUE(RunUntil([&] { return Finished(); }));
    EXPECT_EQ(progress, (std::vector<std::vector<std::int32_t>>{{0, 0, 0}}));
    EXPECT_EQ(questions.size(), 1u);
}

TEST_F(UpdatorTest, AChangedDigestOrAMissingPackageIsFetchedAndAnArchiveRunSkipsTheQuestion) {
    Packages local, remote;
    Publish(remote, "base", "same.bundle", "same");
    Publish(remote, "base", "case.bundle", "case");
    Publish(remote, "ot", "new.bundle", "new");
    local.pkgs["base"].assets.Set("same.bundle", *remote.pkgs["base"].assets.Find("same.bundle"));
    auto upper = *remote.pkgs["base"].assets.Find("case.bundle");
    for (auto& c : upper.md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    local.pkgs["base"].assets.Set("case.bundle", upper);
    WriteLocal(local);
    ServeManifest(remote);
    AssetsController::StartZipFile = true;
    Game::CompressZipFileFinish = true;

    Check();
    ASSERT_TRUE(RunUntil([&] { return progress.size() == 2; }));
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(Sdk::Analytics::trackedEvents().empty()) << "an archive installed this run reports no stage";
    EXPECT_EQ(Requests(), (std::vector<std::string>{"/a/7/db.bytes", "/a/3/case.bundle", "/a/3/new.bundle"}));
    EXPECT_EQ(ReadLocal().pkgs.Find("ot")->assets.size(), 1u);
}

TEST_F(UpdatorTest, AFailedTransferAsksAndTheRetryGoesOnWhileClosingQuits) {
    Packages remote;
    Publish(remote, "base", "one.bundle", "1");
    Publish(remote, "base", "two.bundle", "2");
    ServeManifest(remote);
    // The rule gives a single 503, so the retry gets the real body.
    server.SetFault("/a/3/two.bundle", FaultRule::Status(503, "", 1));
    AssetsController::StartZipFile = true;

    Check();
    ASSERT_TRUE(RunUntilAsked());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].description, "下载失败，请稍后再试");
    EXPECT_EQ(questions[0].confirmLabel, "重试");
    EXPECT_EQ(progress, (std::vector<std::vector<std::int32_t>>{{1, 2}}));
    ASSERT_NE(ReadLocal().pkgs.Find("base"), nullptr);
    EXPECT_EQ(ReadLocal().pkgs.Find("base")->assets.size(), 1u) << "the stored file is recorded at once";

    questions[0].confirm.InvokeUnchecked();
    ASSERT_TRUE(RunUntil([&] { return progress.size() == 2; }));
    // The count goes on from {1, 2} to {2, 2}; a retry that started over would report {1, 2}
    // again.
    EXPECT_EQ(progress.back(), (std::vector<std::int32_t>{2, 2}));
    EXPECT_EQ(ReadLocal(), remote);
    EXPECT_FALSE(player.quitRequested());
    questions[0].close.InvokeUnchecked();
    EXPECT_TRUE(player.quitRequested());
}

// The manifest's size bounds what the server may send for a file: an endless body fails the
// transfer instead of filling the disk, and nothing is stored or recorded.
TEST_F(UpdatorTest, ABodyLongerThanTheManifestSaysFailsTheTransferAndStoresNothing) {
    Packages remote;
    Publish(remote, "base", "one.bundle", "one body");
    ServeManifest(remote);
    server.SetFault("/a/3/one.bundle", FaultRule::Of(TestSupport::Fault::Endless));
    AssetsController::StartZipFile = true;

    Check();
    ASSERT_TRUE(RunUntilAsked());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].description, "下载失败，请稍后再试");
    EXPECT_TRUE(progress.empty());
    EXPECT_FALSE(std::filesystem::exists(res() / "one.bundle"));
    // Not even an empty "base" package is recorded after the failure.
    EXPECT_EQ(ReadLocal().pkgs.Find("base"), nullptr);
}

TEST_F(UpdatorTest, AnUnreadableServerManifestIsDeletedAndTheRetryFetchesItAgain) {
    server.AddFile("/a/7/db.bytes", "\xff\xff\xff not a manifest");
    TestSupport::WriteFile(res() / "tmp", "\x0a\xff garbage");  // an unreadable local one counts as absent
    Check();
    ASSERT_TRUE(RunUntilAsked());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].description, "下载失败，请稍后再试");
    // A bad copy left on disk could be read again by the retry; the two db.bytes requests below
    // show that it is fetched anew.
    EXPECT_FALSE(std::filesystem::exists(res() / "db.bytes"));

    Packages remote;
    Publish(remote, "base", "one.bundle", "1");
    ServeManifest(remote);
    // Set before the retry, so that it goes on to the download without a confirm question that
    // this test would not answer.
    AssetsController::StartZipFile = true;
    questions[0].confirm.InvokeUnchecked();
    ASSERT_TRUE(RunUntil([&] { return progress.size() == 1; }));
    EXPECT_EQ(Requests(), (std::vector<std::string>{"/a/7/db.bytes", "/a/7/db.bytes", "/a/3/one.bundle"}));
    EXPECT_EQ(ReadLocal(), remote);
}

TEST_F(UpdatorTest, ATransferThatDoesNotFitAsksForSpaceAndTheRetryChecksAgain) {
    Packages remote;
    Publish(remote, "base", "one.bundle", "1");
    ServeManifest(remote);
    AssetsController::StartZipFile = true;
    settings.diskSpaceMargin = std::numeric_limits<std::uint64_t>::max() / 2;

    Check();
    ASSERT_TRUE(RunUntilAsked());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].description, "存储空间不足，请清理后重试");
    EXPECT_EQ(questions[0].confirmLabel, "重试");
    questions[0].confirm.InvokeUnchecked();
    ASSERT_TRUE(RunUntilAsked());
    EXPECT_EQ(questions.size(), 2u) << "still no room: asked again";
    EXPECT_EQ(Requests(), (std::vector<std::string>{"/a/7/db.bytes"}));

    updator->settings.diskSpaceMargin = 0;
    questions[1].confirm.InvokeUnchecked();
    ASSERT_TRUE(RunUntil([&] { return progress.size() == 1; }));
    EXPECT_EQ(Stored("one.bundle"), "1");
}

// The manifest is written per batch: at each progress event it lists the files of the batches
// filled so far, and every file at the last one.
TEST_F(UpdatorTest, TheLocalManifestListsTheStoredFilesPerBatchAndAllOfThemAtTheEnd) {
    Packages remote;
    PublishFiles(remote, 5);
    settings.recordBatchFiles = 2;
    settings.recordBatchSeconds = 1000;
    std::vector<std::size_t> listed;
    const Framework::Event::CallbackWithIntParams onListed = [&](const std::vector<std::int32_t>&) {
        listed.push_back(Listed());
    };
    Framework::Event::EventCenter::Observe(DownloadEventDefinition::UpdatorProgress, onListed);

    Check();
    ASSERT_TRUE(RunUntil([&] { return progress.size() == 5; }));
    EXPECT_EQ(listed, (std::vector<std::size_t>{0, 2, 2, 4, 5}));
    EXPECT_EQ(ReadLocal(), remote);
}

// A batch that does not fill up is written once its time is up, so a stalled transfer does not
// hold back the records of what it stored.
TEST_F(UpdatorTest, AStoredFileIsListedOnceTheBatchTimeIsUpThoughTheNextFileStalls) {
    Packages remote;
    PublishFiles(remote, 2);
    server.SetFault("/a/3/file2.bundle", FaultRule::Of(TestSupport::Fault::SlowFirstByte));
    settings.recordBatchSeconds = 0.5f;

    Check();
    ASSERT_TRUE(RunUntil([&] { return progress.size() == 1; }));
    EXPECT_EQ(Listed(), 0u);
    player.Advance(0.4);
    EXPECT_EQ(Listed(), 0u);
    player.Advance(0.2);
    EXPECT_EQ(Listed(), 1u);

    server.Release();
    ASSERT_TRUE(RunUntil([&] { return progress.size() == 2; }));
    EXPECT_EQ(ReadLocal(), remote);
}

// Before the failure is reported, and when the driver goes in the middle of a batch, the files
// stored so far are listed; the rest keep what they had.
TEST_F(UpdatorTest, AFailureOrTheDriverGoingInTheMiddleOfABatchListsTheFilesStoredBeforeIt) {
    Packages remote;
    PublishFiles(remote, 4);
    Packages local = remote;
    local.pkgs["base"].assets.Set("file3.bundle", Asset{2, UpdateTest::Md5("old"), 3, 1});
    local.pkgs["base"].assets.Set("file4.bundle", Asset{2, UpdateTest::Md5("old"), 3, 1});
    local.pkgs["base"].assets.Set("file1.bundle", Asset{2, UpdateTest::Md5("old"), 3, 1});
    local.pkgs["base"].assets.Set("file2.bundle", Asset{2, UpdateTest::Md5("old"), 3, 1});
    WriteLocal(local);
    server.SetFault("/a/3/file3.bundle", FaultRule::Status(503, "", 1));
    settings.recordBatchSeconds = 1000;

    Check();
    ASSERT_TRUE(RunUntilAsked());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].description, "下载失败，请稍后再试");
    auto listed = ReadLocal().pkgs.Find("base")->assets;
    EXPECT_EQ(listed.Find("file1.bundle")->versionCode, 3u);
    EXPECT_EQ(listed.Find("file2.bundle")->versionCode, 3u);
    EXPECT_EQ(listed.Find("file3.bundle")->versionCode, 2u) << "the failed file keeps its record";

    // The retry stores file4 (file3 waits at the tail, held back now); the driver then goes.
    server.SetFault("/a/3/file3.bundle", FaultRule::Of(TestSupport::Fault::SlowFirstByte));
    questions[0].confirm.InvokeUnchecked();
    ASSERT_TRUE(RunUntil([&] { return progress.size() == 3; }));
    EXPECT_EQ(ReadLocal().pkgs.Find("base")->assets.Find("file4.bundle"), nullptr) << "not yet listed";
    updator.reset();
    listed = ReadLocal().pkgs.Find("base")->assets;
    EXPECT_EQ(listed.Find("file4.bundle")->versionCode, 3u);
    EXPECT_EQ(listed.Find("file3.bundle")->versionCode, 2u);
    server.Release();
}

// While the transfer runs, the manifest on disk has no records of the files being replaced: a crash
// after a file was replaced cannot leave its old digest listed, which a release rolled back to the
// old content would match. A failure puts back the records of the files that were not replaced.
TEST_F(UpdatorTest, TheRecordsOfTheFilesBeingReplacedAreLeftOutWhileTheTransferRunsAndComeBackOnAFailure) {
    Packages remote;
    Publish(remote, "base", "kept.bundle", "kept");
    Publish(remote, "base", "held.bundle", "held");
    Publish(remote, "base", "failing.bundle", "failing");
    Publish(remote, "og", "new.bundle", "new");
    ServeManifest(remote);
    Packages local;
    local.pkgs["base"].assets.Set("held.bundle", Asset{2, UpdateTest::Md5("old held"), 8, 1});
    local.pkgs["base"].assets.Set("kept.bundle", *remote.pkgs["base"].assets.Find("kept.bundle"));
    local.pkgs["base"].assets.Set("failing.bundle", Asset{2, UpdateTest::Md5("old failing"), 11, 1});
    local.pkgs["dll"].assets.Set("local-only.dll", Asset{2, UpdateTest::Md5("code"), 4, 1});
    WriteLocal(local);
    TestSupport::WriteFile(res() / "kept.bundle", "kept");
    server.SetFault("/a/3/held.bundle", FaultRule::Of(TestSupport::Fault::SlowFirstByte));
    server.SetFault("/a/3/failing.bundle", FaultRule::Status(503, "", 1));
    AssetsController::StartZipFile = true;

    Check();
    ASSERT_TRUE(RunUntil([&] { return Requests().size() == 2; })) << "the transfer has started";
    Packages leftOut = local;
    leftOut.pkgs["base"].assets.Remove("held.bundle");
    leftOut.pkgs["base"].assets.Remove("failing.bundle");
    EXPECT_EQ(ReadLocal(), leftOut);

    server.Release();
    ASSERT_TRUE(RunUntilAsked());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].description, "下载失败，请稍后再试");
    Packages afterFailure = local;
    afterFailure.pkgs["base"].assets.Set("held.bundle", *remote.pkgs["base"].assets.Find("held.bundle"));
    EXPECT_EQ(ReadLocal(), afterFailure) << "held is stored; failing and new keep what they had";

    // The retry leaves out again what is still to be replaced, before anything is fetched.
    questions[0].confirm.InvokeUnchecked();
    Packages retrying = afterFailure;
    retrying.pkgs["base"].assets.Remove("failing.bundle");
    EXPECT_EQ(ReadLocal(), retrying);
    ASSERT_TRUE(RunUntil([&] { return progress.size() == 3; }));
    Packages done = remote;
    done.pkgs["dll"] = local.pkgs["dll"];
    EXPECT_EQ(ReadLocal(), done);
}

}  // namespace

namespace {

// A name listed in two packages is one file: with one digest it is fetched once and recorded in
// both; with two digests the manifest is refused before anything is fetched, and the retry fetches
// the manifest again.
TEST_F(UpdatorTest, ANameInTwoPackagesIsOneFileAndTwoDigestsRefuseTheManifest) {
    Packages remote;
    Publish(remote, "base", "shared.bundle", "shared");
    remote.pkgs["og"].assets.Set("shared.bundle", *remote.pkgs["base"].assets.Find("shared.bundle"));
    ServeManifest(remote);
    AssetsController::StartZipFile = true;
    Check();
    ASSERT_TRUE(RunUntil([&] { return !progress.empty(); }));
    EXPECT_EQ(Requests(), (std::vector<std::string>{"/a/7/db.bytes", "/a/3/shared.bundle"}));
    EXPECT_EQ(progress, (std::vector<std::vector<std::int32_t>>{{1, 1}}));
    EXPECT_EQ(ReadLocal(), remote);

    remote.pkgs["og"].assets.Set("shared.bundle", Asset{4, UpdateTest::Md5("other"), 5, 1});
    server.AddFile("/a/4/shared.bundle", "other");
    ServeManifest(remote);
    progress.clear();
    Check();
    ASSERT_TRUE(RunUntilAsked());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].description, "下载失败，请稍后再试");
    EXPECT_FALSE(std::filesystem::exists(res() / "db.bytes")) << "the refused manifest is deleted";
    questions[0].confirm.InvokeUnchecked();
    ASSERT_TRUE(RunUntilAsked());
    EXPECT_EQ(questions.size(), 2u) << "still refused: asked again";
    EXPECT_EQ(Requests(), (std::vector<std::string>{"/a/7/db.bytes", "/a/3/shared.bundle", "/a/7/db.bytes", "/a/7/db.bytes"}));
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(Stored("shared.bundle"), "shared");
}

// Files replaced in place need room for the bodies in flight, not for their sum.
TEST_F(UpdatorTest, AnInPlaceUpdateThatFitsIsNotRefused) {
    Packages local, remote;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bundle";
        Publish(local, "base", name, std::string(1000, 'a'));
        TestSupport::WriteFile(res() / name, std::string(1000, 'a'));
        Publish(remote, "base", name, std::string(1000, 'b'), 4);
    }
    WriteLocal(local);
    ServeManifest(remote);
    AssetsController::StartZipFile = true;
    settings.diskSpaceMargin = 0;
    DiskSpace::simulatedAvailable = 7 * 1000 + 500;  // the sum, 10000, would not fit
    Check();
    ASSERT_TRUE(RunUntil([&] { return progress.size() == 10 || !questions.empty(); }));
    EXPECT_TRUE(questions.empty()) << questions.front().description;
    EXPECT_EQ(ReadLocal(), remote);

    // A new file has no old bytes to give back.
    Publish(remote, "base", "new.bundle", std::string(8000, 'n'), 4);
    ServeManifest(remote);
    progress.clear();
    Check();
    ASSERT_TRUE(RunUntilAsked());
    EXPECT_TRUE(progress.empty());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].description, "存储空间不足，请清理后重试");
}

}  // namespace
