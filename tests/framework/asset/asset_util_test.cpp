/*
 * Checks the helpers that turn loaded sprites into lookup tables and spread a short bundle list
 * over a longer asset list. Sprite names are parsed as 32-bit integers for the number table or
 * used as they are for the name table, and in both the first sprite under a key wins. Log lines
 * are part of the expected result, so the table tests capture them while they add sprites.
 */
#include "framework/asset/asset_util.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/debug_log.hpp"

namespace {

using Framework::Asset::AssetUtil;
using Framework::Asset::IntSpriteTable;
using Framework::Asset::StringSpriteTable;

// Only the name matters to the tables; the texture is there because a sprite is created from one.
std::shared_ptr<Engine::Sprite> MakeSprite(const std::string& name) {
    auto sprite = Engine::Sprite::Create(std::make_shared<Engine::Texture2D>(8, 8), Engine::Rect{0, 0, 8, 8});
    sprite->name = name;
    return sprite;
}

// Collects the platform log while it lives.
class LogCapture {
public:
    // The listener holds a pointer to this object, so it must be removed before the object goes
    // away, which the destructor does.
    LogCapture() { Engine::Debug::AddLogListener(_listener); }
    ~LogCapture() { Engine::Debug::RemoveLogListener(_listener); }
    std::vector<std::pair<Engine::LogType, std::string>> lines;

private:
    Engine::Debug::LogListener _listener{[this](const std::string& message, const std::string&,
                                                Engine::LogType type) { lines.emplace_back(type, message); }};
};

// Surrounding whitespace, one sign and leading zeros are accepted. A value outside the 32-bit
// range gives no result rather than wrapping: 2147483647 parses, 2147483648 does not.
TEST(AssetUtil, SpriteNamesParseAsTheStandardIntegerParse) {
    const std::pair<std::string, std::optional<std::int32_t>> cases[] = {
        {"10", 10},
        {" -7\t", -7},
        {"+3", 3},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
        {"1 2", std::nullopt},
        {"+-1", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"icon", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(AssetUtil::ParseInt32(text), expected) << '"' << text << '"';
}

// Duplicates are judged by the parsed number, not the text: " 01" becomes 1 and collides with "1".
// A name that is not a number, and a null sprite, are skipped without a log line.
TEST(AssetUtil, NumberTableKeepsNumberedSpritesAndTheFirstOfADuplicate) {
    LogCapture log;
    IntSpriteTable table;
    auto one = MakeSprite("1");
    auto two = MakeSprite("2");
    auto ten = MakeSprite("10");
    auto alsoOne = MakeSprite(" 01");
    for (const auto& sprite : {one, MakeSprite("icon"), two, ten, alsoOne})
        AssetUtil::AddIntSprite(sprite, table);
    AssetUtil::AddIntSprite(nullptr, table);

    EXPECT_EQ(table, (IntSpriteTable{{1, one}, {2, two}, {10, ten}}));
    ASSERT_EQ(log.lines.size(), 2u);
    // The space before 01 belongs to the sprite's own name, which is logged unparsed; the second
    // line gives the parsed key.
    EXPECT_EQ(log.lines[0], (std::pair{Engine::LogType::Error, std::string("asset.name : 01")}));
    EXPECT_EQ(log.lines[1], (std::pair{Engine::LogType::Error, std::string("asset.id :1")}));
}

// Here a duplicate costs one line at the ordinary log level, holding just the name, where the
// number table writes two errors.
TEST(AssetUtil, NameTableKeepsTheFirstOfADuplicateAndLogsTheName) {
    LogCapture log;
    StringSpriteTable table;
    auto first = MakeSprite("star");
    auto other = MakeSprite("moon");
    for (const auto& sprite : {first, other, MakeSprite("star")}) AssetUtil::AddStringSprite(sprite, table);
    AssetUtil::AddStringSprite(nullptr, table);

    EXPECT_EQ(table, (StringSpriteTable{{"star", first}, {"moon", other}}));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], (std::pair{Engine::LogType::Log, std::string("star")}));
}

// An empty entry, or a position past the end of the list, takes the last non-empty bundle before
// it. In {"a", "", "b"} asset 1 falls back to "a" and asset 3 to "b". With nothing earlier to
// take, the result is empty.
TEST(AssetUtil, ColumnRuleFillsEmptyEntriesFromTheNearestEarlierBundle) {
    using Column = std::vector<std::string>;
    const std::pair<Column, Column> cases[] = {
        // bundles, and the bundle of each of four assets
        {{"a", "", "b"}, {"a", "a", "b", "b"}},
        {{"", "a"}, {"", "a", "a", "a"}},
        {{"a", "b", "c", "d"}, {"a", "b", "c", "d"}},
        {{"a", "", "", ""}, {"a", "a", "a", "a"}},
        {{}, {"", "", "", ""}},
    };
    for (const auto& [bundles, expected] : cases) {
        EXPECT_EQ(AssetUtil::ColumnBundles(bundles, 4), expected);
        // The single lookup must agree with the whole column, including for positions beyond the
        // bundle list.
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(AssetUtil::ColumnBundle(bundles, i), expected[i]);
    }
}

}  // namespace
