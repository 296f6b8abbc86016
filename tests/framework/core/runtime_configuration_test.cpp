/*
 * Checks the runtime configuration from its defaults through parsing to lookups. Parsing fills
 * plain fields and keyed lists; Init builds the lookup tables from those lists, and the getters
 * answer from the tables. Changing a list, by hand or with Trim, therefore shows in lookups only
 * after another Init. Text that cannot be accepted raises an error that names the document and,
 * where there is one, the field.
 */
#include "framework/core/runtime_configuration.hpp"

#include <gtest/gtest.h>

#include "framework/core/asset_configuration.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using Framework::RuntimeConfiguration;
using Framework::RuntimeConfigurationError;

TEST(RuntimeConfigurationTest, NewInstanceDefaults) {
    const RuntimeConfiguration c;
    EXPECT_EQ(c.updateMethod, RuntimeConfiguration::UpdateMethod::Http);
    EXPECT_EQ(c.gate, RuntimeConfiguration::Gate::Remote);
    EXPECT_EQ(c.publisher, RuntimeConfiguration::Publisher::Cp);
    EXPECT_EQ(c.platform, RuntimeConfiguration::Platform::Windows);
    EXPECT_EQ(c.dbFile, std::nullopt);
    EXPECT_FALSE(c.GetBool("guideEnable", false));  // before Init every lookup is its default
}

TEST(RuntimeConfigurationTest, LookupsByKindKeyAndDefault) {
    RuntimeConfiguration c;
    // Covers a value that differs from the default asked for, a repeated key and an empty key. The
    // lists may hold all of these; the rules about them apply when Init runs and at lookup.
    c.bools = {{"guideEnable", false}, {"dup", false}, {"dup", true}, {"", true}};
    c.ints = {{"count", 3}};
    c.strings = {{"AppVersion", "1.2.3"}, {"", "stored under an empty key"}, {"nullVal", std::nullopt}};
    c.Init();

    EXPECT_FALSE(c.GetBool("guideEnable", true));
    EXPECT_TRUE(c.GetBool("dup", false));  // the later entry wins
    EXPECT_EQ(c.GetInt("count", 5), 3);
    EXPECT_EQ(c.GetInt("guideEnable", 5), 5);  // separate key spaces
    // The key exists only among the strings, so the integer lookup falls back to its default.
    EXPECT_EQ(c.GetInt("AppVersion", 5), 5);
    EXPECT_EQ(c.GetString("AppVersion", "d"), "1.2.3");
    EXPECT_EQ(c.GetString("", "d"), "d");  // empty keys are refused at lookup
    EXPECT_EQ(c.GetString("missing", std::nullopt), std::nullopt);
    // A key stored with a null value counts as found, so the result is null and not the default
    // "d".
    EXPECT_EQ(c.GetString("nullVal", "d"), std::nullopt);
    EXPECT_TRUE(c.GetBool("", true));
}

TEST(RuntimeConfigurationTest, EmptyListLeavesItsTableAbsentAndInitRebuilds) {
    RuntimeConfiguration c;
    c.bools = {{"a", true}};
    c.Init();
    EXPECT_TRUE(c.boolDict().has_value());
    // No strings were given, so there is no table at all rather than an empty one, and lookups
    // return their default.
    EXPECT_FALSE(c.stringDict().has_value());
    EXPECT_EQ(c.GetString("a", "d"), "d");

    // The second Init has to drop the table of the emptied list as well as build the new one;
    // otherwise the old "a" would still be found.
    c.bools.clear();
    c.strings = {{"a", "x"}};
    c.Init();
    EXPECT_FALSE(c.boolDict().has_value());
    EXPECT_EQ(c.GetString("a", "d"), "x");
}

TEST(RuntimeConfigurationTest, TrimDropsEmptyEntriesButNotTheTables) {
    RuntimeConfiguration c;
    c.urls = {"a", "", "b", ""};
    c.bools = {{"", true}, {"k", true}};
    c.ints = {{"", 1}};
    c.strings = {{"s", ""}, {"", "x"}};
    // Init runs before Trim here, so the tables are built from the untrimmed lists and the last
    // check can show that Trim leaves them alone.
    c.Init();
    c.Trim();
    // The remaining addresses keep their order.
    EXPECT_EQ(c.urls, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(c.bools.size(), 1u);
    EXPECT_EQ(c.bools[0].key, "k");
    EXPECT_TRUE(c.ints.empty());
    // Only the key decides for keyed entries: "s" with an empty value stays, while "x" under an
    // empty key goes.
    ASSERT_EQ(c.strings.size(), 1u);
    EXPECT_EQ(c.strings[0].val, "");  // an empty value under a real key stays
    EXPECT_TRUE(c.intDict().has_value());  // not rebuilt until Init
}

TEST(RuntimeConfigurationTest, LoadsTheSampleAsset) {
    // Loading the real demo file also checks that the reader still accepts each field in it, since
    // an unknown one is an error.
    const auto c = RuntimeConfiguration::Load(HOTBOOT_SOURCE_DIR "/data/demo/runtime_configuration.json");
    EXPECT_EQ(c.assetEnv, RuntimeConfiguration::AssetEnv::Bundles);
    EXPECT_TRUE(c.dbFile.has_value());
    EXPECT_FALSE(c.urls.empty());
}

TEST(RuntimeConfigurationTest, ParsesNamesNumbersAndKeyedLists) {
    // Mixes both spellings of an enumeration: "platform" is given by name, "assetEnv" and
    // "publisher" by number. "gate" is left out to show that an absent field keeps its default.
    const auto c = RuntimeConfiguration::Parse(R"({
        "platform": "Android", "assetEnv": 1, "updateMethod": "None", "publisher": 9911,
        "skeletonEventFormat": "Bundle", "debugable": true, "assetLength": 128,
        "decryptKey": null, "dbFile": "db.bytes", "urls": ["http://127.0.0.1:1/"], "requestTimeout": 5,
        "bools": [{"key": "useStreamingAssets", "val": true}],
        "ints": [{"key": "n", "val": -4}],
        "strings": [{"key": "StreamingAssetsPath", "val": "/sa"}, {"key": "none", "val": null}]
    })", "inline");
    EXPECT_EQ(c.platform, RuntimeConfiguration::Platform::Android);
    EXPECT_EQ(c.assetEnv, RuntimeConfiguration::AssetEnv::Bundles);
    EXPECT_EQ(c.updateMethod, RuntimeConfiguration::UpdateMethod::None);
    EXPECT_EQ(c.publisher, RuntimeConfiguration::Publisher::TestPelcar);
    EXPECT_EQ(c.gate, RuntimeConfiguration::Gate::Remote);  // absent: default
    EXPECT_EQ(c.requestTimeout, 5);
    // Without the field the timeout is 60, so the 5 above must have come from the document.
    EXPECT_EQ(RuntimeConfiguration::Parse("{}", "inline").requestTimeout, 60);
    EXPECT_EQ(c.skeletonEventFormat, RuntimeConfiguration::AssetFormat::Bundle);
    EXPECT_EQ(c.assetLength, 128);
    EXPECT_EQ(c.dbFile, "db.bytes");
    EXPECT_EQ(c.decryptKey, std::nullopt);
    ASSERT_EQ(c.ints.size(), 1u);
    EXPECT_EQ(c.ints[0].val, -4);
    ASSERT_EQ(c.strings.size(), 2u);
    EXPECT_EQ(c.strings[1].val, std::nullopt);
}

TEST(RuntimeConfigurationTest, MalformedAssetNamesFileAndField) {
    // Each text is paired with a part of the message it must cause. 4294967296 is 2^32 and
    // 18446744073709551615 is 2^64 - 1; cut to 32 bits they would pass as 0 and -1, so the range
    // has to be checked first. A length of -1 does fit 32 bits and is refused by a rule of its
    // own. List entries are named with their index, as in "urls[1]".
    const std::pair<const char*, const char*> cases[] = {
        {R"({"platform": "Linux"})", "field \"platform\": expected one of Windows"},
        {R"({"publisher": 5})", "field \"publisher\""},
        {R"({"debugable": "yes"})", "field \"debugable\": expected true or false"},
        {R"({"assetLength": 4294967296})", "field \"assetLength\": expected a 32-bit integer"},
        {R"({"assetLength": -1})", "field \"assetLength\": must not be negative"},
        {R"({"ints": [{"key": "a", "val": 18446744073709551615}]})", "field \"ints[0].val\": expected a 32-bit integer"},
        {R"({"requestTimeout": 0})", "field \"requestTimeout\": must be at least 1 second"},
        {R"({"requestTimeout": 1.5})", "field \"requestTimeout\": expected a 32-bit integer"},
        {R"({"dbFile": 3})", "field \"dbFile\""},
        {R"({"urls": ["a", 2]})", "field \"urls[1]\""},
        {R"({"bools": [{"key": "a", "val": 1}]})", "field \"bools[0].val\""},
        {R"({"ints": [{"key": "a", "value": 1}]})", "field \"ints[0].value\": unknown field"},
        {R"({"strings": {"key": "a"}})", "field \"strings\""},
        {R"({"dbfile": "typo"})", "field \"dbfile\": unknown field"},
        {R"([1, 2])", "expected a JSON object"},
        {R"({"platform": )", "not valid JSON"},
    };
    for (const auto& [json, message] : cases) {
        try {
            RuntimeConfiguration::Parse(json, "build.json");
            // Reached only when Parse returned without an error, so a text that is wrongly
            // accepted fails the test.
            ADD_FAILURE() << "accepted " << json;
        } catch (const RuntimeConfigurationError& error) {
            const std::string what = error.what();
            // The name passed to Parse must appear in each message, including those for text that
            // is not JSON and has no field to name.
            EXPECT_NE(what.find("build.json"), std::string::npos) << what;
            EXPECT_NE(what.find(message), std::string::npos) << what;
        }
    }
    // The directory is new, so the file cannot exist. Load reports that with the same error type
    // as bad content, and callers need only one handler.
    TestSupport::TempDir dir;
    EXPECT_THROW(RuntimeConfiguration::Load(dir / "missing.json"), RuntimeConfigurationError);
}

TEST(AssetConfigurationTest, StartsWithoutHooksOrNaming) {
    const RuntimeConfiguration::AssetConfiguration config;
    EXPECT_EQ(config.assetEnv, RuntimeConfiguration::AssetEnv::Editor);
    // The hooks are tested as conditions: one that was never set is false, so code can check it
    // before calling.
    EXPECT_FALSE(config.loadAssetImpl);
    EXPECT_FALSE(config.getScenePathImpl);
    EXPECT_EQ(config.naming, nullptr);
}

}  // namespace
