/*
 * Pins down the asset loader's counting, queueing and closing rules in short scripted scenarios,
 * in bundle mode over real files and in editor mode with hook functions in place of bundles. Tests
 * of queued loads step a manually clocked player frame by frame, so they can look at the loader
 * between the stages of a request. Steps within a test build on each other: a count expected late
 * in a test includes holds taken earlier. Static state that the fixtures do not cover, such as the
 * log handler and the application configuration, is reset by the test that sets it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/platform/application.hpp"
#include "framework/asset/asset_loader.hpp"
#include "framework/log/d.hpp"
#include "tests/engine/platform/platform_test_support.hpp"
#include "tests/framework/asset/asset_loader_fixture.hpp"

using namespace AssetLoaderFixture;
using Framework::Asset::AssetLoader;

namespace {
const std::type_index kText = typeid(Engine::TextAsset);
using CountTable = std::map<std::string, int>;
}  // namespace

class AssetLoaderTest : public LoaderTest {};

TEST_F(AssetLoaderTest, LoadBundleCountsOnceUntilFullyOpenAndSharedDependenciesCountPerHolder) {
    ASSERT_NE(Loader::LoadBundle("b"), nullptr);
    EXPECT_EQ(Counts(), (CountTable{{"b", 1}, {"d", 1}}));
    ASSERT_NE(Loader::LoadBundle("b"), nullptr);  // already fully open: no count changes
    EXPECT_EQ(Counts(), (CountTable{{"b", 1}, {"d", 1}}));
    ASSERT_NE(Loader::LoadBundle("c"), nullptr);
    EXPECT_EQ(Count("d"), 2);
    // Takes one count off "b" and one off its dependency: "d" goes from 2 to 1 and stays open for
    // "c".
    Loader::Unload("b", false);
    EXPECT_FALSE(Loader::IsOpen("b"));
    EXPECT_TRUE(Loader::IsOpen("d"));
    EXPECT_EQ(Count("d"), 1);
    Loader::Unload("c", false);
    EXPECT_TRUE(Loader::OpenBundles().empty());
    EXPECT_TRUE(Loader::refs().empty());
}

TEST_F(AssetLoaderTest, SynchronousLoadsHoldOrReleaseAtOnce) {
    EXPECT_EQ(TextOf(Loader::LoadAsset(kText, "a", "a", true)), "a");
    // Nobody else held "a": it and its dependencies closed before the call returned.
    EXPECT_TRUE(Loader::OpenBundles().empty());
    EXPECT_TRUE(Loader::refs().empty());

    EXPECT_EQ(TextOf(Loader::LoadAsset(kText, "a", "b", false)), "a");
    EXPECT_EQ(Counts(), (CountTable{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}}));
    // Loading from a bundle that is already open takes one more count on it and on its
    // dependencies, so "d" goes from 1 to 2. Asking for the base type Object matches both text
    // assets.
    auto all = Loader::LoadAllAsset(typeid(Engine::Object), "a", false);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 2u);
    EXPECT_EQ(Count("d"), 2);
    EXPECT_EQ(TextOf(Loader::LoadAsset(kText, "b", "a")), "b");  // open-only form takes a count
    // One count came through the first load of "a", one through LoadAllAsset on "a", and the third
    // from the load just made.
    EXPECT_EQ(Count("b"), 3);
    EXPECT_EQ(Loader::LoadAsset(kText, "e", "a"), nullptr);  // not open: nothing opens
    EXPECT_FALSE(Loader::IsOpen("e"));
    EXPECT_EQ(Loader::LoadAsset(kText, "missing", "a", false), nullptr);
    EXPECT_EQ(Count("missing"), 1);  // a failed open keeps its count
    // "a" holds only text assets, so there is no scene path to return.
    EXPECT_EQ(Loader::LoadScene("a"), std::nullopt);
}

TEST_F(AssetLoaderTest, UnloadNReleasesThatManyThenSweepsEveryBundleAtZeroOrBelow) {
    for (int i = 0; i < 3; ++i) Loader::LoadAsset(kText, "e", "a", false);
    Loader::LoadAsset(kText, "b", "a", false);
    EXPECT_EQ(Count("e"), 3);
    // A count of -1 releases everything the bundle has, here three counts in one call.
    Loader::UnloadN("e", -1, false);
    EXPECT_FALSE(Loader::IsOpen("e"));
    EXPECT_EQ(Count("b"), 1);
    Loader::UnloadN("e", -1, false);  // no count: only sweeps

    // Releasing all of "b" takes as many counts off its dependency, which "c" still holds.
    Loader::LoadBundle("c");
    // "d" stands at 2 here, one from "b" and one from "c". Two more loads of "b" bring it to 4,
    // and releasing the three counts of "b" leaves 1.
    Loader::LoadAsset(kText, "b", "a", false);
    Loader::LoadAsset(kText, "b", "a", false);
    EXPECT_EQ(Counts(), (CountTable{{"b", 3}, {"c", 1}, {"d", 4}}));
    Loader::UnloadN("b", -1, false);
    EXPECT_EQ(Counts(), (CountTable{{"c", 1}, {"d", 1}}));
    EXPECT_EQ(Loader::OpenBundles(), (std::vector<std::string>{"c", "d"}));
    Loader::LoadAsset(kText, "b", "a", false);
    Loader::Unload("c", false);

    // Surplus releases take a count below zero; the sweep closes such a bundle like one at zero.
    // They also take the count of the shared dependency "d" that "b" holds.
    Loader::LoadBundle("c");
    // At this point "c" has one count and "d" has two, one each from "b" and "c". Releasing two
    // gives -1 and 0, so both close and lose their entries, although "b" is still open and depends
    // on "d".
    Loader::UnloadN("c", 2, false);
    EXPECT_EQ(Loader::OpenBundles(), std::vector<std::string>{"b"});
    EXPECT_EQ(Counts(), (CountTable{{"b", 1}}));

    testing::internal::CaptureStderr();
    Loader::UnloadN("", 1, false);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("UnloadN bundleName is null or empty"),
              std::string::npos);
}

TEST_F(AssetLoaderTest, QueuedLoadsOpenThroughTheStagesAndAutoReleaseAfterTheCallback) {
    std::vector<std::string> got;
    Loader::LoadAssetAsync(kText, "a", "b", true, false,
                           [&](const Loader::Asset& asset) { got.push_back(TextOf(asset)); });
    EXPECT_TRUE(Loader::isWorking());
    EXPECT_EQ(Loader::GetLoadingInfo(), "bundle:a\n");
    player.RunFrame();  // the opens start
    // Counts are taken as soon as the opens start, whereas OpenBundles lists a bundle only once
    // its open has finished.
    EXPECT_EQ(Counts(), (CountTable{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}}));
    EXPECT_TRUE(Loader::OpenBundles().empty());
    ASSERT_TRUE(player.RunUntil([&] { return !got.empty(); }, 5));
    EXPECT_EQ(got, std::vector<std::string>{"a"});
    EXPECT_FALSE(Loader::isWorking());
    EXPECT_TRUE(Loader::OpenBundles().empty());  // released right after the callback
    EXPECT_GE(Loader::pooledRequestCount(), 1u);

    // A fully open bundle goes straight to the asset stage; the with-param form hands `param` back.
    Loader::LoadBundle("e");
    std::vector<std::any> seen;
    Loader::LoadAllAssetAsync(typeid(Engine::Object), "e", false, false,
                              Loader::AllAssetCallbackWithParam(
                                  [&](const Loader::Assets& assets, const Loader::ObjectArray& param) {
                                      seen = param;
                                      EXPECT_EQ(assets.size(), 2u);
                                  }),
                              {std::any(7)});
    // The request is listed in the asset stage before a frame has run; a load of the whole bundle
    // has no asset name to show.
    EXPECT_EQ(Loader::GetLoadingInfo(), "asset:\n");
    // One count is from LoadBundle and one was taken while queueing the request, because the
    // bundle was already open.
    EXPECT_EQ(Count("e"), 2);
    player.RunFrames(2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::any_cast<int>(seen[0]), 7);
    EXPECT_EQ(Count("e"), 2);  // no auto-release: the request's count stays
}

TEST_F(AssetLoaderTest, AReleaseWhileTheAssetLoadIsPendingSilencesItAndTheNextSweepCloses) {
    Loader::LoadBundle("e");
    // Keeps its single count to the end, to show that the last sweep spares a bundle that is held.
    Loader::LoadBundle("b");
    int calls = 0;
    Loader::LoadAssetAsync(kText, "e", "a", false, false, [&](const Loader::Asset&) { ++calls; });
    player.RunFrame();  // the asset load is under way
    // The count drops to 0 at once, but the sweep passes over the bundle because an asset load on
    // it is unfinished.
    Loader::UnloadN("e", -1, false);
    EXPECT_EQ(Count("e"), 0);
    EXPECT_TRUE(Loader::IsOpen("e"));  // kept for the pending request
    player.RunFrames(3);
    // The load ends without its callback. Its end does not trigger a sweep either, so "e" stays
    // open at zero until the next call that sweeps.
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(Loader::isWorking());
    EXPECT_TRUE(Loader::IsOpen("e"));
    // UnloadN with 0 releases nothing and still closes every bundle at zero.
    Loader::UnloadN("b", 0, false);
    EXPECT_FALSE(Loader::IsOpen("e"));
    EXPECT_TRUE(Loader::IsOpen("b"));
}

TEST_F(AssetLoaderTest, AFailedAsynchronousOpenDropsTheRequestWithoutCallbackOrRelease) {
    int calls = 0;
    Loader::LoadAssetAsync(kText, "nowhere", "a", true, false, [&](const Loader::Asset&) { ++calls; });
    player.RunFrames(6);
    EXPECT_FALSE(Loader::isWorking());
    EXPECT_EQ(calls, 0);
    // The count taken when the open started remains even though autoRelease was requested: that
    // release follows the callback, and a failed open never gets there.
    EXPECT_EQ(Count("nowhere"), 1);
    EXPECT_TRUE(Engine::AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(AssetLoaderTest, CallbacksOfDestroyedObjectsAreSkippedAndThrowingOnesDoNotStopTheStage) {
    auto* listener = Engine::GameObject::Create("listener");
    int dead = 0, after = 0;
    // The callback is bound to the listener and is skipped once that object is destroyed. The
    // request itself still runs and gives its count back, as the empty table at the end shows.
    Loader::LoadAssetAsync(kText, "e", "a", true, false,
                           Loader::AssetCallback(listener, [&](const Loader::Asset&) { ++dead; }));
    // The exception may stop neither the next request's callback nor this request's own release;
    // otherwise "e" would keep a count.
    Loader::LoadAssetAsync(kText, "e", "a", true, false,
                           [](const Loader::Asset&) { throw std::runtime_error("game code"); });
    Loader::LoadAssetAsync(kText, "e", "b", true, false, [&](const Loader::Asset&) { ++after; });
    Engine::Object::Destroy(listener);
    ASSERT_TRUE(player.RunUntil([&] { return after == 1; }, 5));
    EXPECT_EQ(dead, 0);
    // One more frame lets the releases after the last callback finish before the tables are
    // checked.
    player.RunFrame();
    EXPECT_TRUE(Loader::refs().empty());
    EXPECT_TRUE(Loader::OpenBundles().empty());
}

TEST_F(AssetLoaderTest, UnloadAllForgetsEverythingAndClosesOpensStillUnderWay) {
    Loader::LoadBundle("a");
    Loader::LoadAssetAsync(kText, "e", "a", false, false, [](const Loader::Asset&) {});
    player.RunFrame();  // "e" is opening
    Loader::UnloadAll();
    EXPECT_EQ(Loader::manifest(), nullptr);
    EXPECT_FALSE(Loader::isWorking());
    EXPECT_TRUE(Loader::refs().empty());
    // These frames give the interrupted open time to finish. Had the loader merely forgotten it,
    // "e" would now appear in the engine's list of loaded bundles.
    player.RunFrames(2);
    EXPECT_TRUE(Engine::AssetBundle::GetAllLoadedAssetBundles().empty());
    // UnloadAll also dropped the manifest, so it is loaded again before the next open.
    Loader::LoadInfo();
    EXPECT_NE(Loader::LoadBundle("e"), nullptr);  // not refused as already open
}

TEST_F(AssetLoaderTest, DiffAfterDumpShowsChangedAndNewCountsWithMappedNames) {
    TestSupport::TempDir data;
    Engine::ApplicationConfig config;
    config.dataPath = data.path().string();
    Engine::Application::Configure(config);
    Loader::LoadNameMapping();  // no file: names as they are

    Loader::LoadBundle("e");
    // Takes the snapshot that Diff compares against, here with "e" at 1. With nothing changed
    // since, Diff is empty.
    Loader::Dump();
    EXPECT_EQ(Loader::Diff(), "");
    Loader::LoadAsset(kText, "e", "a", false);
    Loader::LoadBundle("b");
    // "b" and "d" are not in the snapshot and appear in red with their counts. "e" is in it, rose
    // from 1 to 2 and appears in yellow.
    EXPECT_EQ(
        Loader::Diff(),
        "<color=#ff0000ff>b: 1</color>\n<color=#ff0000ff>d: 1</color>\n<color=#ffff00ff>e: 1</color>\n");
    // Both calls return a reference to the same table. They also renew the snapshot, so the later
    // Diff starts from "b" 1, "d" 1 and "e" 2.
    EXPECT_EQ(&Loader::Dump(), &Loader::Dump());
    EXPECT_EQ(Loader::Usage(), "b: 1\nd: 1\ne: 2\n");
    Loader::UnloadN("e", -1, false);  // counted in the snapshot only: not reported
    EXPECT_EQ(Loader::Diff(), "");

    // The third column is ignored, and of the two lines for "d" the later one wins. "e.hd" is
    // looked up by the part before the dot and keeps its suffix, giving "effects.hd".
    TestSupport::WriteFile(data / "namemapping.txt", "e,effects,ignored\nd,first\nd,depot\n");
    Loader::LoadNameMapping();
    EXPECT_EQ(Loader::Usage(Loader::RefTable{{"e.hd", 3}, {"d", 1}}), "depot: 1\neffects.hd: 3\n");
    std::filesystem::remove(data / "namemapping.txt");
    // Loading with the file gone empties the mapping instead of keeping the previous names.
    Loader::LoadNameMapping();
    EXPECT_EQ(Loader::GetRealName("e"), "e");
    // The fixture's TearDown resets only the loader, so the application configuration has to be
    // reset here.
    Engine::Application::ResetConfiguration();
}

TEST_F(AssetLoaderTest, LogDetailWithoutRecordedCallSites) {
    // Recorded call sites stay for the process: a fresh name each run.
    static int run = 0;
    const std::string bundle = "detail" + std::to_string(++run);
    testing::internal::CaptureStderr();
    Loader::LogDetail(bundle);
    Loader::AddStackTrace(bundle, "opened by the test");
    Loader::AddStackTrace(bundle, "opened by the test");
    Loader::LogDetail(bundle);
    const std::string log = testing::internal::GetCapturedStderr();
    // The capture spans both LogDetail calls: the first finds nothing recorded for the name, the
    // second writes the recorded text.
    EXPECT_NE(log.find("no detail"), std::string::npos);
    EXPECT_NE(log.find("opened by the test"), std::string::npos);
}

TEST_F(AssetLoaderTest, LogDetailWritesTheNumberOfDistinctCallSitesThenEachAsWarnings) {
    static int run = 0;
    const std::string bundle = "sites" + std::to_string(++run);
    for (int i = 0; i < 2; ++i) Loader::AddStackTrace(bundle, "opened here");  // one text, stored once
    PlatformTest::LogCapture log;
    Loader::LogDetail(bundle);
    // The same text added twice is one call site, so there is one entry for the number and one for
    // the site.
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].message, "1");
    // Searching backwards from position 0 can match only at the start, so this is a prefix check;
    // what follows the line break is left open.
    EXPECT_EQ(log.entries[1].message.rfind("opened here\n", 0), 0u) << log.entries[1].message;
    for (const auto& entry : log.entries) EXPECT_EQ(entry.type, Engine::LogType::Warning);
}

// Runs the loader without bundle files: a hook answers each single-asset load with a text asset
// whose text is the requested bundle's name, whatever asset name or type was asked for.
class EditorModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        AssetLoader::UnloadAll();
        AssetLoader::assetConfiguration = {};
        AssetLoader::assetConfiguration.loadAssetImpl = [](const std::string& bundle, const std::string&,
                                                           std::type_index) {
            // The pointer is cast to the base type before it is wrapped, because any_cast matches
            // only the exact stored type and would not find a pointer to Object in a stored
            // pointer to TextAsset.
            return std::any(std::static_pointer_cast<Engine::Object>(std::make_shared<Engine::TextAsset>(
                std::vector<std::uint8_t>(bundle.begin(), bundle.end()))));
        };
        AssetLoader::Initialize();
    }
    // The hooks are static and would otherwise still answer loads in later tests.
    void TearDown() override { AssetLoader::assetConfiguration = {}; }
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
};

TEST_F(EditorModeTest, QueuedRequestsWaitOneFrameAndNothingIsCounted) {
    EXPECT_FALSE(AssetLoader::isBundleMode());
    EXPECT_EQ(TextOf(AssetLoader::LoadAsset(kText, "ui", "x", false)), "ui");
    std::string got;
    AssetLoader::LoadAssetAsync(kText, "ui", "x", true, false,
                                [&](const AssetLoader::Asset& a) { got = TextOf(a); });
    player.RunFrame();
    // Even though the hook could answer immediately, the first frame delivers nothing and the
    // callback runs in the second.
    EXPECT_EQ(got, "");
    player.RunFrame();
    EXPECT_EQ(got, "ui");
    // There is no bundle to open in this mode, so the result is null, and the release that follows
    // leaves no negative count behind.
    EXPECT_EQ(AssetLoader::LoadBundle("ui"), nullptr);
    AssetLoader::UnloadN("ui", 1, false);
    EXPECT_TRUE(AssetLoader::refs().empty());
    EXPECT_TRUE(Engine::AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(AssetLoaderTest, LoadInfoKeepsTheManifestWhenItsBundleIsMissingAndDropsItWhenTheBundleHasNone) {
    const auto manifestFile = bundles.dir.path() / Framework::Util::GetManifestFileName();
    const auto previous = Loader::manifest();
    std::filesystem::rename(manifestFile, bundles.dir / "moved");
    Loader::LoadInfo();
    // The same manifest object must still be there: a load that finds no file leaves the current
    // one in place.
    EXPECT_EQ(Loader::manifest(), previous);

    // A plain bundle in the manifest's place: no manifest, and the bundle stays open.
    std::filesystem::copy_file(bundles.dir / "e", manifestFile);
    Loader::LoadInfo();
    EXPECT_EQ(Loader::manifest(), nullptr);
    EXPECT_EQ(Engine::AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
    // Dependencies come from the manifest, so without one even "a" has none.
    EXPECT_TRUE(Loader::GetDependencies("a").empty());
}

// Triggers one failure situation after another and compares the complete log output, with level,
// text and order, against a table. A file that exists in the search path is reported with its
// external path, while a missing one is reported with the internal path.
TEST_F(AssetLoaderTest, FailuresAreLoggedWithTheirTextsLevelsAndPathsByTheLocationRule) {
    using Framework::Log::D;
    using Framework::Log::LogType;
    using Lines = std::vector<std::pair<LogType, std::string>>;
    Lines lines;
    D::enable = true;
    D::logHandler = [&](LogType type, const std::optional<std::string>& text) {
        lines.emplace_back(type, text.value_or("<null>"));
    };
    const std::string streaming = "streaming path " + Engine::Application::streamingAssetsPath();
    const std::string manifestName = Framework::Util::GetManifestFileName();
    const auto manifestFile = bundles.dir / manifestName;
    const std::string external = manifestFile;
    const std::string internal = Loader::GetInternalBundleFilePath(manifestName);
    struct Row {
        const char* situation;
        std::function<void()> act;
        Lines expected;
    };
    // The rows depend on their order. The fourth moves the manifest bundle away and the fifth
    // copies a plain bundle to that place, which would throw if the file were still there.
    const std::vector<Row> rows = {
        {"manifest loads",
         [] { Loader::LoadInfo(); },
         {{LogType::Error, "load bundle failed " + external}, {LogType::Error, streaming}}},
        {"synchronous open of a missing file",
         [] { Loader::LoadBundle("missing"); },
         {{LogType::Warning, "load bundle failed " + Loader::GetInternalBundleFilePath("missing")}}},
        {"queued open of a missing file",
         [&] {
             Loader::LoadAssetAsync(kText, "nowhere", "a", false, false, [](const Loader::Asset&) {});
             player.RunFrames(3);
         },
         {{LogType::Warning, "load bundle async failed " + Loader::GetInternalBundleFilePath("nowhere")}}},
        {"manifest bundle missing",
         [&] {
             std::filesystem::rename(manifestFile, bundles.dir / "moved");
             Loader::LoadInfo();
         },
         {{LogType::Error, "load bundle failed " + internal},
          {LogType::Error, streaming},
          {LogType::Warning, "load bundle failed " + internal},
          {LogType::Warning, streaming}}},
        {"manifest bundle without a manifest",
         [&] {
             std::filesystem::copy_file(bundles.dir / "e", manifestFile);
             Loader::LoadInfo();
         },
         {{LogType::Error, "load bundle failed " + external},
          {LogType::Error, streaming},
          {LogType::Log, "load AssetBundleManifest failed " + external},
          {LogType::Log, streaming}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.situation);
        // Each row is compared with its own output only, so lines from the row before have to go
        // first.
        lines.clear();
        row.act();
        EXPECT_EQ(lines, row.expected);
    }
    // The handler refers to the local list of lines, so it must be removed before the test
    // returns.
    D::logHandler = {};
    D::enable = false;
}

TEST_F(AssetLoaderTest, ABundleReleasedWhileItsOpenIsPendingIsClosedByItsNextHolderOrUnloadAll) {
    int calls = 0;
    Loader::LoadAssetAsync(kText, "b", "a", true, false, [&](const Loader::Asset&) { ++calls; });
    player.RunFrame();  // "b" and "d" are opening
    Loader::UnloadN("b", -1, false);
    EXPECT_TRUE(Loader::refs().empty());
    // A release during the open does not silence the request, unlike one made while the asset load
    // is pending: the callback still runs once.
    ASSERT_TRUE(player.RunUntil([&] { return calls == 1; }, 6));
    player.RunFrame();
    // Open without a count: the next counted load and its release close it again.
    EXPECT_EQ(Loader::OpenBundles(), (std::vector<std::string>{"b", "d"}));
    EXPECT_TRUE(Loader::refs().empty());
    // The load raises "b" and "d" from no count to 1 and Unload takes them back to 0, which closes
    // both.
    EXPECT_EQ(TextOf(Loader::LoadAsset(kText, "b", "a", false)), "b");
    Loader::Unload("b", false);
    EXPECT_TRUE(Loader::OpenBundles().empty());

    Loader::LoadAssetAsync(kText, "e", "a", false, false, [](const Loader::Asset&) {});
    player.RunFrame();
    // Takes away the only count while "e" is still opening. The open completes all the same and
    // leaves the bundle open with no holder; UnloadAll then closes it without looking at counts.
    Loader::UnloadN("e", 1, false);
    player.RunFrames(4);
    EXPECT_EQ(Loader::OpenBundles(), std::vector<std::string>{"e"});
    Loader::UnloadAll();
    EXPECT_TRUE(Engine::AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(EditorModeTest, EveryRequestKindIsAnsweredByItsHookWithTheCallersArguments) {
    auto& config = AssetLoader::assetConfiguration;
    // The second element is an empty value that still counts as an entry, which is why the results
    // below have size 2.
    config.loadAssetsImpl = [](const std::string& bundle, std::type_index) {
        return std::optional<std::vector<std::any>>(
            {std::any(std::static_pointer_cast<Engine::Object>(std::make_shared<Engine::TextAsset>(
                 std::vector<std::uint8_t>(bundle.begin(), bundle.end())))),
             std::any()});
    };
    config.getScenePathImpl = [](const std::string& bundle, std::int32_t index) {
        return bundle + "#" + std::to_string(index);
    };
    EXPECT_EQ(AssetLoader::LoadScene("scenes", 2), "scenes#2");
    EXPECT_EQ(AssetLoader::LoadAllAsset(kText, "all", false)->size(), 2u);

    std::vector<std::string> got;
    // The parameters below are wrapped as std::string on purpose: any_cast would throw if a plain
    // string literal had been stored.
    const auto arg = [](const AssetLoader::ObjectArray& param) {
        return std::any_cast<std::string>(param.at(0));
    };
    AssetLoader::LoadAllAssetAsync(kText, "x", true, false,
                                   AssetLoader::AllAssetCallback([&](const auto& assets) {
                                       got.push_back(std::to_string(assets.size()) + TextOf(assets.at(0)));
                                   }));
    AssetLoader::LoadAssetAsync(
        kText, "y", "a", true, false,
        AssetLoader::AssetCallbackWithParam(
            [&](const auto& asset, const auto& param) { got.push_back(TextOf(asset) + arg(param)); }),
        {std::string("+p")});
    AssetLoader::LoadAllAssetAsync(
        kText, "z", false, false,
        AssetLoader::AllAssetCallbackWithParam([&](const auto& assets, const auto& param) {
            got.push_back(std::to_string(assets.size()) + TextOf(assets.at(0)) + arg(param));
        }),
        {std::string("+q")});
    // The three requests wait in the order they were made, and the callbacks below arrive in that
    // order too.
    EXPECT_EQ(AssetLoader::GetLoadingInfo(), "bundle:x\nbundle:y\nbundle:z\n");
    player.RunFrames(2);
    // For "x" the entry is the size 2 and the first asset's text; "y" gives its text and the
    // parameter "+p"; "z" joins size, text and "+q".
    EXPECT_EQ(got, (std::vector<std::string>{"2x", "y+p", "2z+q"}));
    EXPECT_FALSE(AssetLoader::isWorking());
    // "z" was queued without autoRelease, yet it leaves no count, since editor mode does not count
    // at all.
    EXPECT_TRUE(AssetLoader::refs().empty());
}
