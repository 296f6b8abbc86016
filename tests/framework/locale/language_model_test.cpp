/*
 * Covers the text table at three levels: its protobuf encoding, the lookups of the model around
 * it, and saving it to disk. The map inside KeyValue keeps insertion order, which decides the byte
 * order, the iteration order and which key a reverse lookup finds. Save encodes that map and
 * writes it under a directory named after the language.
 */
#include "framework/locale/language_model.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/platform/application.hpp"
#include "engine/platform/files.hpp"
#include "framework/locale/language_manager.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using Framework::Locale::KeyValue;
using Framework::Locale::LanguageModel;
using Framework::Protobuf::InvalidProtocolBufferException;
using Bytes = std::vector<std::uint8_t>;

TEST(KeyValue, EncodesEntriesInMapOrderAndLaterDuplicatesWin) {
    KeyValue table;
    table.texts.Set(300, "b");
    table.texts.Set(1, "");
    // The varint 0xAC 0x02 is 44 + 2 * 128 = 300. Key 300 comes first because it was set first,
    // and the empty text is still written, as 18, 0.
    EXPECT_EQ(table.ToByteArray(), (Bytes{10, 6, 8, 0xAC, 0x02, 18, 1, 'b', 10, 4, 8, 1, 18, 0}));

    // Key 7 appears twice. The later "z" replaces the value, but the entry keeps its first
    // position, ahead of key 3.
    Bytes twice{10, 5, 8, 7, 18, 1, 'x', 10, 5, 8, 3, 18, 1, 'y', 10, 5, 8, 7, 18, 1, 'z'};
    KeyValue read = KeyValue::Parser.ParseFrom(twice);
    ASSERT_EQ(read.texts.size(), 2u);
    EXPECT_EQ(read.texts.At(0), (std::pair<std::uint32_t, std::string>{7, "z"}));
    EXPECT_EQ(read.texts.At(1).first, 3u);
    EXPECT_EQ(KeyValue::Parser.ParseFrom(Bytes{}), KeyValue{});
    EXPECT_EQ(read.ToString(), R"({"texts":{"7":"z","3":"y"}})");
    EXPECT_EQ(KeyValue::Descriptor.FindFieldByNumber(KeyValue::TextsFieldNumber)->messageType->fullName,
              "Framework.Locale.KeyValue.TextsEntry");
    EXPECT_EQ(Framework::Locale::LanguageDataStructReflection::Descriptor.package, "Framework.Locale");
}

TEST(KeyValue, DamagedTableIsAParseError) {
    const Bytes cases[] = {
        {10, 5, 8, 7, 18, 1},        // entry cut short
        {10, 3, 8, 7, 18, 1, 'x'},   // entry length too small for its text
        {10, 4, 18, 2, 0xFF, 0xFE},  // text not UTF-8
    };
    for (const auto& bytes : cases) EXPECT_THROW(KeyValue::Parser.ParseFrom(bytes), InvalidProtocolBufferException);
}

TEST(LanguageModel, LookupsAndAdd) {
    LanguageModel model;
    EXPECT_EQ(model.Count(), 0u);
    EXPECT_TRUE(model.Add(7, "同"));
    // Two keys may share a text; uniqueness is demanded of keys alone.
    EXPECT_TRUE(model.Add(3, "同"));
    EXPECT_TRUE(model.Add(5, "other"));
    EXPECT_FALSE(model.Add(3, "again"));     // key present
    EXPECT_FALSE(model.Add(9, std::nullopt));  // no value
    EXPECT_EQ(model.Count(), 3u);
    EXPECT_EQ(model.GetValue(3), "同");
    EXPECT_EQ(model.GetValue(9), std::nullopt);
    EXPECT_TRUE(model.HasKey(5));
    EXPECT_FALSE(model.HasKey(9));
    EXPECT_TRUE(model.HasValue("other"));
    EXPECT_FALSE(model.HasValue("Other"));
    EXPECT_EQ(model.GetKey("同"), 7u);  // first in map order, not the smallest key
    // 0 stands for "not found", so a caller can't tell it from a text stored under key 0.
    EXPECT_EQ(model.GetKey("missing"), 0u);
    std::vector<std::uint32_t> keys;
    for (const auto& [key, text] : model) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{7, 3, 5}));
}

TEST(LanguageModel, SaveWritesTheEncodedTableUnderTheDataDirectory) {
    TestSupport::TempDir temp;
    const auto& root = temp.path();
    Engine::ApplicationConfig config;
    config.dataPath = root.string();
    config.persistentDataPath = (root / "persistent").string();
    // The configuration is global to the process and is reset at the end of the test.
    Engine::Application::Configure(config);

    LanguageModel model;
    model.Add(1, "一");
    model.Add(2, "二\\n三");
    // Save without a language argument uses the current one, which is why the file lands under
    // ja_jp.
    Framework::Locale::LanguageManager::SetCurrentLanguage(Framework::Locale::LanguageManager::Language::JA_JP);
    ASSERT_TRUE(model.Save("aml"));
    Framework::Locale::LanguageManager::SetCurrentLanguage(Framework::Locale::LanguageManager::Language::NONE);
    auto path = root / "AssetPack" / "ja_jp" / "RTMl" / "aml.bytes";
    EXPECT_EQ(LanguageModel::SavePath(root.string(), "ja_jp", "aml"), path);
    auto bytes = Engine::Files::ReadAllBytes(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(KeyValue::Parser.ParseFrom(*bytes), model.kv);

    // Saving again replaces the file; a path that cannot be a directory fails cleanly.
    model.Add(3, "x");
    ASSERT_TRUE(model.Save("aml", "ja_jp"));
    EXPECT_EQ(KeyValue::Parser.ParseFrom(*Engine::Files::ReadAllBytes(path)).texts.size(), 3u);
    // A plain file takes the place of the language directory, so the directory can't be created
    // and Save returns false.
    Engine::Files::WriteAllText(root / "AssetPack" / "blocked", "file");
    EXPECT_FALSE(model.Save("aml", "blocked"));

    Engine::Application::ResetConfiguration();
}

}  // namespace

namespace {

TEST(KeyValue, NumericKeysAreFoundByValueWhateverTheArgumentType) {
    KeyValue table;
    // Keys 0, 1000, up to 19000 leave wide gaps, so key 1 must be reported as absent.
    for (std::uint32_t key = 0; key < 20; ++key) table.texts.Set(key * 1000, std::to_string(key));
    table.texts.Set(0xFFFFFFFFu, "max");
    EXPECT_EQ(*table.texts.Find(19000), "19");
    // Converted to 32 bits unsigned, -1 is 0xFFFFFFFF, the same key that the 64-bit argument below
    // names.
    EXPECT_EQ(*table.texts.Find(-1), "max");
    EXPECT_EQ(*table.texts.Find(0xFFFFFFFFull), "max");
    EXPECT_EQ(table.texts.Find(1), nullptr);
}

}  // namespace
