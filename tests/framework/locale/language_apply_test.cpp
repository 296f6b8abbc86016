/*
 * Loads the text tables of a language from its bundle and checks both the values and the state of
 * the bundle afterwards. The fixture publishes one bundle per language with an automatic table
 * "aml" and a manual table "mml". LanguageManager keeps the selected language and the loaded
 * tables as static state, so what an earlier Apply loaded stays readable until a later one
 * replaces it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/locale/key_value.hpp"
#include "framework/locale/language_manager.hpp"
#include "framework/locale/language_model.hpp"
#include "tests/framework/asset/preload_fixture.hpp"

namespace {

using Framework::Locale::KeyValue;
using Framework::Locale::LanguageManager;
using Framework::Locale::LanguageModel;
using Language = LanguageManager::Language;
using PreloadFixture::Bundle;
using PreloadFixture::Text;

// Encodes the entries the way a table asset stores them, so the loader decodes real bytes.
std::vector<std::uint8_t> Table(std::initializer_list<std::pair<std::uint32_t, std::string>> entries) {
    KeyValue table;
    for (const auto& [key, text] : entries) table.texts.Set(key, text);
    return table.ToByteArray();
}

// One "_rtml" bundle per language; each table says which language and table it is.
class LanguageTablesTest : public PreloadFixture::LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        std::vector<Engine::BundleSpec> specs;
        for (const char* language : {"zh_cn", "ja_jp", "en_us"}) {
            specs.push_back(Bundle(std::string(language) + "_rtml",
                                   {Text("aml", Table({{1, std::string(language) + " auto"}, {2, "shared"}})),
                                    Text("mml", Table({{1, std::string(language) + " manual"}}))}));
        }
        Publish(specs);
    }
};

TEST_F(LanguageTablesTest, ApplyLoadsBothTablesOfEachLanguageAndClosesTheBundle) {
    // NONE is listed with "zh_cn" because it falls back to the Chinese tables.
    const std::pair<Language, std::string> cases[] = {{Language::NONE, "zh_cn"},
                                                      {Language::ZH_CN, "zh_cn"},
                                                      {Language::JA_JP, "ja_jp"},
                                                      {Language::EN_US, "en_us"}};
    for (const auto& [language, code] : cases) {
        LanguageManager::SetCurrentLanguage(language);
        LanguageManager::Apply();
        EXPECT_EQ(LanguageManager::GetAutoValue(1), code + " auto");
        EXPECT_EQ(LanguageManager::GetManualValue(1), code + " manual");
        EXPECT_EQ(LanguageManager::GetAutoValue(2), "shared");
        // Key 2 exists in the automatic table alone, so a mix-up of the two tables would show
        // here.
        EXPECT_EQ(LanguageManager::GetManualValue(2), std::nullopt);
        EXPECT_EQ(Refs(code + "_rtml"), 0) << code;
        EXPECT_FALSE(IsOpen(code + "_rtml")) << code;
    }
}

TEST_F(LanguageTablesTest, MissingTableAssetLeavesAnEmptyTable) {
    LanguageModel model;
    // A marker entry: it would vanish if Load cleared the table before finding the asset.
    model.kv.texts.Set(9, "kept");
    model.Load("nothing");
    EXPECT_EQ(model.GetValue(9), "kept");  // a failed load leaves the table as it was

    LanguageModel fresh;
    fresh.Load("nothing");
    EXPECT_EQ(fresh.Count(), 0u);
    EXPECT_FALSE(IsOpen("zh_cn_rtml"));
}

TEST_F(LanguageTablesTest, DamagedTableFailsToDecodeButGivesTheBundleBack) {
    // Fills both tables from zh_cn first, so the checks at the end can tell a replaced table from
    // an untouched one.
    LanguageManager::Apply();
    std::string error;
    // Overwrites the published ja_jp bundle. In "aml" the bytes 10, 5 announce an entry of five
    // bytes but four follow, so decoding fails; "mml" is valid but is not reached.
    ASSERT_TRUE(Engine::BundleWriter::Write(
        Bundle("ja_jp_rtml", {Text("aml", {10, 5, 8, 7, 18, 1}), Text("mml", Table({{1, "ok"}}))}),
        dir / "ja_jp_rtml", kOffset, &error))
        << error;
    LanguageManager::SetCurrentLanguage(Language::JA_JP);
    EXPECT_THROW(LanguageManager::Apply(), Framework::Protobuf::InvalidProtocolBufferException);
    EXPECT_EQ(Refs("ja_jp_rtml"), 0);
    EXPECT_FALSE(IsOpen("ja_jp_rtml"));
    // The automatic table was replaced before the failure; the manual one is still the last one.
    EXPECT_EQ(LanguageManager::GetAutoValue(1), std::nullopt);
    EXPECT_EQ(LanguageManager::GetManualValue(1), "zh_cn manual");
}

}  // namespace
