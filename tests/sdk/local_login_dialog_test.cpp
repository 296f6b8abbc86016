// The local login of the maker's channels with the UI manager in place: with "login.islogin" 1 it
// logs in from the settings store, otherwise it opens the dialog "InputAccount" of the package
// "login" above the current window.
#include <gtest/gtest.h>

#include "engine/platform/application.hpp"
#include "engine/platform/credential_store.hpp"
#include "engine/platform/player_prefs.hpp"
#include "framework/event/event_center.hpp"
#include "launcher/definitions/download_event_definition.hpp"
#include "sdk/local_platform_impl.hpp"
#include "tests/framework/ui/ui_fixture.hpp"

namespace {

using namespace UIFixture;

class LocalLoginDialogTest : public ::testing::Test {
protected:
    // Builds the least that a dialog needs: a bundle on disk with its manifest, the asset loader
    // reading from it, and a canvas with the UI manager. The order matters, since each step uses
    // what the one before set up.
    void SetUp() override {
        Engine::ApplicationConfig config;
        config.persistentDataPath = (bundles.path() / "data").string();
        Engine::Application::Configure(config);
        Framework::InstallRuntime(player);
        RegisterTestTypes();
        Engine::BundleSpec login;
        login.name = "login";
        const std::string dialog = Window("InputAccount", "LoggedDialog");
        login.assets.push_back({"InputAccount", Engine::AssetType::GameObject, {}, Bytes(dialog), {}, {}});
        std::string error;
        ASSERT_TRUE(Engine::BundleWriter::Write(login, bundles.path() / "login", 0, &error)) << error;
        // The loader learns from the manifest which bundles exist, so the bundle file alone would
        // not be enough.
        ASSERT_TRUE(Engine::BundleWriter::WriteManifest({login}, "manifest",
                                                        bundles.path() / Framework::Util::GetManifestFileName(), 0, &error))
            << error;
        using Loader = Framework::Asset::AssetLoader;
        // Starts from an empty configuration so that nothing from an earlier test remains. It must
        // be complete before Initialize and LoadInfo, which work from it.
        Loader::assetConfiguration = {};
        Loader::assetConfiguration.assetEnv = Framework::RuntimeConfiguration::AssetEnv::Bundles;
        Loader::assetConfiguration.searchPath = bundles.path().string();
        Loader::Initialize();
        Loader::LoadInfo();
        auto root = Engine::ObjectTemplate::Parse(R"({"name": "Root", "components": [
            {"type": "RectTransform", "fields": {"sizeDelta": [1920, 1080]}}, {"type": "Canvas"},
            {"type": "CanvasScaler", "fields": {"uiScaleMode": 1, "referenceResolution": [1920, 1080]}},
            {"type": "UIManager"}], "children": [{"name": "Camera", "components": [{"type": "Camera"}]}]})");
        ASSERT_TRUE(root);
        auto* rootObject = root->Instantiate();
        // The template does not connect the camera to the manager, so that is done by hand. The
        // manager's instance exists only once the template has been instantiated.
        UIManager::instance.Get()->cam = rootObject->Find("Camera")->GetComponent<Engine::Camera>();
    }
    void TearDown() override {
        Framework::Asset::AssetLoader::UnloadAll();
        Framework::Asset::AssetLoader::assetConfiguration = {};
        // The two stores are closed while the configuration still names this test's data
        // directory, so the next test opens its own.
        Engine::PlayerPrefs::Close();
        Engine::Credentials::Close();
        Engine::Application::ResetConfiguration();
    }

    // Declared before the player and so destroyed after it: the bundle files stay on disk for as
    // long as the player lives.
    TestSupport::TempDir bundles;
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
};

TEST_F(LocalLoginDialogTest, StoredLoginOrTheAccountDialog) {
    std::vector<std::string> logins;
    Framework::Event::CallbackWithParams listener = [&](const Framework::Event::ObjectArray& args) {
        // Expects two string arguments and joins them with a bar; any_cast throws on another type,
        // and at() throws if one is missing.
        logins.push_back(std::any_cast<std::string>(args.at(0)) + "|" + std::any_cast<std::string>(args.at(1)));
    };
    Framework::Event::EventCenter::Observe(DownloadEventDefinition::OnDistributePlatformLogin, listener);

    Engine::PlayerPrefs::SetInt("login.islogin", 1);
    Engine::PlayerPrefs::SetString("login.uid", "u-5");
    NetWork::SDK::LocalPlatformImpl::Login();
    // Gives a dialog time to load and open, so that its absence below means something.
    player.RunFrames(6);
    // Nothing stands after the bar because only the uid was stored, and the login goes through
    // without a token.
    EXPECT_EQ(logins, std::vector<std::string>{"u-5|"});
    EXPECT_EQ(UIManager::currentDialog(), nullptr);

    // A stored 0 and a missing key must act alike. The first turn sets the flag from 1 to 0, the
    // second removes it.
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "login.islogin 0" : "login.islogin missing");
        if (stored) {
            Engine::PlayerPrefs::SetInt("login.islogin", 0);
        } else {
            // The dialog from the first turn is closed and given frames to go; otherwise the
            // second turn would find the old one and pass without opening anything.
            UIManager::CloseAllDialogs(true);
            player.RunFrames(6);
            Engine::PlayerPrefs::DeleteKey("login.islogin");
        }
        NetWork::SDK::LocalPlatformImpl::Login();
        player.RunFrames(6);
        // The one entry is the login from the store at the start; opening the dialog must not
        // raise another.
        EXPECT_EQ(logins.size(), 1u) << "no login without the stored flag";
        ASSERT_NE(UIManager::currentDialog(), nullptr);
        EXPECT_EQ(UIManager::currentDialog()->name, "InputAccount");
    }
}

}  // namespace
