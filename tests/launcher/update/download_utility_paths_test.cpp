#include <gtest/gtest.h>

#include "engine/platform/files.hpp"
#include "framework/asset/asset_loader.hpp"
#include "launcher/update/download_utility.hpp"
#include "tests/support/temp_dir.hpp"

TEST(DownloadUtilityPathsTest, LocalAndRemoteManifestsLiveInTheSearchPath) {
    TestSupport::TempDir dir;
    const auto previous = Framework::Asset::AssetLoader::assetConfiguration.searchPath;
    Framework::Asset::AssetLoader::assetConfiguration.searchPath = dir.path().string();
    DownloadUtility::dbFile = "db.bytes";

    EXPECT_EQ(DownloadUtility::GetRemotePackagesFile(), dir.path() / "db.bytes");
    EXPECT_EQ(DownloadUtility::GetLocalPackagesFile(), dir.path() / "tmp");
    EXPECT_TRUE(DownloadUtility::LoadRemoteDb().pkgs.empty());  // created empty when missing
    EXPECT_TRUE(Engine::Files::Exists(dir.path() / "db.bytes"));

    Framework::Vcs::Packages local;
    local.pkgs["base"].versionCode = 3;
    ASSERT_TRUE(DownloadUtility::WriteLocalPackagesFile(local));
    EXPECT_EQ(DownloadUtility::LoadLocalDb(), local);

    Framework::Asset::AssetLoader::assetConfiguration.searchPath = previous;
    DownloadUtility::dbFile.clear();
}
