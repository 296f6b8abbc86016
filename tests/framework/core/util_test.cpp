/*
 * Covers a set of static helpers (tolerant float comparison, path building, digests, weighted text
 * limits and a pattern search) and a naming rule that caches digests. Results that can't exist are
 * expected as an empty optional, whereas a bad pattern or badly encoded text throws. Some tests
 * change process-wide settings, the comparison threshold and the application configuration, and
 * put them back before they end.
 */
#include "framework/core/util.hpp"

#include <gtest/gtest.h>

#include "engine/platform/application.hpp"
#include "framework/core/naming.hpp"

namespace {

using Framework::Util;
using Platform = Framework::RuntimeConfiguration::Platform;

TEST(UtilTest, ComparisonsUseTheThreshold) {
    // The pairs differ by about 0.00005 or 0.0002, one on each side of the threshold. Within it
    // two values count as equal, so LessEqual holds even for 1.00005 against 1.0, and GreatThan
    // doesn't.
    EXPECT_TRUE(Util::Equal(1.0f, 1.00005f));
    EXPECT_FALSE(Util::Equal(1.0f, 1.0002f));
    EXPECT_TRUE(Util::GreatThan(1.0002f, 1.0f));
    EXPECT_FALSE(Util::GreatThan(1.00005f, 1.0f));
    EXPECT_FALSE(Util::LessThan(1.0f, 1.0f));
    EXPECT_TRUE(Util::LessThan(1.0f, 1.0002f));
    EXPECT_TRUE(Util::LessEqual(1.00005f, 1.0f));
    EXPECT_TRUE(Util::GreatEqual(1.0f, 1.00005f));
    EXPECT_FALSE(Util::GreatEqual(1.0f, 1.0002f));

    // The threshold is static and writable, so it has to be restored or later tests would compare
    // with 0.01. EXPECT checks don't leave the function when they fail, so the restore still runs.
    const float saved = Util::ThresHold;
    Util::ThresHold = 0.01f;
    EXPECT_TRUE(Util::Equal(1.0f, 1.005f));
    EXPECT_FALSE(Util::GreatThan(1.005f, 1.0f));
    Util::ThresHold = saved;
}

TEST(UtilTest, CombineJoinsLikeThePlatform) {
    // No parts at all give no path, which differs from an empty path. Empty parts are skipped, a
    // trailing slash isn't doubled, and a rooted part discards what came before it: a, /abs, c
    // gives /abs/c.
    const std::pair<std::vector<std::string>, std::optional<std::string>> cases[] = {
        {{}, std::nullopt},
        {{"a"}, "a"},
        {{"a", "b", "c"}, "a/b/c"},
        {{"a/", "b"}, "a/b"},
        {{"", "b"}, "b"},
        {{"a", "", "b"}, "a/b"},
        {{"a", "/abs", "c"}, "/abs/c"},
        {{"jar:file:///app.apk!/assets", "x.bundle"}, "jar:file:///app.apk!/assets/x.bundle"},
    };
    for (const auto& [args, joined] : cases) EXPECT_EQ(Util::Combine(args), joined) << testing::PrintToString(args);
    EXPECT_EQ(Util::Combine({"res", "17f1c6a51ecb95fa3a89778a48eb51c6"}), "res/17f1c6a51ecb95fa3a89778a48eb51c6");
}

TEST(UtilTest, BuiltInPathByPlatform) {
    Engine::ApplicationConfig config;
    config.dataPath = "/data/app/game.apk";
    config.streamingAssetsPath = "/opt/game/StreamingAssets";
    Engine::Application::Configure(config);
    // On Android the files sit inside the package, so the path is built from dataPath. Its own
    // leading slash supplies the third slash after "file:". The other platforms listed below use
    // streamingAssetsPath unchanged.
    EXPECT_EQ(Util::GetBuiltInPath(Platform::Android), "jar:file:///data/app/game.apk!/assets");
    EXPECT_EQ(Util::ToBuiltInPath("a/b.bundle", Platform::Android), "jar:file:///data/app/game.apk!/assets/a/b.bundle");
    for (Platform p : {Platform::Windows, Platform::iOS, Platform::OSX, Platform::EditorAndroid, Platform::EditoriOS})
        EXPECT_EQ(Util::GetBuiltInPath(p), "/opt/game/StreamingAssets");
    EXPECT_EQ(Util::ToBuiltInPath("m", Platform::iOS), "/opt/game/StreamingAssets/m");
    // The configuration is static, so the paths set above would otherwise reach later tests.
    Engine::Application::ResetConfiguration();
    EXPECT_EQ(Util::GetPlatformName(), "17f1c6a51ecb95fa3a89778a48eb51c6");
    EXPECT_EQ(Util::GetManifestFileName(), Util::GetPlatformName());
}

TEST(UtilTest, Md5OfTextAndBytes) {
    EXPECT_EQ(Util::GetMd5Hash("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(Util::GetMd5Hash(std::span<const std::uint8_t>(abc)), "900150983cd24fb0d6963f7d28e17f72");
    // MD5 does define a digest for empty input, but here empty and null input both give no value.
    // Callers have to handle that before using the result.
    EXPECT_EQ(Util::GetMd5Hash(""), std::nullopt);
    EXPECT_EQ(Util::GetMd5Hash(static_cast<const char*>(nullptr)), std::nullopt);
    EXPECT_EQ(Util::GetMd5Hash(std::span<const std::uint8_t>()), std::nullopt);
}

// Trim keeps the longest prefix whose weight fits, here 2 for a wide unit and 1 for a narrow one.
// "ab" plus four wide characters weighs 2 + 8 = 10, and a fifth would make 12. It stops at the
// first character that doesn't fit, so "一ab" with limit 1 gives nothing, although the letter a
// alone would fit. In the last check two weights of 0x80000000 add up to 0x100000000, which would
// become 0 in 32 bits and wrongly pass.
TEST(UtilTest, TextLimitsWeighUtf16Units) {
    const std::string five = "一二三四五";
    struct Case {
        std::string text;
        std::uint32_t maxLen;
        std::string trimmed;
    } cases[] = {
        {five, 10, five},
        {five + "六", 10, five},
        {"ab" + five, 10, "ab一二三四"},
        {"一ab", 1, ""},
        {"", 0, ""},
        {"\xF0\x9F\x98\x80x", 3, ""},              // an emoji is two units: 4 > 3, and it is never split
        {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
        {"\xFFzz", 3, "\xFFz"},                    // an invalid byte weighs as one replaced character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Util::Trim(c.text, c.maxLen, 2, 1), c.trimmed) << c.text;
        // Ties the two helpers together: a text is within the limit exactly when Trim leaves it
        // unchanged.
        EXPECT_EQ(Util::IsLenthLegal(c.text, c.maxLen, 2, 1), c.trimmed == c.text) << c.text;
    }
    EXPECT_TRUE(Util::IsLenthLegal("\xC3\xBF", 1, 5, 1));   // U+00FF weighs as ASCII
    EXPECT_FALSE(Util::IsLenthLegal("\xC4\x80", 1, 5, 1));  // U+0100 does not
    EXPECT_TRUE(Util::IsLenthLegal("\xC4\x80", 5, 5, 1));
    // Large weights do not wrap around.
    EXPECT_FALSE(Util::IsLenthLegal("一一", 0xFFFFFFFFu, 0x80000000u, 1));
}

TEST(UtilTest, ContainsSensitiveFindsRealMatchesOnly) {
    const auto words = [](std::initializer_list<std::string> w) { return std::vector<std::string>(w); };
    EXPECT_TRUE(Util::ContainsSensitive("Hello World", words({"world"})));
    // The words are patterns, and x* can match an empty stretch anywhere. Empty matches don't
    // count, or this word would flag each text.
    EXPECT_FALSE(Util::ContainsSensitive("Hello World", words({"x*"})));
    EXPECT_TRUE(Util::ContainsSensitive("axxb", words({"x*"})));
    EXPECT_TRUE(Util::ContainsSensitive("ΣΊΣΥΦΟΣ", words({"σίσυφος"})));  // Unicode case folding
    EXPECT_TRUE(Util::ContainsSensitive("买卖外x挂", words({"nothing", "外.挂"})));
    // The dot stands for exactly one character, and two spaces lie between the outer ones.
    EXPECT_FALSE(Util::ContainsSensitive("外  挂", words({"外.挂"})));
    EXPECT_FALSE(Util::ContainsSensitive("text", {}));
    EXPECT_FALSE(Util::ContainsSensitive("", words({"a"})));
    // The search stops at the first hit: a later invalid word is not reached.
    EXPECT_TRUE(Util::ContainsSensitive("bad", words({"bad", "("})));
    EXPECT_THROW(Util::ContainsSensitive("text", words({"("})), std::invalid_argument);
    EXPECT_THROW(Util::ContainsSensitive("\xFF", words({"a"})), std::invalid_argument);
}

TEST(Md5NamingTest, DigestsOnceAndCaches) {
    Framework::Naming::Md5Naming naming;
    EXPECT_EQ(naming.Get(""), std::nullopt);
    EXPECT_EQ(naming.Get("ui/login"), Util::GetMd5Hash("ui/login"));
    EXPECT_EQ(naming.cache.at("ui/login"), Util::GetMd5Hash("ui/login"));
    EXPECT_EQ(naming.Get("ui/login"), naming.Get("ui/login"));

    // A cached entry answers as it is, so a seeded map shows the cache is asked first.
    Framework::Naming::Md5Naming seeded(std::unordered_map<std::string, std::string>{{"ui/login", "custom"}});
    // The stored value isn't a digest, so it can only have come from the map.
    EXPECT_EQ(seeded.Get("ui/login"), "custom");
    Framework::Naming::INaming& rule = seeded;
    EXPECT_EQ(rule.Get("other"), Util::GetMd5Hash("other"));
    // The seeded entry plus "other", which the call through the interface added to the same cache.
    EXPECT_EQ(seeded.cache.size(), 2u);
}

}  // namespace
