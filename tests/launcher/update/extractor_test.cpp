/*
 * Extracts a built-in asset package into a destination folder and checks the copied files, the
 * local manifest, the messages and the progress steps. The built-in side is a db.bytes manifest
 * with its files, laid out as a folder or inside an apk; the result goes to "res", where "tmp" is
 * the local manifest. Extract starts the work, the player is pumped until complete fires, and the
 * fixture's callbacks record what happened. With OnlyDb or ContainsDb a readable local manifest
 * ends the work early, while All compares the two manifests entry by entry.
 */
#include "launcher/update/extractor.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/game_object.hpp"
#include "engine/platform/application.hpp"
#include "engine/player.hpp"
#include "framework/core/util.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Framework::RuntimeConfiguration;
using Framework::Vcs::Asset;
using Framework::Vcs::Package;
using Framework::Vcs::Packages;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

// Both layouts keep the built-in files in this folder, and it has to match the last part of the
// extractor's builtInAssetPath.
const std::string kFolder = "17f1c6a51ecb95fa3a89778a48eb51c6";

// The md5 and size are computed from the text given here, which makes entries with the same code
// but different text unequal.
Asset Entry(std::uint32_t code, const std::string& content) {
    return Asset{code, *Framework::Util::GetMd5Hash(content), static_cast<std::uint32_t>(content.size()), 1};
}

std::string Bytes(const Packages& manifest) {
    auto bytes = manifest.ToByteArray();
    return std::string(bytes.begin(), bytes.end());
}

// Throws InvalidProtocolBufferException for bytes that are no manifest; the progress callback
// below relies on that type.
Packages Parse(const std::string& bytes) {
    return Packages::Parser.ParseFrom(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

class ExtractorTest : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so dir already exists when its paths are
    // handed to the configuration.
    ExtractorTest() {
        Engine::Application::Configure({.persistentDataPath = dir / "data",
                                        .streamingAssetsPath = dir / "assets",
                                        .dataPath = dir / "app.apk"});
    }
    ~ExtractorTest() override { Engine::Application::ResetConfiguration(); }

    // May be called more than once in a test. Each extractor reports into the same fixture
    // members, so a test clears the ones it wants to check again.
    Extractor* Make(Extractor::Content content, RuntimeConfiguration::Platform platform = RuntimeConfiguration::Platform::Windows) {
        auto* extractor = Engine::GameObject::Create("controller")->AddComponent<Extractor>();
        extractor->platform = platform;
        extractor->content = content;
        extractor->destination = dir / "res";  // no trailing "/": the routine adds it
        extractor->versionFile = "db.bytes";
        extractor->onProgressChanged = [this](std::int32_t cur, std::int32_t total) {
            progress.emplace_back(cur, total);
            // What the local manifest on disk lists when this step is reported.
            std::size_t listed = 0;
            // A test may start with garbage in "tmp". That counts as zero listed files, and the
            // exception must not escape into the extractor that made the callback.
            try {
                if (fs::exists(dir / "res/tmp")) listed = Files(Parse(ReadFile(dir / "res/tmp")));
            } catch (const Framework::Protobuf::InvalidProtocolBufferException&) {
            }
            onDisk.push_back(listed);
        };
        extractor->complete = [this] { ++completed; };
        extractor->onMessage = [this](const std::string& message) { messages.push_back(message); };
        return extractor;
    }

    static std::size_t Files(const Packages& manifest) {
        std::size_t count = 0;
        for (const auto& [name, package] : manifest.pkgs) count += package.assets.size();
        return count;
    }

    // The files hold their name plus " built in", not the text from which the entries' md5 and
    // size were made. This tells a copy from the package apart from a local file, but the tests do
    // not show any check of digests.
    void BuiltIn(const Packages& manifest, const std::vector<std::string>& files) {
        WriteFile(dir / ("assets/" + kFolder + "/db.bytes"), Bytes(manifest));
        for (const auto& name : files) WriteFile(dir / ("assets/" + kFolder + "/" + name), name + " built in");
    }

    bool RunToCompletion() {
        // completed stays above zero after a run, so a test that waits for a second run sets it to
        // 0 first; otherwise this would return at once.
        return player.RunUntil([this] { return completed > 0; }, 60);
    }

    // Declared first and therefore destroyed last, after the player and whatever it still runs.
    TestSupport::TempDir dir;
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    std::vector<std::pair<std::int32_t, std::int32_t>> progress;
    std::vector<std::size_t> onDisk;
    std::vector<std::string> messages;
    int completed = 0;
};

TEST_F(ExtractorTest, OnlyDbAdoptsTheBuiltInManifestUnlessAReadableLocalOneExists) {
    Packages builtIn;
    builtIn.pkgs["base"].assets.Set("ui.ab", Entry(3, "ui"));
    BuiltIn(builtIn, {});
    // A local manifest that does not parse counts as absent.
    WriteFile(dir / "res/tmp", "\x0a\x05garbage");

    Make(Extractor::Content::OnlyDb)->Extract();
    ASSERT_TRUE(RunToCompletion());
    // The adopted manifest is stored twice with the same bytes, as the server version file and as
    // the local manifest.
    EXPECT_EQ(ReadFile(dir / "res/db.bytes"), Bytes(builtIn));
    EXPECT_EQ(ReadFile(dir / "res/tmp"), Bytes(builtIn));
    EXPECT_EQ(progress, (decltype(progress){{0, 0}}));
    // The unreadable local manifest is replaced without any message.
    EXPECT_TRUE(messages.empty());

    // With the local manifest in place nothing is read or written, and complete comes at once.
    WriteFile(dir / "res/db.bytes", "left alone");
    completed = 0;
    progress.clear();
    Make(Extractor::Content::OnlyDb)->Extract();
    // No pumping in between: complete has to arrive inside the call to Extract.
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(progress, (decltype(progress){{0, 0}}));
    EXPECT_EQ(ReadFile(dir / "res/db.bytes"), "left alone");
}

// Of the five entries in base, same.ab is skipped, so the total is 4. The missing and the blocked
// file still count as steps, which gives {1, 4} to {4, 4}. The empty package reports {0, 0}, and
// raw with its single file {1, 1}.
TEST_F(ExtractorTest, AllCopiesWhatIsMissingOrOlderAndSkipsWhatThePackageLacks) {
    Packages builtIn;
    auto& base = builtIn.pkgs["base"].assets;
    // The version code alone decides: 7 against 7 is left as it is although the md5 differs, while
    // 8 against 7 is copied.
    base.Set("same.ab", Entry(7, "same"));
    base.Set("newer.ab", Entry(8, "newer"));
    base.Set("absent.ab", Entry(1, "absent"));
    base.Set("missing.ab", Entry(1, "missing"));  // listed, but not in the package
    base.Set("blocked.ab", Entry(1, "blocked"));  // cannot be written: a folder holds its place
    builtIn.pkgs["empty"] = Package{};
    builtIn.pkgs["raw"].assets.Set("intro.mp4", Entry(2, "intro"));
    BuiltIn(builtIn, {"same.ab", "newer.ab", "absent.ab", "blocked.ab", "intro.mp4"});
    // A file inside makes blocked.ab a folder that is not empty, so no file can be written under
    // that name.
    WriteFile(dir / "res/blocked.ab/inside", "x");

    Packages local;
    local.pkgs["base"].assets.Set("same.ab", Entry(7, "local same"));
    local.pkgs["base"].assets.Set("newer.ab", Entry(7, "local newer"));
    local.pkgs["base"].assets.Set("kept.ab", Entry(9, "kept"));
    WriteFile(dir / "res/tmp", Bytes(local));
    WriteFile(dir / "res/same.ab", "local copy");

    Make(Extractor::Content::All)->Extract();
    ASSERT_TRUE(RunToCompletion());

    EXPECT_EQ(ReadFile(dir / "res/same.ab"), "local copy");
    EXPECT_EQ(ReadFile(dir / "res/newer.ab"), "newer.ab built in");
    EXPECT_EQ(ReadFile(dir / "res/absent.ab"), "absent.ab built in");
    EXPECT_EQ(ReadFile(dir / "res/intro.mp4"), "intro.mp4 built in");
    const std::string missing = dir / ("assets/" + kFolder + "/missing.ab");
    ASSERT_EQ(messages.size(), 3u);
    // The messages follow the order of the manifest: the missing file, the blocked one, then the
    // package with nothing to copy. Neither failure stops the files and packages that come later.
    EXPECT_EQ(messages[0], missing + " not exist");
    EXPECT_NE(messages[1].find(dir / "res/blocked.ab"), std::string::npos) << messages[1];
    EXPECT_EQ(messages[2], "total is 0");

    Packages after = Parse(ReadFile(dir / "res/tmp"));
    const auto& afterBase = after.pkgs.Find("base")->assets;
    // A skipped file keeps its local entry, including the local md5.
    EXPECT_EQ(*afterBase.Find("same.ab"), Entry(7, "local same"));
    EXPECT_EQ(*afterBase.Find("newer.ab"), Entry(8, "newer"));
    EXPECT_EQ(*afterBase.Find("absent.ab"), Entry(1, "absent"));
    // Listed in the local manifest only; extraction must not drop such entries.
    EXPECT_EQ(*afterBase.Find("kept.ab"), Entry(9, "kept"));
    EXPECT_EQ(afterBase.Find("missing.ab"), nullptr) << "a file that was not copied is not recorded";
    EXPECT_EQ(afterBase.Find("blocked.ab"), nullptr);
    ASSERT_NE(after.pkgs.Find("empty"), nullptr);
    EXPECT_TRUE(after.pkgs.Find("empty")->assets.empty());
    EXPECT_NE(after.pkgs.Find("raw")->assets.Find("intro.mp4"), nullptr);
    // Progress restarts for every package.
    EXPECT_EQ(progress, (decltype(progress){{1, 4}, {2, 4}, {3, 4}, {4, 4}, {0, 0}, {1, 1}}));
    EXPECT_EQ(completed, 1);

    // ContainsDb stops at the local manifest that now exists.
    completed = 0;
    Make(Extractor::Content::ContainsDb)->Extract();
    EXPECT_EQ(completed, 1);
}

TEST_F(ExtractorTest, TheLocalManifestIsWrittenEveryHundredFilesAndAfterTheLast) {
    Packages builtIn;
    std::vector<std::string> names;
    // 250 is not a multiple of 100, so saves fall after files 100 and 200, and the last 50 entries
    // depend on the final save.
    for (int i = 0; i < 250; ++i) {
        names.push_back("f" + std::to_string(i));
        builtIn.pkgs["base"].assets.Set(names.back(), Entry(1, names.back()));
    }
    BuiltIn(builtIn, names);
    Make(Extractor::Content::ContainsDb)->Extract();
    ASSERT_TRUE(RunToCompletion());
    // One reading for each file: index i belongs to step i + 1, so onDisk[99] is what step 100
    // saw.
    ASSERT_EQ(onDisk.size(), 250u);
    // The step reports before it saves: step 101 sees the 100 saved at step 100.
    EXPECT_EQ(onDisk[99], 0u);
    EXPECT_EQ(onDisk[100], 100u);
    EXPECT_EQ(onDisk[199], 100u);
    EXPECT_EQ(onDisk[200], 200u);
    EXPECT_EQ(onDisk[249], 200u);
    EXPECT_EQ(Files(Parse(ReadFile(dir / "res/tmp"))), 250u);
}

TEST_F(ExtractorTest, AndroidReadsThePackageThroughTheWebLayer) {
    Packages builtIn;
    builtIn.pkgs["base"].assets.Set("ui.ab", Entry(2, "ui"));
    builtIn.pkgs["base"].assets.Set("gone.ab", Entry(2, "gone"));
    {
        int code = 0;
        // Builds a small apk, which is an ordinary zip archive. It must be closed before the
        // extraction, because libzip writes the file in zip_close.
        zip_t* apk = zip_open((dir / "app.apk").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(apk, nullptr);
        // zip_source_buffer does not copy these strings, and libzip reads them in zip_close, so
        // both have to live until then.
        std::string manifest = Bytes(builtIn), ui = "ui from the package";
        zip_file_add(apk, ("assets/" + kFolder + "/db.bytes").c_str(),
                     zip_source_buffer(apk, manifest.data(), manifest.size(), 0), 0);
        zip_file_add(apk, ("assets/" + kFolder + "/ui.ab").c_str(), zip_source_buffer(apk, ui.data(), ui.size(), 0), 0);
        ASSERT_EQ(zip_close(apk), 0);
    }
    auto* extractor = Make(Extractor::Content::All, RuntimeConfiguration::Platform::Android);
    // On Android the package is not a plain folder, so its files are addressed by the jar URL
    // checked below and not by a file path.
    EXPECT_FALSE(extractor->isFileMode());
    extractor->Extract();
    ASSERT_TRUE(RunToCompletion());
    EXPECT_EQ(extractor->builtInAssetPath, "jar:file://" + (dir / "app.apk") + "!/assets/" + kFolder);
    EXPECT_EQ(ReadFile(dir / "res/db.bytes"), Bytes(builtIn));
    EXPECT_EQ(ReadFile(dir / "res/ui.ab"), "ui from the package");
    EXPECT_EQ(messages, (std::vector<std::string>{extractor->builtInAssetPath + "/gone.ab not exist"}));
    Packages local = Parse(ReadFile(dir / "res/tmp"));
    // ui.ab alone is recorded; gone.ab was listed in the built-in manifest but could not be read.
    EXPECT_EQ(Files(local), 1u);

    // A package without the manifest: both messages, and complete still follows.
    fs::remove_all(dir / "res");
    // Removing the whole apk leaves no manifest to read. "res" had to go as well, since its
    // readable local manifest would have ended OnlyDb before it looked at the package.
    fs::remove(dir / "app.apk");
    messages.clear();
    completed = 0;
    extractor = Make(Extractor::Content::OnlyDb, RuntimeConfiguration::Platform::Android);
    extractor->Extract();
    ASSERT_TRUE(RunToCompletion());
    EXPECT_EQ(messages, (std::vector<std::string>{extractor->builtInAssetPath + "/db.bytes not exist",
                                                  "server version file not exist"}));
    // Without a built-in manifest no local one may be created, or a later run would take the empty
    // state for an installed one.
    EXPECT_FALSE(fs::exists(dir / "res/tmp"));
}

}  // namespace
