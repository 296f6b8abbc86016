/*
 * Writes bundles to a temporary folder, opens them through AssetBundle and checks what loads, what
 * is refused and what stays in memory. A bundle is a ZIP archive, possibly behind a prefix of
 * other bytes, whose bundle.json lists each asset's name, type and entry. Opening checks that
 * index and registers the bundle by name for the whole process, while the assets themselves are
 * decoded when they are loaded. Loaded objects are counted until their bundle is unloaded with
 * them or a sweep finds them unused. Damage shows as a null result, with a warning in the log that
 * the tests search for the reason.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/bundle/asset_bundle.hpp"
#include "engine/bundle/audio_clip.hpp"
#include "engine/bundle/bundle_writer.hpp"
#include "engine/bundle/game_object_template.hpp"
#include "engine/bundle/sprite.hpp"
#include "engine/bundle/text_asset.hpp"
#include "engine/bundle/texture2d.hpp"
#include "engine/bundle/video_clip.hpp"
#include "engine/player.hpp"
#include "engine/scene_manager.hpp"
#include "engine/web/local_file_reader.hpp"
#include "tests/engine/bundle/bundle_fixtures.hpp"
#include "tests/support/temp_dir.hpp"

using namespace Engine;
using namespace BundleFixtures;

namespace {
// Sets no rect; a sprite made this way covers its whole image.
BundleSpec::Asset Asset(std::string name, AssetType type, std::vector<std::uint8_t> data) {
    BundleSpec::Asset asset;
    asset.name = std::move(name);
    asset.type = type;
    asset.data = std::move(data);
    return asset;
}

// The rect is x, y, width and height in pixels: {32, 0, 32, 32} is the right half of a 64 by 32
// image.
BundleSpec::Asset SpriteOf(std::string name, std::vector<std::uint8_t> png, Rect rect) {
    auto asset = Asset(std::move(name), AssetType::Sprite, std::move(png));
    asset.rect = rect;
    return asset;
}

class AssetBundleTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Open bundles are registered for the whole process, so one left open would block the next
        // test's bundle of the same name and spoil its counts.
        AssetBundle::UnloadAllAssetBundles(true);
        // Needed as well for objects left over from bundles that a test closed with Unload(false).
        AssetBundle::UnloadUnusedAssets();
    }

    // Writes the bundle with its archive starting offset bytes into the file and returns the path;
    // whoever opens it must pass the same offset. The file is named after the bundle, so building
    // the same name again writes to the same path.
    std::string Build(const BundleSpec& spec, std::uint64_t offset = 0) {
        const std::string path = dir / (spec.name + ".bundle");
        std::string error;
        // EXPECT, because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(BundleWriter::Write(spec, path, offset, &error)) << error;
        return path;
    }

    BundleSpec Sample() {
        BundleSpec spec;
        spec.name = "ui_home";
        // "logo" is both a texture and a sprite, to test loading by kind. "1" and "2" are the two
        // halves of equal images, to test texture sharing. "click" holds real samples, while
        // "theme" and "intro" are JSON descriptions of a clip.
        spec.assets = {
            Asset("readme", AssetType::TextAsset, Bytes("hello bundle")),
            Asset("logo", AssetType::Texture2D, Png(300, 120)),
            SpriteOf("1", Png(64, 32), Rect{0, 0, 32, 32}),
            SpriteOf("2", Png(64, 32), Rect{32, 0, 32, 32}),
            Asset("click", AssetType::AudioClip, Wav(2, 22050, 11025)),
            Asset("theme", AssetType::AudioClip,
                  Bytes(R"({"length": 90.5, "channels": 1, "frequency": 48000})")),
            Asset("intro", AssetType::VideoClip,
                  Bytes(R"({"length": 4, "width": 1280, "height": 720, "frameRate": 30})")),
            Asset("logo", AssetType::Sprite, Png(300, 120)),
        };
        return spec;
    }

    TestSupport::TempDir dir;
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
};
}  // namespace

TEST_F(AssetBundleTest, EveryKindLoadsFromABundleBehindAPrefix) {
    auto bundle = AssetBundle::LoadFromFile(Build(Sample(), 777), 777);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->name, "ui_home");
    // The names come in the order of the spec, with "logo" listed twice because a name may repeat
    // across kinds.
    EXPECT_EQ(bundle->GetAllAssetNames(),
              (std::vector<std::string>{"readme", "logo", "1", "2", "click", "theme", "intro", "logo"}));

    EXPECT_EQ(bundle->LoadAsset<TextAsset>("readme")->text(), "hello bundle");
    auto logo = bundle->LoadAsset<Texture2D>("logo");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->width(), 300);
    EXPECT_EQ(logo->height(), 120);
    EXPECT_EQ(logo->name, "logo");
    // The same name answers by kind; a kind the bundle lacks answers null.
    EXPECT_NE(bundle->LoadAsset<Sprite>("logo"), nullptr);
    EXPECT_EQ(bundle->LoadAsset<AudioClip>("logo"), nullptr);
    EXPECT_EQ(bundle->LoadAsset("nothing"), nullptr);

    auto sprites = bundle->LoadAllAssets<Sprite>();
    // The sprites "1", "2" and "logo", in the order of the spec.
    ASSERT_EQ(sprites.size(), 3u);
    EXPECT_EQ(sprites[1]->rect(), (Rect{32, 0, 32, 32}));
    // Sprites cut from one image share one texture.
    EXPECT_EQ(sprites[0]->texture(), sprites[1]->texture());
    // The sprite "logo" was written without a rect and gets the full size of its image.
    EXPECT_EQ(sprites[2]->rect(), (Rect{0, 0, 300, 120}));

    auto click = bundle->LoadAsset<AudioClip>("click");
    EXPECT_EQ(click->channels(), 2);
    EXPECT_EQ(click->frequency(), 22050);
    EXPECT_EQ(click->samples(), 11025);
    // 11025 samples per channel at 22050 per second make half a second.
    EXPECT_DOUBLE_EQ(click->length(), 0.5);
    EXPECT_DOUBLE_EQ(bundle->LoadAsset<AudioClip>("theme")->length(), 90.5);
    auto intro = bundle->LoadAsset<VideoClip>("intro");
    EXPECT_EQ(intro->width(), 1280);
    // 4 s at 30 frames per second make 120 frames.
    EXPECT_EQ(intro->frameCount(), 120u);

    // A second load answers the same object; the unfiltered load gives the first of that name.
    EXPECT_EQ(bundle->LoadAsset<Texture2D>("logo"), logo);
    EXPECT_EQ(bundle->LoadAsset("logo"), logo);
    // Assets are counted, not names, so both kinds of "logo" are among the eight.
    EXPECT_EQ(bundle->LoadAllAssets().size(), 8u);
}

// Android's built-in bundles lie inside the application package, at "jar:file://PACKAGE!/PATH";
// the folder's files are listed from the package too.
TEST_F(AssetBundleTest, ABundleInsideTheApplicationPackageOpensByItsAddress) {
    // The bundle is wrapped twice: its archive starts 777 bytes into this file, and the file
    // becomes an entry of the package. The offset passed on opening counts from the start of that
    // entry, not of the package.
    const std::string file = Build(Sample(), 777);
    const std::string package = dir / "app.apk";
    int code = 0;
    zip_t* archive = zip_open(package.c_str(), ZIP_CREATE, &code);
    ASSERT_NE(archive, nullptr);
    // A length of -1 takes the file up to its end. libzip reads the source when the archive is
    // closed, so the file has to exist until then.
    zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
    ASSERT_GE(zip_file_add(archive, "assets/p/ui_home", source, 0), 0);
    ASSERT_GE(zip_file_add(archive, "assets/p/sub/deeper", zip_source_buffer(archive, "x", 1, 0), 0), 0);
    ASSERT_EQ(zip_close(archive), 0);

    auto bundle = AssetBundle::LoadFromFile("jar:file://" + package + "!/assets/p/ui_home", 777);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("readme")->text(), "hello bundle");
    // Closed before the next attempts, so that their null results cannot come from the bundle's
    // name being already open.
    bundle->Unload(true);
    EXPECT_EQ(AssetBundle::LoadFromFile("jar:file://" + package + "!/assets/p/ui_home", 1u << 30), nullptr)
        << "an offset past the end";
    EXPECT_EQ(AssetBundle::LoadFromFile("jar:file://" + package + "!/assets/p/none", 777), nullptr);

    // Lists only the files directly in the folder, by bare name: "sub/deeper" lies one level down
    // and is left out, as is "sub" itself.
    EXPECT_EQ(LocalFileReader::ListFiles("jar:file://" + package + "!/assets/p"), (std::vector<std::string>{"ui_home"}));
    EXPECT_TRUE(LocalFileReader::ListFiles("jar:file://" + package + "!/assets/none").empty());
    auto plain = LocalFileReader::ListFiles("file://" + dir.path().string());
    // A directory listing comes in no fixed order, so it is sorted before the comparison.
    std::sort(plain.begin(), plain.end());
    EXPECT_EQ(plain, (std::vector<std::string>{"app.apk", "ui_home.bundle"}));
}

TEST_F(AssetBundleTest, DamagedBundlesFailToOpenWithAWarning) {
    // A valid index whose one asset needs the entry "a.txt"; several cases pair it with a wrong
    // offset or a missing entry.
    const std::string index =
        R"({"format": 1, "name": "b", "assets": [{"name": "a", "type": "text", "entry": "a.txt"}]})";
    struct Case {
        const char* label;
        std::map<std::string, std::string> entries;  // empty: write junk bytes instead of a ZIP
        std::uint64_t offset;
        const char* reason;
    };
    // Each case has one thing wrong, and its reason must appear in the warning. The name with a
    // NUL would read as "a.txt", an entry that exists, if it were cut at the NUL as a C string.
    // 1e39 is a valid JSON number but exceeds the largest float, about 3.4e38. The 600 nested
    // brackets are well-formed JSON, so only a depth limit can refuse them.
    const std::vector<Case> cases = {
        {"not a zip", {}, 0, "not a ZIP archive"},
        {"offset past the end", {{"bundle.json", index}, {"a.txt", "x"}}, 1 << 20, "past the end"},
        {"wrong offset", {{"bundle.json", index}, {"a.txt", "x"}}, 3, "not a ZIP archive"},
        {"no index", {{"a.txt", "x"}}, 0, "no entry 'bundle.json'"},
        {"index not json", {{"bundle.json", "{nope"}}, 0, "not valid JSON"},
        {"index without name", {{"bundle.json", R"({"format": 1, "assets": []})"}}, 0, "no \"name\""},
        {"unknown type",
         {{"bundle.json",
           R"({"format": 1, "name": "b", "assets": [{"name": "a", "type": "mesh", "entry": "a"}]})"},
          {"a", "x"}},
         0,
         "unknown type"},
        {"missing entry", {{"bundle.json", index}}, 0, "which the archive lacks"},
        {"entry name with a NUL",
         {{"bundle.json",
           R"({"format": 1, "name": "b", "assets": [{"name": "a", "type": "text", "entry": "a.txt\u0000x"}]})"},
          {"a.txt", "x"}},
         0,
         "holds a NUL character"},
        {"number beyond a float",
         {{"bundle.json",
           R"({"format": 1, "name": "b", "assets": [{"name": "a", "type": "sprite", "entry": "a",
                               "rect": [0, 0, 1, 1e39]}]})"},
          {"a", "x"}},
         0,
         "within a float's range"},
        {"index nested too deeply",
         {{"bundle.json", R"({"format": 1, "name": "b", "assets": [], "x": )" + std::string(600, '[') +
                              std::string(600, ']') + "}"}},
         0,
         "nested too deeply"},
        {"future format",
         {{"bundle.json", R"({"format": 2, "name": "b", "assets": []})"}},
         0,
         "unsupported format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case writes to the same path, which works because no case leaves a bundle open on
        // it.
        const std::string path = dir / "damaged.bundle";
        if (c.entries.empty())
            TestSupport::WriteFile(path, "this is not an archive at all, just text");
        else
            WriteRawBundle(path, c.entries);
        // Created anew for each case, after the file is written, so a reason cannot be matched by
        // an earlier case's warning.
        WarningLog log;
        EXPECT_EQ(AssetBundle::LoadFromFile(path, c.offset), nullptr);
        EXPECT_TRUE(log.Contains(c.reason)) << (log.warnings.empty() ? "no warning" : log.warnings.front());
    }
    WarningLog log;
    EXPECT_EQ(AssetBundle::LoadFromFile(dir / "missing.bundle"), nullptr);
    EXPECT_TRUE(log.Contains("missing.bundle"));
    // The path exists but is a folder, which gets a reason of its own.
    EXPECT_EQ(AssetBundle::LoadFromFile(dir.path()), nullptr);
    EXPECT_TRUE(log.Contains("is a directory"));
    // A failed open must leave nothing registered, or its name would be blocked for later opens.
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(AssetBundleTest, DamagedAssetsLoadAsNullWithAWarningAndTheRestStillLoads) {
    const std::string path = dir / "raw.bundle";
    // Every entry exists, so the index is accepted and the damage shows only on loading. "a" is
    // not a PNG, the 99 pixel wide rect does not fit the 8 by 8 image, and "c" is valid JSON but
    // an array, which neither audio nor a template accepts. As plain text the same entry loads.
    WriteRawBundle(path, {{"bundle.json", R"({"format": 1, "name": "raw", "assets": [
                              {"name": "bad-png", "type": "texture", "entry": "a"},
                              {"name": "bad-rect", "type": "sprite", "entry": "b", "rect": [0, 0, 99, 1]},
                              {"name": "bad-audio", "type": "audio", "entry": "c"},
                              {"name": "bad-template", "type": "template", "entry": "c"},
                              {"name": "ok", "type": "text", "entry": "c"}]})"},
                          {"a", "GIF89a"},
                          {"b", Text(Png(8, 8))},
                          {"c", "[1, 2]"}});
    auto bundle = AssetBundle::LoadFromFile(path);
    ASSERT_NE(bundle, nullptr);
    WarningLog log;
    for (const char* name : {"bad-png", "bad-rect", "bad-audio", "bad-template"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(bundle->LoadAsset(name), nullptr);
        EXPECT_TRUE(log.Contains(std::string("'") + name + "' cannot be loaded"));
    }
    // Loading everything leaves out the four that fail instead of returning nulls for them.
    EXPECT_EQ(bundle->LoadAllAssets().size(), 1u);
}

TEST_F(AssetBundleTest, AsynchronousOpensAndLoadsCompleteOnALaterFrame) {
    const std::string path = Build(Sample(), 16);
    auto open = AssetBundle::LoadFromFileAsync(path, 16);
    auto failed = AssetBundle::LoadFromFileAsync(dir / "missing.bundle", 16);
    EXPECT_FALSE(open->isDone());
    // The bundle is not registered before its request completes, so other code cannot find it half
    // opened.
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    player.RunFrame();
    ASSERT_TRUE(open->isDone());
    ASSERT_NE(open->assetBundle(), nullptr);
    // A failed open also completes, with a null bundle, so waiting code must check the bundle and
    // not just isDone.
    EXPECT_TRUE(failed->isDone());
    EXPECT_EQ(failed->assetBundle(), nullptr);

    auto bundle = open->assetBundle();
    auto one = bundle->LoadAssetAsync("logo", AssetType::Texture2D);
    auto sprites = bundle->LoadAllAssetsAsync(AssetType::Sprite);
    auto none = bundle->LoadAssetAsync("nothing");
    EXPECT_FALSE(one->isDone());
    // One frame is enough for all three requests, including the one for a name the bundle lacks.
    player.RunFrame();
    ASSERT_TRUE(one->isDone() && sprites->isDone() && none->isDone());
    // The request hands out the base type, so the caller casts to the kind it asked for.
    EXPECT_EQ(std::dynamic_pointer_cast<Texture2D>(one->asset())->width(), 300);
    EXPECT_EQ(sprites->allAssets().size(), 3u);
    EXPECT_EQ(none->asset(), nullptr);
}

TEST_F(AssetBundleTest, UnloadKeepsOrDestroysTheLoadedObjects) {
    const std::string path = Build(Sample());
    auto bundle = AssetBundle::LoadFromFile(path);
    // The handle does not keep the object alive, whereas the shared pointer on the next line does.
    // The sweep below tells them apart.
    Handle<Object> readme(bundle->LoadAsset("readme").get());
    std::shared_ptr<Object> kept = bundle->LoadAsset("intro");
    bundle->Unload(false);
    EXPECT_FALSE(bundle->isLoaded());
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    // Still loaded after the bundle closed, until nothing holds them and unused assets are unloaded.
    EXPECT_TRUE(readme);
    EXPECT_EQ(AssetBundle::LoadedAssetCount(), 2u);
    // Takes the text, which only the handle still refers to, and spares the clip held by the
    // shared pointer.
    Resources::UnloadUnusedAssets();
    EXPECT_FALSE(readme);
    EXPECT_EQ(AssetBundle::LoadedAssetCount(), 1u);
    EXPECT_FALSE(kept->IsDestroyed());
    {
        WarningLog log;
        // The test still holds the bundle object, but once closed it loads nothing, not even an
        // asset it had loaded before.
        EXPECT_EQ(bundle->LoadAsset("readme"), nullptr);
        EXPECT_TRUE(log.Contains("has been unloaded"));
    }

    // Unloading with the objects destroys them even while they are held.
    auto again = AssetBundle::LoadFromFile(path);
    ASSERT_NE(again, nullptr);
    auto sprite = again->LoadAsset<Sprite>("1");
    Handle<Object> texture(sprite->texture().get());
    // Holding a shared pointer keeps only the C++ object: the sprite is marked destroyed and must
    // not be used, and the handle to its texture turns false.
    again->Unload(true);
    EXPECT_TRUE(sprite->IsDestroyed());
    EXPECT_FALSE(texture);
    again->Unload(true);  // a second call does nothing
}

TEST_F(AssetBundleTest, UnusedAssetsOfAnOpenBundleGoWhileHeldOnesAndTheirTexturesStay) {
    auto bundle = AssetBundle::LoadFromFile(Build(Sample()));
    auto sprite = bundle->LoadAsset<Sprite>("2");
    // This is the texture "logo", the first asset of that name; nothing but the handle refers to
    // it afterwards.
    Handle<Object> logo(bundle->LoadAsset("logo").get());
    Handle<Object> texture(sprite->texture().get());
    Resources::UnloadUnusedAssets();
    EXPECT_FALSE(logo);
    // The test has only a handle to the texture, so it is the held sprite that keeps it loaded.
    EXPECT_TRUE(texture);
    EXPECT_EQ(bundle->LoadAsset<Sprite>("2"), sprite);
    // Drops the last holder of the sprite; one sweep then takes both the sprite and the texture it
    // used.
    sprite.reset();
    Resources::UnloadUnusedAssets();
    EXPECT_FALSE(texture);
    EXPECT_EQ(AssetBundle::LoadedAssetCount(), 0u);
    // A later load makes a fresh object.
    EXPECT_NE(bundle->LoadAsset<Texture2D>("logo"), nullptr);
}

TEST_F(AssetBundleTest, ABundleNameIsOpenOnceAtATime) {
    const std::string path = Build(Sample());
    auto first = AssetBundle::LoadFromFile(path);
    ASSERT_NE(first, nullptr);
    {
        WarningLog log;
        // The bundle's name decides, so a second open is refused with a warning instead of
        // returning the bundle that is already open.
        EXPECT_EQ(AssetBundle::LoadFromFile(path), nullptr);
        EXPECT_TRUE(log.Contains("already loaded"));
    }
    // The name becomes free although first still points to the closed bundle.
    AssetBundle::UnloadAllAssetBundles(false);
    EXPECT_NE(AssetBundle::LoadFromFile(path), nullptr);
    // The pointer returned by the last open was dropped at once, yet the bundle stays open: the
    // process-wide list keeps it until it is unloaded.
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
}

TEST(AssetDecodeTest, AudioAndPngHeadersAreReadOrRefused) {
    std::string error;
    auto streamed = Wav(1, 8000, 8000);
    // At two bytes a sample, losing 8000 bytes leaves 4000 of the 8000 samples, or 0.5 s at 8000
    // per second.
    streamed.resize(streamed.size() - 8000);  // a cut file counts what is there
    EXPECT_DOUBLE_EQ(AudioClip::Decode(streamed)->length(), 0.5);
    // The length of 16 is given because the text holds NUL bytes, at which the string would
    // otherwise end. It stops right after the "data" tag, without a format or a size. The others
    // have no channels, a negative length, or no JSON at all.
    const std::vector<std::string> bad = {std::string("RIFF\x10\0\0\0WAVEdata", 16),
                                          R"({"length": 1, "channels": 0, "frequency": 8000})",
                                          R"({"length": -1, "channels": 1, "frequency": 8000})", "not json"};
    for (const auto& bytes : bad) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(AudioClip::Decode(Bytes(bytes), &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    auto png = Png(5, 7);
    EXPECT_EQ(Texture2D::ReadPngSize(png)->height, 7);
    // Byte 20 is the first byte of the height in a PNG: 8 bytes of signature, 4 of length, 4 of
    // type and 4 of width come before it. The changed height would still be a number, so only the
    // checksum shows the damage.
    png[20] ^= 1;  // a bit flip in the header fails its CRC
    EXPECT_FALSE(Texture2D::ReadPngSize(png, &error));
    EXPECT_NE(error.find("checksum"), std::string::npos);
    // A width of zero is refused even though the header is otherwise built like the good one.
    EXPECT_FALSE(Texture2D::ReadPngSize(Png(0, 7)));
    // These 20 bytes end just before the height and the flipped byte, so it is the short length
    // that is refused here.
    EXPECT_FALSE(Texture2D::ReadPngSize(std::vector<std::uint8_t>(png.begin(), png.begin() + 20)));
}

TEST_F(AssetBundleTest, AnEntryThatFailsItsChecksumLoadsAsNull) {
    BundleSpec spec;
    spec.name = "icons";
    // A single asset, so that the search below finds the end marker of this image and the entry is
    // number 0 in the warning.
    spec.assets = {Asset("icon", AssetType::Texture2D, Png(16, 16))};
    const std::string path = Build(spec);
    // Images are stored uncompressed: flip a byte of the stored PNG past its header.
    std::string bytes = TestSupport::ReadFile(path);
    const auto end = bytes.find("IEND");
    ASSERT_NE(end, std::string::npos);
    // Falls in the four checksum bytes that follow the "IEND" tag. The file keeps its size and the
    // image header stays intact, so the ZIP entry's own checksum has to catch the change.
    bytes[end + 5] ^= 0x40;
    TestSupport::WriteFile(path, bytes);

    auto bundle = AssetBundle::LoadFromFile(path);
    // Opening succeeds because the entry's checksum is not tested until the asset is loaded.
    ASSERT_NE(bundle, nullptr);
    WarningLog log;
    EXPECT_EQ(bundle->LoadAsset("icon"), nullptr);
    EXPECT_TRUE(log.Contains("'icon' cannot be loaded: entry 'assets/0.png' is damaged"))
        << (log.warnings.empty() ? "" : log.warnings.front());
}
