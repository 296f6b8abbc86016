/*
 * Sets up a launcher whose files live in a temporary folder and whose downloads come from a local
 * fault server, so update code can run whole without a real network. A test fills a manifest with
 * Publish, offers it with ServeManifest, optionally records a local state with WriteLocal, then
 * drives frames with RunUntil. What the launcher asks and reports arrives through the event center
 * and collects in questions and progress. Much of the launcher's state is static, so SetUp sets it
 * and TearDown clears it for each test.
 */
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/game_object.hpp"
#include "sdk/stand_ins/analytics.hpp"
#include "engine/platform/application.hpp"
#include "engine/platform/player_prefs.hpp"
#include "engine/player.hpp"
#include "framework/asset/asset_loader.hpp"
#include "framework/core/util.hpp"
#include "framework/event/event_center.hpp"
#include "framework/runtime/runtime.hpp"
#include "launcher/dialog_question.hpp"
#include "launcher/definitions/download_event_definition.hpp"
#include "launcher/game.hpp"
#include "launcher/remote_configuration.hpp"
#include "launcher/update/asset_package.hpp"
#include "launcher/update/assets_controller.hpp"
#include "launcher/update/download_utility.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace UpdateTest {

using Framework::Vcs::Asset;
using Framework::Vcs::Packages;

// A failed hash becomes an empty string instead of an exception.
inline std::string Md5(const std::string& body) {
    return Framework::Util::GetMd5Hash(std::string_view(body)).value_or("");
}

// A launch controller of version 1.0.0 on the manual clock whose download servers are /a and /b of
// the test server (resource version 7, manifest "db.bytes"), with the questions and the progress
// events recorded.
class UpdateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Application::Configure(Engine::ApplicationConfig{.persistentDataPath = data.path().string(),
                                                                 .streamingAssetsPath = (data.path() / "builtin").string(),
                                                                 .version = "1.0.0"});
        runtime = std::make_shared<Framework::RuntimeConfiguration>();
        runtime->updateMethod = Framework::RuntimeConfiguration::UpdateMethod::Http;
        runtime->assetEnv = Framework::RuntimeConfiguration::AssetEnv::Bundles;
        runtime->dbFile = "db.bytes";
        auto* keeper = Engine::GameObject::Create("DontDestroy");
        Framework::InstallRuntime(player);
        game = keeper->AddComponent<Game>(ReleasePlatform::Pelcar, runtime);
        Engine::Object::DontDestroyOnLoad(keeper);
        SetBases({server.baseUrl() + "/a"});
        // The version is a path segment of the manifest address, so ServeManifest must use the
        // same 7.
        Game::assetVersion = "7";
        Game::zipVersion = "5";
        // Tests switch this static flag on; without the reset here it could carry over into the
        // next test.
        AssetsController::StartZipFile = false;
        std::filesystem::create_directories(res());
        Framework::Event::EventCenter::Observe(DownloadEventDefinition::ShowDownloadDiolag, onQuestion);
        Framework::Event::EventCenter::Observe(DownloadEventDefinition::UpdatorProgress, onProgress);
    }
    void TearDown() override {
        // The observers capture this, so they are dropped before the fixture's members go.
        Framework::Event::EventCenter::Reset();
        Sdk::Analytics::Reset();
        Engine::PlayerPrefs::DeleteAll();
        Game::ResetState();
        Engine::Application::ResetConfiguration();
    }

    void SetBases(const std::vector<std::string>& bases) {
        Game::SetRemoteConfiguration(std::make_shared<RemoteConfiguration>(nlohmann::json{{"cdn", bases}}));
    }
    std::filesystem::path res() const { return data.path() / "res"; }
    std::filesystem::path builtin() const { return data.path() / "builtin" / Framework::Util::GetPlatformName(); }

    // Adds a file to the package of `manifest` and serves its body under its version code.
    void Publish(Packages& manifest, const std::string& pkg, const std::string& name, const std::string& body,
                 std::uint32_t versionCode = 3, const std::string& base = "/a") {
        manifest.pkgs[pkg].assets.Set(
            name, Asset{versionCode, Md5(body), static_cast<std::uint32_t>(body.size()), 1});
        // Version code 3 and name ui.bundle give /a/3/ui.bundle. The manifest itself is not served
        // until ServeManifest is called.
        server.AddFile(base + "/" + std::to_string(versionCode) + "/" + name, body);
    }
    void ServeManifest(const Packages& manifest, const std::string& base = "/a") {
        // The bytes are a snapshot: a manifest changed afterwards has to be served again.
        const auto bytes = manifest.ToByteArray();
        server.AddFile(base + "/7/db.bytes", std::string(bytes.begin(), bytes.end()));
    }
    void WriteLocal(const Packages& manifest) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(DownloadUtility::WritePackagesFile(res() / "tmp", manifest));
    }
    Packages ReadLocal() const { return DownloadUtility::LoadPackages(res() / "tmp"); }
    std::string Stored(const std::string& name) const { return TestSupport::ReadFile(res() / name); }
    std::vector<std::string> Requests(const std::string& method = "GET") const {
        std::vector<std::string> targets;
        for (const auto& request : server.requests())
            if (request.method == method) targets.push_back(request.target);
        return targets;
    }
    bool RunUntil(const std::function<bool()>& done, double seconds = 60) { return player.RunUntil(done, seconds); }
    // Ordinary progress has two numbers, such as {1, 3}; an event with three, such as {0, 0, 0},
    // marks an attempt that ended with nothing to fetch.
    bool Finished() const { return !progress.empty() && progress.back().size() == 3; }

    // Declared first and so destroyed last: the folder outlives the player and the server.
    TestSupport::TempDir data;
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    TestSupport::FaultServer server;
    std::shared_ptr<Framework::RuntimeConfiguration> runtime;
    // Not owned here; the component belongs to the game object made in SetUp.
    Game* game = nullptr;
    std::vector<DialogQuestion> questions;
    std::vector<std::vector<std::int32_t>> progress;
    Framework::Event::CallbackWithParams onQuestion = [this](const std::vector<std::any>& args) {
        auto question = DialogQuestion::FromArgs(args);
        // On arguments that do not parse, this returns from the callback, so nothing is recorded
        // and the dereference below is not reached.
        ASSERT_TRUE(question);
        questions.push_back(*question);
    };
    Framework::Event::CallbackWithIntParams onProgress = [this](const std::vector<std::int32_t>& args) {
        progress.push_back(args);
    };
};

}  // namespace UpdateTest
