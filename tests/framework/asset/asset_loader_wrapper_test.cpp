/*
 * Checks the static wrapper over the asset loader: how a language, a bundle and a variant become
 * one stored name, and when a load gives its bundle references back. The tests load through the
 * wrapper, then read the loader's counts and open bundles while a player steps time forward. A
 * synchronous load with automatic release lets go after a delay that depends on the Invocation
 * object, while a queued one has let go once its callback has run. The configuration, language and
 * time scale are static, so a value left set can reach the next test.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/game_object.hpp"
#include "engine/time.hpp"
#include "framework/asset/asset_loader_wrapper.hpp"
#include "framework/core/invocation.hpp"
#include "framework/core/naming.hpp"
#include "framework/core/util.hpp"
#include "framework/locale/language_manager.hpp"
#include "framework/runtime/runtime.hpp"
#include "tests/framework/asset/asset_loader_fixture.hpp"

using namespace AssetLoaderFixture;
using Framework::Asset::AssetLoaderWrapper;
using Framework::Locale::LanguageManager;

namespace {
// Adds the runtime and a current language to the loader fixture: the deferred releases depend on
// the first, the multi-language names on the second.
class WrapperTest : public LoaderTest {
protected:
    // Maps each bundle to its dependencies. Opening "ui" therefore also counts "common", while the
    // language and variant bundles stand alone, which keeps their expected counts to a single
    // entry.
    WrapperTest() : LoaderTest({{"ui", {"common"}}, {"common", {}}, {"en_us_ui", {}}, {"ui.hd", {}}, {"en_us_ui.hd", {}}}) {}
    void SetUp() override {
        LoaderTest::SetUp();
        Framework::InstallRuntime(player);
        player.RunFrame();
        // With EN_US current, the multi-language calls turn "ui" into "en_us_ui", so that bundle
        // has to be in the list given to the constructor.
        LanguageManager::SetCurrentLanguage(LanguageManager::Language::EN_US);
    }
    // The naming rule lives in static configuration. Left set, it would make the loader look for
    // hashed file names in whatever test runs next.
    void TearDown() override {
        Loader::assetConfiguration.naming.reset();
        LoaderTest::TearDown();
    }
};

// Builds the expected names from the hash helper directly, so the table below does not depend on
// the naming class it checks.
std::string Md5(const std::string& text) {
    return *Framework::Util::GetMd5Hash(text);
}
}  // namespace

// The language goes in front with an underscore and the variant behind with a dot. A naming rule
// hashes only the part before the dot: "en_us", "ui", "hd" becomes the hash of "en_us_ui" followed
// by a readable ".hd". Without a bundle there is no name at all, even when a language and a
// variant are given.
TEST_F(WrapperTest, StoredNamesWithAndWithoutANamingRule) {
    struct Row {
        const char* lan;
        const char* bundle;
        const char* variant;
        std::optional<std::string> plain;
        std::optional<std::string> hashed;
    };
    const std::vector<Row> rows = {
        {"", "", "", std::nullopt, std::nullopt},
        {"zh_cn", "", "hd", std::nullopt, std::nullopt},
        {"", "ui", "", "ui", Md5("ui")},
        {"zh_cn", "ui", "", "zh_cn_ui", Md5("zh_cn_ui")},
        {"", "ui", "hd", "ui.hd", Md5("ui") + ".hd"},
        {"en_us", "ui", "hd", "en_us_ui.hd", Md5("en_us_ui") + ".hd"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.lan) + "|" + row.bundle + "|" + row.variant);
        // The previous row left the hashing rule installed, so it has to go before the plain name
        // is checked.
        Loader::assetConfiguration.naming.reset();
        EXPECT_EQ(AssetLoaderWrapper::Concat(row.lan, row.bundle, row.variant), row.plain);
        Loader::assetConfiguration.naming = std::make_shared<Framework::Naming::Md5Naming>();
        EXPECT_EQ(AssetLoaderWrapper::Concat(row.lan, row.bundle, row.variant), row.hashed);
    }
}

// The third argument asks for the automatic release. The bundle is still open after 0.05 s and
// closed after 0.15 s in total, and its dependency closes with it.
TEST_F(WrapperTest, SynchronousAutoReleaseHoldsUntilTheNextFrameCall) {
    auto asset = AssetLoaderWrapper::LoadAsset<Engine::TextAsset>("ui", "a", true, false);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->text(), "ui");
    EXPECT_EQ(Counts(), (std::map<std::string, int>{{"common", 1}, {"ui", 1}}));
    player.Advance(0.05);
    EXPECT_TRUE(Loader::IsOpen("ui"));
    player.Advance(0.1);
    EXPECT_TRUE(Loader::OpenBundles().empty());

    // Multi-language and variant forms name other files; a failed load's release still comes.
    EXPECT_EQ(TextOf(AssetLoaderWrapper::LoadMultiLanguageAssetOfType(typeid(Engine::Object), "ui", "b",
                                                                      false, false)),
              "en_us_ui");
    // These loads leave their releases pending together; the single advance below settles them
    // all.
    EXPECT_EQ(AssetLoaderWrapper::LoadAllAsset<Engine::TextAsset>("ui", "hd", true, false).size(), 2u);
    EXPECT_EQ(AssetLoaderWrapper::LoadSubAsset<Engine::TextAsset>("ui", "b", true, false)->name, "b");
    EXPECT_EQ(AssetLoaderWrapper::LoadAsset<Engine::TextAsset>("nothing", "a", true, false), nullptr);
    // A load that finds no bundle still takes a reference under the requested name. The pending
    // release is what brings that count back down.
    EXPECT_EQ(Count("nothing"), 1);
    player.Advance(0.2);
    // Only the multi-language load passed false for automatic release, so its reference outlasts
    // the delay and needs the explicit unload that follows.
    EXPECT_EQ(Counts(), (std::map<std::string, int>{{"en_us_ui", 1}}));
    AssetLoaderWrapper::UnloadMultiLanguageAsset("ui", false);
    EXPECT_TRUE(Loader::OpenBundles().empty());
}

// Touch and Prepare differ on a bundle that is already open: Touch leaves the count alone, Prepare
// adds one. The count here goes 1, 1, 2, then back to 1 with the first Unload.
TEST_F(WrapperTest, ReleasesByReferenceAndByQuality) {
    AssetLoaderWrapper::Touch("ui");
    AssetLoaderWrapper::Touch("ui");  // fully open: no second count
    EXPECT_EQ(Count("ui"), 1);
    EXPECT_TRUE(AssetLoaderWrapper::Prepare("ui"));
    EXPECT_EQ(Count("ui"), 2);
    // The middle argument does not change which bundle is released: the count of plain "ui" drops.
    AssetLoaderWrapper::Unload("ui", "any quality", false);
    EXPECT_EQ(Count("ui"), 1);

    // The overload taking an optional clears the caller's variable once it has released the name,
    // so the same variable cannot release twice. An empty string releases nothing and is left as
    // it was.
    std::optional<std::string> empty = std::string();
    AssetLoaderWrapper::Unload(empty, false);
    EXPECT_EQ(empty, std::string());
    std::optional<std::string> held = std::string("ui");
    AssetLoaderWrapper::Unload(held, false);
    EXPECT_EQ(held, std::nullopt);
    EXPECT_TRUE(Loader::OpenBundles().empty());
    EXPECT_FALSE(AssetLoaderWrapper::Prepare("nothing"));
}

TEST_F(WrapperTest, QueuedAutoReleaseHoldsOnlyUntilTheCallback) {
    int calls = 0;
    AssetLoaderWrapper::LoadAssetAsync<Engine::TextAsset>("ui", "a", true, false,
                                                          [&](const Loader::Asset& asset) {
                                                              ++calls;
                                                              EXPECT_EQ(TextOf(asset), "ui");
                                                              // The reference is still held while the callback
                                                              // runs, so the callback can use the asset and its
                                                              // bundle.
                                                              EXPECT_EQ(Count("ui"), 1);
                                                          });
    ASSERT_TRUE(player.RunUntil([&] { return calls == 1; }, 5));
    // No time is advanced after the callback, which shows that the queued form does not wait for
    // the delay of the synchronous one.
    EXPECT_TRUE(Loader::OpenBundles().empty());
}

// The queued calls differ in how the type is given, whether a variant or language joins the name,
// and whether the callback takes extra arguments. Bundle text equals the bundle name, so the
// answer shows which file was reached: "ui" with variant "hd" under EN_US must answer
// "en_us_ui.hd".
TEST_F(WrapperTest, EveryQueuedMemberReachesItsStoredBundleWithItsCallbackForm) {
    using W = AssetLoaderWrapper;
    using Text = Engine::TextAsset;
    const std::type_index text = typeid(Text);
    // Each answer: the bundle the asset came from (its text) and the caller's argument, if any.
    std::vector<std::string> answers;
    const W::AssetCallback one = [&](const Loader::Asset& asset) { answers.push_back(TextOf(asset)); };
    // The count goes in front, so two assets from "ui" give "2xui".
    const W::AllAssetCallback all = [&](const Loader::Assets& assets) {
        answers.push_back(std::to_string(assets.size()) + "x" + TextOf(assets.at(0)));
    };
    const W::AssetCallbackWithParam oneWith = [&](const Loader::Asset& asset, const W::ObjectArray& param) {
        answers.push_back(TextOf(asset) + "+" + std::any_cast<std::string>(param.at(0)));
    };
    const W::AllAssetCallbackWithParam allWith = [&](const Loader::Assets& assets, const W::ObjectArray& param) {
        answers.push_back(std::to_string(assets.size()) + "x" + TextOf(assets.at(0)) + "+" +
                          std::any_cast<std::string>(param.at(0)));
    };
    // The value has to be stored as a std::string, because the callbacks any_cast to exactly that
    // type; a bare literal would be held as a const char* and the cast would throw.
    const W::ObjectArray arg{std::string("p")};
    struct Row {
        const char* member;
        std::function<void()> queue;
        std::string answer;
    };
    const std::vector<Row> rows = {
        {"LoadAssetAsync<T>", [&] { W::LoadAssetAsync<Text>("ui", "a", false, false, one); }, "ui"},
        {"LoadAssetAsync<T> variant", [&] { W::LoadAssetAsync<Text>("ui", "hd", "a", false, false, one); },
         "ui.hd"},
        {"LoadAssetAsyncOfType", [&] { W::LoadAssetAsyncOfType(text, "ui", "a", false, false, one); }, "ui"},
        {"LoadAssetAsync<T> args", [&] { W::LoadAssetAsync<Text>("ui", "a", false, false, oneWith, arg); },
         "ui+p"},
        {"LoadAssetAsync<T> variant args",
         [&] { W::LoadAssetAsync<Text>("ui", "hd", "a", false, false, oneWith, arg); }, "ui.hd+p"},
        {"LoadAssetAsyncOfType args",
         [&] { W::LoadAssetAsyncOfType(text, "ui", "a", false, false, oneWith, arg); }, "ui+p"},
        {"LoadAssetAsyncOfType variant args",
         [&] { W::LoadAssetAsyncOfType(text, "ui", "hd", "a", false, false, oneWith, arg); }, "ui.hd+p"},
        {"LoadAssetAsyncWithParam<T>",
         [&] { W::LoadAssetAsyncWithParam<Text>("ui", "a", false, false, oneWith, arg); }, "ui+p"},
        {"LoadAssetAsyncWithParamOfType",
         [&] { W::LoadAssetAsyncWithParamOfType(text, "ui", "a", false, false, oneWith, arg); }, "ui+p"},
        {"LoadMultiLanguageAssetAsync<T> variant",
         [&] { W::LoadMultiLanguageAssetAsync<Text>("ui", "hd", "a", false, false, one); }, "en_us_ui.hd"},
        {"LoadMultiLanguageAssetAsyncOfType",
         [&] { W::LoadMultiLanguageAssetAsyncOfType(text, "ui", "a", false, false, one); }, "en_us_ui"},
        {"LoadMultiLanguageAssetAsyncWithParam<T>",
         [&] { W::LoadMultiLanguageAssetAsyncWithParam<Text>("ui", "a", false, false, oneWith, arg); },
         "en_us_ui+p"},
        {"LoadMultiLanguageAssetAsyncWithParamOfType",
         [&] { W::LoadMultiLanguageAssetAsyncWithParamOfType(text, "ui", "a", false, false, oneWith, arg); },
         "en_us_ui+p"},
        {"LoadAllAssetAsync<T>", [&] { W::LoadAllAssetAsync<Text>("ui", false, false, all); }, "2xui"},
        {"LoadAllAssetAsyncOfType", [&] { W::LoadAllAssetAsyncOfType(text, "ui", false, false, all); }, "2xui"},
        {"LoadAllAssetAsyncWithParam<T>",
         [&] { W::LoadAllAssetAsyncWithParam<Text>("ui", false, false, allWith, arg); }, "2xui+p"},
        {"LoadAllAssetAsyncWithParamOfType",
         [&] { W::LoadAllAssetAsyncWithParamOfType(text, "ui", false, false, allWith, arg); }, "2xui+p"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.member);
        answers.clear();
        row.queue();
        // The limit turns a callback that never comes into a failure instead of an endless loop.
        ASSERT_TRUE(player.RunUntil([&] { return !answers.empty(); }, 5));
        EXPECT_EQ(answers, std::vector<std::string>{row.answer});
        // The rows load without automatic release, so their bundles would stay open. Closing them
        // and reading the bundle information again gives the next row a fresh start.
        Loader::UnloadAll();
        Loader::LoadInfo();
    }
}

TEST_F(WrapperTest, TheDeferredReleaseFollowsRealTimeAndIsLostWithoutAScheduler) {
    // Paused game time does not hold the release back.
    Engine::Time::SetTimeScale(0.0);
    AssetLoaderWrapper::LoadAsset<Engine::TextAsset>("ui", "a", true, false);
    player.Advance(0.15);
    // The scale is global, so it goes back to 1 before the remaining steps, which advance time
    // again.
    Engine::Time::SetTimeScale(1.0);
    EXPECT_TRUE(Loader::OpenBundles().empty());

    // An empty name loads nothing; its release still comes and the loader refuses it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(AssetLoaderWrapper::LoadAsset<Engine::TextAsset>("", "a", true, false), nullptr);
    player.Advance(0.15);
    // Reading the captured text also ends the capture. The message appears only after the advance,
    // because it comes from the deferred release and not from the load.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("UnloadN bundleName is null or empty"),
              std::string::npos);

    // Destruction takes effect with the next frame, hence the RunFrame before the check. With no
    // Invocation to run the release, the references are still there a full second later.
    Engine::Object::Destroy(Framework::Invocation::instance()->gameObject());
    player.RunFrame();
    ASSERT_FALSE(Framework::Invocation::active());
    AssetLoaderWrapper::LoadAsset<Engine::TextAsset>("ui", "a", true, false);
    player.Advance(1.0);
    EXPECT_EQ(Counts(), (std::map<std::string, int>{{"common", 1}, {"ui", 1}}));
}
