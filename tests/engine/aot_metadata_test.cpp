/*
 * Checks the metadata images that belong to the build's libraries. The first test compares the
 * list of libraries with the files in the metadata directory and loads each file; the second hands
 * over hand-made images and checks which error each one gets. An image is text: a format line, an
 * assembly line and a build line, with further lines allowed only in superset mode.
 */
#include "engine/code/aot_metadata.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/platform/files.hpp"

namespace {

using Engine::AotMetadata;
using Error = AotMetadata::Error;
using Mode = AotMetadata::Mode;

// The result is a view and copies nothing, so the string must outlive it.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(AotMetadataTest, TheBuildListsItsLibrariesInOrdinalOrderAndWritesASoundImageForEach) {
    const auto assemblies = AotMetadata::Assemblies();
    ASSERT_FALSE(assemblies.empty());
    EXPECT_TRUE(std::is_sorted(assemblies.begin(), assemblies.end()));
    EXPECT_NE(std::find(assemblies.begin(), assemblies.end(), "Framework.dll"), assemblies.end());
    EXPECT_NE(std::find(assemblies.begin(), assemblies.end(), "HyBridLaunch.dll"), assemblies.end());
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(HOTBOOT_METADATA_DIR)) {
        ++files;
        const std::string name = entry.path().filename().string();
        EXPECT_NE(std::find(assemblies.begin(), assemblies.end(), name), assemblies.end()) << name;
        auto image = Engine::Files::ReadAllBytes(entry.path().string());
        ASSERT_TRUE(image);
        EXPECT_EQ(AotMetadata::Load(*image, Mode::SuperSet), Error::Ok) << name;
        EXPECT_TRUE(AotMetadata::IsLoaded(name));
    }
    // Every file was found in the list above, so equal counts mean that no library lacks its
    // image.
    EXPECT_EQ(files, assemblies.size());
}

TEST(AotMetadataTest, ImagesAreValidatedWhenHandedOver) {
    const std::string sound = AotMetadata::Image("Sdk.dll");
    const std::string build(AotMetadata::Build());
    // Most rows spoil one thing in a sound image. The same extra line passes as a superset and
    // fails where the image must be consistent. An unknown library and a foreign build have errors
    // of their own, apart from a malformed image. The literal with ELF is split because E would
    // otherwise be read as part of the hex escape.
    const struct {
        const char* what;
        std::string image;
        Mode mode;
        Error expected;
    } cases[] = {
        {"sound", sound, Mode::Consistent, Error::Ok},
        {"superset", sound + "generic List<int>\n", Mode::SuperSet, Error::Ok},
        {"superset where it must be consistent", sound + "generic List<int>\n", Mode::Consistent,
         Error::BadImageFormat},
        {"empty", "", Mode::SuperSet, Error::BadImageFormat},
        {"no final line break", sound.substr(0, sound.size() - 1), Mode::SuperSet, Error::BadImageFormat},
        {"another format", "HBMETA 2\nassembly Sdk.dll\nbuild " + build + "\n", Mode::SuperSet, Error::BadImageFormat},
        {"an assembly image", "\x7f" "ELF\x02\x01\x01\n", Mode::SuperSet, Error::BadImageFormat},
        {"no build line", "HBMETA 1\nassembly Sdk.dll\n\n", Mode::SuperSet, Error::BadImageFormat},
        {"unknown assembly", "HBMETA 1\nassembly Game.dll\nbuild " + build + "\n", Mode::SuperSet,
         Error::UnknownAotAssembly},
        {"another build", "HBMETA 1\nassembly Sdk.dll\nbuild 0.0.0-other\n", Mode::SuperSet, Error::BuildMismatch},
    };
    // The image strings live in the table, so the views made from them stay valid during the call.
    for (const auto& c : cases) EXPECT_EQ(AotMetadata::Load(Bytes(c.image), c.mode), c.expected) << c.what;
    EXPECT_EQ(AotMetadata::ErrorName(Error::UnknownAotAssembly), "UnknownAotAssembly");
    EXPECT_EQ(AotMetadata::ErrorName(Error::BuildMismatch), "BuildMismatch");
}

}  // namespace
