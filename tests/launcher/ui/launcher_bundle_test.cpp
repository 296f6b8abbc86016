/*
 * Opens the launcher bundle from a plain package folder, from inside a ZIP through a jar: address,
 * and from a truncated file. Each source is chosen by setting streamingAssetsPath before the call
 * to Open. Besides opening, the test looks up a scene, a template and texts, and checks the
 * messages for a scene that is not there and for a file that cannot be read.
 */
#include "launcher/ui/launcher_bundle.hpp"

#include "engine/bundle/game_object_template.hpp"
#include "framework/core/util.hpp"
#include "launcher/update/zip_helper.hpp"
#include "tests/launcher/ui/screens_fixture.hpp"

namespace {

class LauncherBundleTest : public ScreensTest::ScreensFixture {};

TEST_F(LauncherBundleTest, ItOpensFromAPackageFolderAndFromAnAndroidPackage) {
    auto bundle = LauncherBundle::Open();
    ASSERT_NE(bundle, nullptr);
    EXPECT_NE(bundle->Scene(LauncherBundle::kUpdateScenePath), nullptr);
    EXPECT_NE(bundle->Template("UserPrivate"), nullptr);
    EXPECT_EQ(bundle->Text("userCenter").value_or("").rfind("《用户协议》", 0), 0u);
    EXPECT_FALSE(bundle->Text("UserPrivate"));  // a template, no text
    std::string error;
    EXPECT_EQ(bundle->Scene("Assets/Scenes/Other.unity", &error), nullptr);
    EXPECT_EQ(error, "the launcher bundle has no scene Assets/Scenes/Other.unity");

    // The same file as an entry of the package ZIP, read through its jar: address.
    const std::string entry = "assets/" + Framework::Util::GetPlatformName() + "/" +
                              *Framework::Util::GetMd5Hash(LauncherBundle::kName);
    // The entry name repeats the folder layout, platform name and then the MD5 of the bundle's
    // name, below assets/, which is where the jar: address set further down ends.
    const std::vector<ZipHelper::Entry> entries = {{entry, HOTBOOT_LAUNCHER_BUNDLE, {}}};
    ZipHelper zip;
    const auto apk = dir.path() / "app.apk";
    ASSERT_TRUE(zip.CompressFiles(entries, apk.string()));
    Engine::Application::Configure(Engine::ApplicationConfig{.streamingAssetsPath = "jar:file://" + apk.string() + "!/assets"});
    auto android = LauncherBundle::Open(&error);
    ASSERT_NE(android, nullptr) << error;
    EXPECT_TRUE(android->Text("private"));

    // A damaged file is named with its reason.
    std::filesystem::resize_file(dir.path() / "package" / Framework::Util::GetPlatformName() /
                                     *Framework::Util::GetMd5Hash(LauncherBundle::kName),
                                 100);
    // The application still points into the ZIP, whose bundle is intact, so it has to be turned
    // back to the folder to meet the damaged file.
    Engine::Application::Configure(Engine::ApplicationConfig{.streamingAssetsPath = (dir.path() / "package").string()});
    EXPECT_EQ(LauncherBundle::Open(&error), nullptr);
    EXPECT_EQ(error.rfind("the application package lacks the launcher bundle ", 0), 0u) << error;
}

}  // namespace
