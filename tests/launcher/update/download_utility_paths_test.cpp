/*
 * Checks that the manifest paths combine the loader's search path with the configured dbFile or
 * the fixed name "tmp", and that loading and writing go through these paths.
 */
#include <gtest/gtest.h>

#include "engine/game_object.hpp"
#include "engine/platform/files.hpp"
#include "engine/player.hpp"
#include "framework/asset/asset_loader.hpp"
#include "launcher/game.hpp"
#include "launcher/update/download_utility.hpp"
#include "tests/support/temp_dir.hpp"

TEST(DownloadUtilityPathsTest, LocalAndRemoteManifestsLiveInTheSearchPath) {
    TestSupport::TempDir dir;
    // assetConfiguration is static and outlives the test, so the copy is put back at the end;
    // otherwise later tests in the same process would search a deleted directory.
    const auto previous = Framework::Asset::AssetLoader::assetConfiguration;
    Engine::Player player;
    auto config = std::make_shared<Framework::RuntimeConfiguration>();
    config->dbFile = "db.bytes";
    Engine::GameObject::Create("game")->AddComponent<Game>(ReleasePlatform::None, config);
    Framework::Asset::AssetLoader::assetConfiguration.searchPath = dir.path().string();

    EXPECT_EQ(DownloadUtility::GetRemotePackagesFile(), dir.path() / "db.bytes");
    EXPECT_EQ(DownloadUtility::GetLocalPackagesFile(), dir.path() / "tmp");
    EXPECT_TRUE(DownloadUtility::LoadRemoteDb().pkgs.empty());  // created empty when missing
    EXPECT_TRUE(Engine::Files::Exists(dir.path() / "db.bytes"));

    Framework::Vcs::Packages local;
    // One package with a non-default version code is enough to tell the reloaded manifest from an
    // empty one.
    local.pkgs["base"].versionCode = 3;
    ASSERT_TRUE(DownloadUtility::WriteLocalPackagesFile(local));
    EXPECT_EQ(DownloadUtility::LoadLocalDb(), local);

    Framework::Asset::AssetLoader::assetConfiguration = previous;
    Game::ResetState();
}
