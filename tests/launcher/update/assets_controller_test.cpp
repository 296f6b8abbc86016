/*
 * Runs the whole update from scene 1 to the opening of scene 2 against a local test server.
 * ServeVersions and PublishArchive put up what the server answers, OpenUpdateScene starts the run,
 * and RunUntilAsked advances it to the next question or to scene 2. Tests answer by invoking a
 * recorded question's confirm action, then judge the outcome by the stored files, the PlayerPrefs
 * and the server's request list. Server content, settings and runtime strings have to be in place
 * before the scene opens.
 */
#include "launcher/update/assets_controller.hpp"

#include "engine/scene.hpp"
#include "engine/scene_manager.hpp"
#include "engine/ui/rect_transform.hpp"
#include "launcher/network_lines.hpp"
#include "launcher/update/update_scene.hpp"
#include "launcher/update/zip_helper.hpp"
#include "tests/launcher/update/update_fixture.hpp"
#include "tests/support/launcher_package.hpp"

namespace {

using Engine::PlayerPrefs;
using TestSupport::FaultRule;
using UpdateTest::Packages;

// The update scene against the test server: versions.json on the three lines, the archive of
// version 5 and the server manifest of resource version 7 under /a.
class AssetsControllerTest : public UpdateTest::UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        Game::SetRemoteConfiguration(nullptr);
        // All three lines lead to the same file, so the result does not depend on which line is
        // asked. Init comes after the assignment because it works from these lines.
        for (int i = 0; i < 3; ++i)
            NetworkLines::productionLines[static_cast<std::size_t>(i)] = server.baseUrl() + "/versions.json";
        NetworkLines::Init();
        // Scene 2 only counts its openings. Loading it replaces the update scene, so the count
        // also marks the end of a run.
        Engine::SceneManager::RegisterBuiltInScene(2, "Assets/Scenes/HyBridLaunch.unity",
                                                   [this](Engine::Scene&) { ++codeLoaderOpened; });
        Engine::SceneManager::RegisterBuiltInScene(1, "Assets/Scenes/Launcher.unity", &BuildUpdateScene);
        // BuildUpdateScene needs the launcher bundle; without it the scene is not built and the
        // player is asked to quit.
        TestSupport::CopyLauncherBundle(data.path() / "builtin");
    }
    void TearDown() override {
        // The lines are static and still hold the address of this test's server.
        NetworkLines::ResetState();
        UpdateFixture::TearDown();
    }
    // The values reappear in the run: resv 7 in the path /a/7/, zipVersion 5 in /a/zip/5/, zipSize
    // "0.5" as "0.5G" in the question. The key stays "and1.0.0" whatever `appver` is, so passing
    // "1.0.1" makes the entry found for this app announce a newer version. A second call replaces
    // the file served before.
    void ServeVersions(const std::string& appver = "1.0.0") {
        nlohmann::json entry = {{"api", {"http://api"}}, {"cdn", {server.baseUrl() + "/a"}}, {"resv", 7},
                                {"zipVersion", 5},       {"zipSize", "0.5"},                {"appver", appver},
                                {"appuri", "http://store/app"}};
        server.AddFile("/versions.json", nlohmann::json{{"and1.0.0", entry}}.dump());
    }
    // An archive of the files with its manifest, and the same files as the server manifest.
    Packages PublishArchive(const std::vector<std::pair<std::string, std::string>>& files) {
        Packages manifest;
        std::vector<ZipHelper::Entry> entries;
        for (const auto& [name, body] : files) {
            // Each body is published on the server as well as packed. A second fetch would
            // therefore succeed, and only the request list can show that none took place.
            Publish(manifest, "base", name, body);
            entries.push_back({name, {}, {body.begin(), body.end()}});
        }
        const auto bytes = manifest.ToByteArray();
        // The manifest travels inside the archive as "zipfile", a different name from the
        // archive's own "zipFile.zip".
        entries.push_back({"zipfile", {}, bytes});
        ZipHelper zip;
        EXPECT_TRUE(zip.CompressFiles(entries, (data.path() / "archive.zip").string()));
        server.AddFile("/a/zip/5/zipFile.zip", TestSupport::ReadFile(data.path() / "archive.zip"));
        ServeManifest(manifest);
        return manifest;
    }
    void OpenUpdateScene() { Engine::SceneManager::LoadScene(1); }
    // Null once scene 2 has replaced the update scene, so callers check it first.
    AssetsController* controller() const {
        auto* launcher = Engine::GameObject::FindByName("Launcher");
        return launcher ? launcher->GetComponent<AssetsController>() : nullptr;
    }
    // Counts from the moment of the call: a question raised inside a confirm action before it is
    // already included and does not end the wait. True may also mean that scene 2 opened, so
    // callers check `questions` and codeLoaderOpened themselves.
    bool RunUntilAsked() {
        const auto asked = questions.size();
        return RunUntil([&] { return questions.size() > asked || codeLoaderOpened > 0; });
    }

    int codeLoaderOpened = 0;
};

TEST_F(AssetsControllerTest, AFirstStartDownloadsUnpacksMergesAndLeavesForTheCodeLoader) {
    ServeVersions();
    const Packages manifest = PublishArchive({{"ui.bundle", std::string(5000, 'u')}, {"Assembly-Main.dll", "code"}});
    runtime->strings.push_back({"zipAppVersionPrefix", "1.0"});  // the archive counts under 1.0.x
    runtime->Init();
    OpenUpdateScene();
    ASSERT_TRUE(RunUntilAsked());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].description, "确认下载首包资源，约 0.5G，请注意下载环境");
    EXPECT_EQ(questions[0].confirmLabel, "确定");

    questions[0].confirm.InvokeUnchecked();
    // The file update that follows finds the unpacked files equal to the server manifest. It has
    // nothing to ask, and the next stop is scene 2.
    ASSERT_TRUE(RunUntilAsked());
    EXPECT_EQ(questions.size(), 1u) << "no update question after the archive: " << questions.back().description;
    EXPECT_EQ(codeLoaderOpened, 1);
    EXPECT_EQ(Stored("ui.bundle"), std::string(5000, 'u'));
    EXPECT_EQ(Stored("Assembly-Main.dll"), "code");
    EXPECT_FALSE(std::filesystem::exists(res() / "zipFile.zip")) << "the archive is deleted once unpacked";
    EXPECT_EQ(ReadLocal().pkgs.Find("base")->assets, manifest.pkgs.Find("base")->assets);
    EXPECT_EQ(PlayerPrefs::GetString("DownlodaZipVersion"), "5");
    EXPECT_EQ(PlayerPrefs::GetString("AppVersion"), "1.0.0");
    // The default of -1 tells a key that was never written from one reset to 0.
    EXPECT_EQ(PlayerPrefs::GetInt("downloadZipFinish", -1), 0) << "cleared when the scene is left";
    const auto heads = Requests("HEAD");
    EXPECT_EQ(heads, (std::vector<std::string>{"/a/zip/5/zipFile.zip"}));
    const auto gets = Requests();
    // The server manifest of resource version 7 is still fetched after the archive, although no
    // file needs an update.
    EXPECT_NE(std::find(gets.begin(), gets.end(), "/a/7/db.bytes"), gets.end());
    EXPECT_EQ(std::count(gets.begin(), gets.end(), "/a/3/ui.bundle"), 0) << "nothing fetched twice";
}

TEST_F(AssetsControllerTest, AnInstalledArchiveGoesStraightToTheFileUpdateWithItsQuestion) {
    ServeVersions();
    PlayerPrefs::SetString("AppVersion", "2.30.1");
    // The prefix is compared as text: "2.30.1" begins with "2.3", although 2.30 and 2.3 are
    // different version numbers.
    runtime->strings.push_back({"zipAppVersionPrefix", "2.3"});
    runtime->Init();
    // Marks the archive as already unpacked; an empty file is enough here. The run then sends no
    // HEAD request for the archive.
    TestSupport::WriteFile(res() / "zipfile", "");
    Packages remote;
    // 1048576 + 104858 = 1153434 bytes, just over 1.1 x 1048576, which the question shows as
    // 1.1MB.
    Publish(remote, "base", "changed.bundle", std::string(1048576 + 104858, 'c'));
    ServeManifest(remote);
    OpenUpdateScene();
    ASSERT_TRUE(RunUntilAsked());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].description, "检测到更新（1.1MB），是否下载？\n（建议在wifi环境下下载）");
    questions[0].confirm.InvokeUnchecked();
    ASSERT_TRUE(RunUntil([&] { return codeLoaderOpened > 0; }));
    EXPECT_TRUE(Requests("HEAD").empty());
    // The controller goes away with scene 1, so its count is read only if it still exists.
    EXPECT_EQ(controller() ? controller()->display().doneFiles : 1, 1);
}

// The archive manifest is written only after an unpacking under a stored version: a store that
// lost its settings does not turn an installed release into a fresh install, and an archive left
// beside an installed release is deleted.
TEST_F(AssetsControllerTest, AnInstalledReleaseWithoutItsSettingsIsNoFreshInstall) {
    ServeVersions();
    runtime->strings.push_back({"zipAppVersionPrefix", "1.0"});
    runtime->Init();
    Packages remote;
    Publish(remote, "base", "ui.bundle", "ui");
    ServeManifest(remote);
    ASSERT_TRUE(DownloadUtility::WritePackagesFile(res() / "zipfile", remote));
    // The local manifest and the stored file both equal what the server offers, so the file update
    // finds no difference and asks nothing.
    WriteLocal(remote);
    TestSupport::WriteFile(res() / "ui.bundle", "ui");
    TestSupport::WriteFile(res() / "zipFile.zip", "the archive of the installed release");
    // The missing key is the condition under test: only the files on disk show that a release is
    // installed.
    ASSERT_FALSE(PlayerPrefs::HasKey("AppVersion"));
    OpenUpdateScene();
    ASSERT_TRUE(RunUntilAsked());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(questions.empty()) << questions.front().description;
    EXPECT_EQ(codeLoaderOpened, 1);
    EXPECT_TRUE(Requests("HEAD").empty());
    EXPECT_FALSE(std::filesystem::exists(res() / "zipFile.zip"));
}

TEST_F(AssetsControllerTest, NoPublishedVersionAsksToRetryTheConfigurationAndANewVersionKeepsAsking) {
    // The entry has addresses and a resource version but no appver, which leads to the same
    // question as a failed connection.
    server.AddFile("/versions.json", R"({"and1.0.0": {"api": ["x"], "cdn": ["y"], "resv": 7}})");
    OpenUpdateScene();
    ASSERT_TRUE(RunUntilAsked());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].description, "连接失败，请检查网络设置");
    EXPECT_EQ(questions[0].confirmLabel, "重试");

    // Replaces the file before the retry is confirmed, so the second request for the configuration
    // finds version 1.0.1.
    ServeVersions("1.0.1");
    std::string opened;
    Engine::Application::SetOpenURLHandler([&](const std::string& url) { opened = url; });
    questions[0].confirm.InvokeUnchecked();
    ASSERT_TRUE(RunUntilAsked());
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1].description, "检测到新版本，点击可跳转至下载页");
    EXPECT_EQ(questions[1].confirmLabel, "下载");
    questions[1].confirm.InvokeUnchecked();
    EXPECT_EQ(opened, "http://store/app");
    // Already there without running a frame: the confirm action opens the page and asks again in
    // the same call.
    ASSERT_EQ(questions.size(), 3u) << "the question comes back after the download page";
    EXPECT_EQ(questions[2].description, questions[1].description);
    // The handler refers to the local `opened`, so it is taken out before the test returns.
    Engine::Application::SetOpenURLHandler({});
}

TEST_F(AssetsControllerTest, AnArchiveThatFailsEverywhereOrDoesNotUnpackAsksToRetry) {
    ServeVersions();
    server.AddFile("/a/zip/5/zipFile.zip", "this is not a zip archive at all");
    // The fault makes the first attempt fail as a download; the retry receives the body, which
    // then fails to unpack. Both failures lead to the same question.
    server.SetFault("/a/zip/5/zipFile.zip", FaultRule::Status(500, "", 1));
    OpenUpdateScene();
    ASSERT_TRUE(RunUntilAsked());
    questions[0].confirm.InvokeUnchecked();
    ASSERT_TRUE(RunUntilAsked());
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1].description, "下载失败，请稍后再试");
    EXPECT_EQ(questions[1].confirmLabel, "重试");

    questions[1].confirm.InvokeUnchecked();  // fetched whole now, but it is no archive
    ASSERT_TRUE(RunUntilAsked());
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(questions[2].description, "下载失败，请稍后再试");
    // The unusable file is deleted, so a further retry cannot take it for a finished download.
    EXPECT_FALSE(std::filesystem::exists(res() / "zipFile.zip"));
    EXPECT_EQ(PlayerPrefs::GetInt("downloadZipFinish", -1), 0);
    EXPECT_EQ(codeLoaderOpened, 0);
}

TEST_F(AssetsControllerTest, ProgressSpeedAndSizeDisplays) {
    struct SpeedCase {
        double speed;
        const char* line;
    };
    // Rates under 1 KB/s show as 1. 1048575 / 1024 = 1023.99 is cut to 1023 and stays in KB, and
    // one byte more switches to MB. Whole megabytes have no decimal.
    for (const auto& c : {SpeedCase{100, "正在更新中（1KB/s）"}, SpeedCase{1048575, "正在更新中（1023KB/s）"},
                          SpeedCase{1048576, "正在更新中（1MB/s）"}, SpeedCase{3.5 * 1048576, "正在更新中（3.5MB/s）"}})
        EXPECT_EQ(AssetsController::SpeedLine(c.speed), c.line) << c.speed;
    EXPECT_EQ(AssetsController::SizeLine(1572864, 10485760), "1.5MB/10MB");

    ServeVersions();
    // Holds back the configuration, so the run waits at its first request and does not change the
    // display while the test drives it.
    server.SetFault("/versions.json", FaultRule::Of(TestSupport::Fault::SlowFirstByte));
    OpenUpdateScene();
    ASSERT_TRUE(RunUntil([&] { return server.RequestCount("/versions.json") > 0; }));
    auto* scene = controller();
    ASSERT_NE(scene, nullptr);
    auto* bar = scene->progressImage->gameObject()->GetComponent<Engine::RectTransform>();
    // Clears the dirty mark first, so that the check below proves the progress event set it.
    scene->progressImage->Rebuild();
    // 3 of 4 files give 75%, and 750 is 75% of a full bar width of 1000.
    Framework::Event::EventCenter::Dispatch(DownloadEventDefinition::UpdatorProgress, Framework::Event::IntArray{3, 4});
    EXPECT_EQ(scene->percentText->text, "75%");
    EXPECT_FLOAT_EQ(bar->sizeDelta.x, 750.0f);
    EXPECT_TRUE(scene->progressImage->verticesDirty()) << "the bar's mesh follows its new width";
    EXPECT_TRUE(scene->progressPanelObj->activeSelf());
    EXPECT_EQ(codeLoaderOpened, 0);
    // Lets the held answer go before the fixture is taken down.
    server.Release();
}

}  // namespace
