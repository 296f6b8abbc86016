/*
 * Checks how the application's paths, platform, stores, opened addresses and quit request follow
 * from its configuration, the environment and the current player. Configuration is process-wide:
 * Configure sets it from a struct, while ResetConfiguration goes back to defaults taken from the
 * environment. Variables therefore have to be set before the reset that is to pick them up. Tests
 * that change the configuration directly reset it at the end, or work under a temporary
 * application.
 */
#include "engine/platform/application.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/platform/credential_store.hpp"
#include "engine/platform/files.hpp"
#include "engine/platform/player_prefs.hpp"
#include "engine/player.hpp"
#include "tests/engine/platform/platform_test_support.hpp"

using Engine::Application;
using Engine::RuntimePlatform;
using PlatformTest::TempDir;

TEST(Application, PathsComeFromTheHostAndWritableOnesAreCreatedOnFirstUse) {
    TempDir dir;
    Engine::ApplicationConfig config;
    config.persistentDataPath = (dir / "user/data").string();
    config.temporaryCachePath = (dir / "user/cache").string();
    config.dataPath = (dir / "base.apk").string();
    config.version = "2.3.4";
    Application::Configure(config);

    // This has to be checked before the getter runs, because asking for the path is what creates
    // the directory; Configure alone creates nothing.
    EXPECT_FALSE(Engine::Files::Exists(dir / "user/data"));
    EXPECT_EQ(Application::persistentDataPath(), (dir / "user/data").string());
    EXPECT_TRUE(Engine::Files::IsDirectory(dir / "user/data"));
    EXPECT_EQ(Application::temporaryCachePath(), (dir / "user/cache").string());
    EXPECT_TRUE(Engine::Files::IsDirectory(dir / "user/cache"));
    EXPECT_EQ(Application::dataPath(), (dir / "base.apk").string());
    // No assets path was configured, so it is derived from dataPath by appending
    // "/StreamingAssets".
    EXPECT_EQ(Application::streamingAssetsPath(), (dir / "base.apk/StreamingAssets").string());
    EXPECT_EQ(Application::version(), "2.3.4");
    // The configuration names no platform, and the mobile one is the default.
    EXPECT_EQ(Application::platform(), RuntimePlatform::Android);
    EXPECT_FALSE(Application::isEditor());
    EXPECT_TRUE(Application::isMobilePlatform());
    Application::ResetConfiguration();
}

TEST(Application, EnvironmentGivesTheDefaults) {
    TempDir dir;
    ::setenv("HOTBOOT_DATA_DIR", (dir / "env-data").c_str(), 1);
    ::setenv("HOTBOOT_ASSETS_DIR", (dir / "env-assets").c_str(), 1);
    ::setenv("HOTBOOT_PLATFORM", "linuxeditor", 1);
    // Drops the configured values so that the variables set above take effect.
    Application::ResetConfiguration();
    EXPECT_EQ(Application::persistentDataPath(), (dir / "env-data").string());
    EXPECT_EQ(Application::streamingAssetsPath(), (dir / "env-assets").string());
    EXPECT_EQ(Application::platform(), RuntimePlatform::LinuxEditor);
    EXPECT_TRUE(Application::isEditor());

    // Without them: the user's data directory, and Android.
    for (const char* name : {"HOTBOOT_DATA_DIR", "HOTBOOT_ASSETS_DIR", "HOTBOOT_PLATFORM"}) ::unsetenv(name);
    const char* previous = std::getenv("XDG_DATA_HOME");
    // The text is copied because setenv may invalidate the pointer from getenv; after this,
    // "previous" serves only to tell whether the variable was set.
    std::string saved = previous ? previous : "";
    ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    Application::ResetConfiguration();
    // The default path is built from three parts: the user's data directory, "hotboot" and the
    // application identifier.
    EXPECT_EQ(Application::persistentDataPath(), (dir / "xdg/hotboot" / Application::identifier()).string());
    EXPECT_EQ(Application::platform(), RuntimePlatform::Android);
    // An unset variable is removed again, not left as an empty string, so later tests see the
    // environment they started with.
    if (previous) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    // The variable has changed again, so the defaults are reset once more; otherwise later tests
    // could keep a path inside this temporary directory.
    Application::ResetConfiguration();
}

TEST(Application, StoresFollowTheDataDirectory) {
    PlatformTest::TempApplication first;
    Engine::PlayerPrefs::SetString("login.uid", "first");
    ASSERT_TRUE(Engine::Credentials::Set("sdkPassword", "pw"));
    {
        // A second application brings its own data directory. The stores must switch to it at
        // once, without answering from values they loaded for the first.
        PlatformTest::TempApplication second;
        EXPECT_FALSE(Engine::PlayerPrefs::HasKey("login.uid"));
        EXPECT_FALSE(Engine::Credentials::Get("sdkPassword"));
    }
    // Pointing back at the first directory must bring its values back, which shows that the switch
    // neither lost nor mixed them.
    Engine::Application::Configure({.persistentDataPath = first.data().string()});
    EXPECT_EQ(Engine::PlayerPrefs::GetString("login.uid"), "first");
    EXPECT_EQ(Engine::Credentials::Get("sdkPassword"), "pw");
}

TEST(Application, OpenURLRecordsAndHandsOverTheAddressVerbatim) {
    PlatformTest::TempApplication app;
    // Shell syntax in an address must reach the host as text, never as a command.
    const std::string url = "https://example.invalid/dl?a=1&b=$(touch pwned);rm -rf x";
    std::vector<std::string> handed;
    // With no handler set the address is still recorded. The handler set afterwards receives later
    // addresses only, so "handed" ends with one entry and openedURLs with two.
    Application::OpenURL("https://example.invalid/first");
    Application::SetOpenURLHandler([&](const std::string& u) { handed.push_back(u); });
    Application::OpenURL(url);
    EXPECT_EQ(Application::openedURLs(), (std::vector<std::string>{"https://example.invalid/first", url}));
    EXPECT_EQ(handed, std::vector<std::string>{url});
    // A shell would have run the "touch" in the address and left this file in the working
    // directory.
    EXPECT_FALSE(Engine::Files::Exists("pwned"));
}

TEST(Application, QuitAndFrameRateActOnThePlayer) {
    PlatformTest::TempApplication app;
    // Application is not handed this player, yet the calls below must reach it, so it has to exist
    // before them.
    Engine::Player player(Engine::PlayerOptions{.clock = Engine::ClockKind::Manual});
    Application::SetTargetFrameRate(30);
    EXPECT_EQ(Application::targetFrameRate(), 30);
    EXPECT_DOUBLE_EQ(player.options().frameRateCap, 30.0);
    // A target of -1 means no limit, which the player's options express as a cap of 0.
    Application::SetTargetFrameRate(-1);
    EXPECT_DOUBLE_EQ(player.options().frameRateCap, 0.0);

    // Quit only leaves a request and an exit code on the player; the process goes on, so the test
    // can look at both.
    Application::Quit(3);
    EXPECT_TRUE(player.quitRequested());
    EXPECT_EQ(player.exitCode(), 3);
    EXPECT_TRUE(Application::quitRequested());
}
