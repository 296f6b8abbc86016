/*
 * Checks the static store that keeps sprite tables per bundle, and the components that read from
 * it. LoadAll registers a holder and builds the table for the first one, Unload drops a holder and
 * closes the bundle with the last, and Get builds a table without registering anyone. Two counts
 * must be kept apart throughout: holders in the store, and references in the loader. Plain and
 * multi-language tables, and number and name tables, have separate holder counts.
 */
#include "framework/asset/preload.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_object.hpp"
#include "framework/asset/preload_int_sprite_dictionary.hpp"
#include "framework/asset/preload_int_sprite_list.hpp"
#include "framework/asset/preload_string_sprite_dictionary.hpp"
#include "framework/asset/preload_string_sprite_list.hpp"
#include "framework/log/rd.hpp"
#include "tests/framework/asset/preload_fixture.hpp"

namespace {

using Framework::Asset::IntSpriteTable;
using Framework::Asset::Preload;
using Framework::Locale::LanguageManager;
using PreloadFixture::Bundle;
using PreloadFixture::Sprite;

// Publishes the bundles used throughout. "icons" mixes numbered names with "frame" and depends on
// "atlas"; "flags" exists only in language forms, so it can be found only through the
// multi-language calls.
class PreloadTest : public PreloadFixture::LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        // The run log is static, so it is emptied to let each test judge only its own messages.
        Framework::Log::RD::Clear();
        Publish({Bundle("icons", {Sprite("1"), Sprite("2"), Sprite("10"), Sprite("frame")}, {"atlas"}),
                 Bundle("atlas", {Sprite("7")}), Bundle("en_us_flags", {Sprite("1"), Sprite("uk")}),
                 Bundle("zh_cn_flags", {Sprite("1"), Sprite("cn")})});
    }
    // A missing log reads as an empty string, so comparing with "" means that nothing was
    // reported.
    static std::string RunLog() { return Framework::Log::RD::GetLog().value_or(""); }
};

TEST_F(PreloadTest, NumberTableHasTheNumberedSpritesOnly) {
    Preload::LoadAllIntSprites("icons");
    std::vector<int> keys;
    for (const auto& [key, sprite] : Preload::sprites.at("icons")) keys.push_back(key);
    // The keys are sorted first so that the check does not rely on the table's iteration order.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int>{1, 2, 10}));
    EXPECT_EQ(Preload::GetSprite("icons", 10)->name, "10");
    EXPECT_EQ(Preload::GetSprite("icons", 3), nullptr);
    EXPECT_EQ(Preload::GetSprite("", 1), nullptr);
    EXPECT_EQ(Preload::GetSprite("atlas", 7), nullptr);  // no table built for it
}

// Only the first of the three holders takes a loader reference, so the holder count is 3 while the
// bundle's count is 1. Two unloads bring the holders to 1 and change nothing else; the third drops
// the table and gives that one reference back.
TEST_F(PreloadTest, LastOfSeveralHoldersForgetsTheTableAndClosesTheBundle) {
    for (int i = 0; i < 3; ++i) Preload::LoadAllIntSprites("icons");
    EXPECT_EQ(Preload::intCachedBundle.at("icons"), 3);
    // Built once: one bundle reference for all holders, on the bundle and its dependency.
    EXPECT_EQ(Refs("icons"), 1);
    EXPECT_EQ(Refs("atlas"), 1);

    Preload::UnloadIntSprites("icons");
    Preload::UnloadIntSprites("icons");
    ASSERT_NE(Preload::GetSprite("icons", 1), nullptr);
    EXPECT_TRUE(IsOpen("icons"));

    // Taken before the last unload, because afterwards the store has no table to ask. The pointer
    // keeps the sprite object reachable so its destroyed state can be read.
    auto kept = Preload::GetSprite("icons", 1);
    Preload::UnloadIntSprites("icons");
    // The entry stays in the map with the value 0 instead of being erased.
    EXPECT_EQ(Preload::intCachedBundle.at("icons"), 0);
    EXPECT_FALSE(Preload::sprites.contains("icons"));
    EXPECT_FALSE(IsOpen("icons"));
    EXPECT_FALSE(IsOpen("atlas"));
    EXPECT_TRUE(kept->IsDestroyed());  // released with its loaded objects
    EXPECT_EQ(RunLog(), "");
}

TEST_F(PreloadTest, EmptyBundleNameIsNeitherCountedNorReleased) {
    Preload::LoadAllIntSprites("");
    Preload::UnloadIntSprites("");
    Preload::UnloadMultiLanStringSprites("");
    EXPECT_TRUE(Preload::intCachedBundle.empty());
    EXPECT_TRUE(Preload::multiLanStringCachedBundle.empty());
    EXPECT_TRUE(Preload::sprites.empty());
    EXPECT_EQ(RunLog(), "");
}

// With no holder registered, the unload still gives back a loader reference. The only one was
// taken directly by this test, so the count goes from 1 to 0 and the bundle closes.
TEST_F(PreloadTest, SurplusUnloadIsReportedAndStillReleasesOneReference) {
    ASSERT_NE(Framework::Asset::AssetLoader::LoadBundle("icons"), nullptr);  // someone else's reference
    Preload::UnloadStringSprites("icons");
    EXPECT_EQ(Preload::stringCachedBundle.at("icons"), 0);
    EXPECT_NE(RunLog().find("Preload引用数据异常: icons"), std::string::npos);
    EXPECT_FALSE(IsOpen("icons"));

    // The count stays at 0 rather than going below it: the next holder builds the table again.
    Preload::LoadAllStringSprites("icons");
    EXPECT_EQ(Preload::stringCachedBundle.at("icons"), 1);
    EXPECT_NE(Preload::GetSprite("icons", std::string("frame")), nullptr);
}

// Get needs the bundle only while it builds the table, so it relies on the automatic release and
// adds no holder. The sprites stay usable after the bundle has closed.
TEST_F(PreloadTest, GetFormBuildsOnceWithoutHoldingTheBundle) {
    const IntSpriteTable& table = Preload::GetIntSprites("icons");
    ASSERT_EQ(table.size(), 3u);
    auto one = table.at(1);
    EXPECT_EQ(Refs("icons"), 1);  // until the auto-release delay has passed
    PassAutoReleaseDelay();
    EXPECT_FALSE(IsOpen("icons"));
    EXPECT_FALSE(one->IsDestroyed());  // the bundle let go without unloading its objects
    EXPECT_FALSE(Preload::intCachedBundle.contains("icons"));

    // A second Get keeps the table it has.
    Preload::GetIntSprites("icons");
    // The same pointer as before shows that the table was not rebuilt, and the closed bundle shows
    // that nothing was loaded for the second call.
    EXPECT_EQ(Preload::GetSprite("icons", 1), one);
    EXPECT_FALSE(IsOpen("icons"));
}

// A table made by Get has no holder, so the following LoadAll goes from 0 to 1 and builds its own,
// this time keeping the bundle open. A later Get finds that table and leaves it and the reference
// count alone.
TEST_F(PreloadTest, LoadAllReplacesATableFromGetButGetKeepsOneFromLoadAll) {
    Preload::GetIntSprites("icons");
    PassAutoReleaseDelay();
    auto fromGet = Preload::GetSprite("icons", 1);

    Preload::LoadAllIntSprites("icons");
    EXPECT_EQ(Refs("icons"), 1);
    EXPECT_TRUE(IsOpen("icons"));
    auto fromLoadAll = Preload::GetSprite("icons", 1);
    ASSERT_NE(fromLoadAll, nullptr);

    Preload::GetIntSprites("icons");
    PassAutoReleaseDelay();
    EXPECT_EQ(Preload::GetSprite("icons", 1), fromLoadAll);
    EXPECT_EQ(Refs("icons"), 1);
}

// Remove clears the sprites without touching either count. Since a table is built only when the
// holder count leaves 0, going from 1 to 2 afterwards finds no sprites; the holders have to unload
// first.
TEST_F(PreloadTest, RemoveDestroysTheSpritesButKeepsHoldersAndReferences) {
    Preload::LoadAllIntSprites("icons");
    auto one = Preload::GetSprite("icons", 1);
    Preload::RemoveIntSprites("icons");
    EXPECT_TRUE(one->IsDestroyed());
    EXPECT_EQ(Preload::GetSprite("icons", 1), nullptr);
    EXPECT_EQ(Preload::intCachedBundle.at("icons"), 1);
    EXPECT_EQ(Refs("icons"), 1);

    // The holder count is not 0 before it, so this holder does not rebuild the table.
    Preload::LoadAllIntSprites("icons");
    EXPECT_EQ(Preload::GetSprite("icons", 1), nullptr);
    EXPECT_EQ(Preload::intCachedBundle.at("icons"), 2);
}

// Callers use the name "flags" while the loader opens "en_us_flags" or "zh_cn_flags". The store's
// tables and holder counts are keyed by the short name, the loader's references by the full one.
TEST_F(PreloadTest, MultiLanguageTablesComeFromTheCurrentLanguageUnderTheLogicalName) {
    LanguageManager::SetCurrentLanguage(LanguageManager::Language::EN_US);
    Preload::LoadAllMultiLanStringSprites("flags");
    EXPECT_EQ(Refs("en_us_flags"), 1);
    EXPECT_NE(Preload::GetMultiLanSprite("flags", std::string("uk")), nullptr);
    EXPECT_EQ(Preload::GetSprite("flags", std::string("uk")), nullptr);  // the plain store is apart
    EXPECT_TRUE(Preload::multiLanStringCachedBundle.contains("flags"));

    Preload::UnloadMultiLanStringSprites("flags");
    EXPECT_FALSE(IsOpen("en_us_flags"));

    LanguageManager::SetCurrentLanguage(LanguageManager::Language::ZH_CN);
    // Of "1" and "cn" only the first parses as a number, hence one entry. The reference seen next
    // is the temporary one that Get takes.
    EXPECT_EQ(Preload::GetMultiLanIntSprites("flags").size(), 1u);
    EXPECT_EQ(Refs("zh_cn_flags"), 1);
}

// The number and name tables take one reference each. Unloading after a language change must
// release the bundle the table was built from; working the name out again from the current
// language would take the reference held on "zh_cn_flags" instead.
TEST_F(PreloadTest, LastMultiLanguageHolderGivesBackTheBundleItsTableCameFrom) {
    LanguageManager::SetCurrentLanguage(LanguageManager::Language::EN_US);
    Preload::LoadAllMultiLanIntSprites("flags");
    Preload::LoadAllMultiLanStringSprites("flags");
    EXPECT_EQ(Refs("en_us_flags"), 2);

    LanguageManager::SetCurrentLanguage(LanguageManager::Language::ZH_CN);
    // A screen of the new language holds its own bundle.
    ASSERT_NE(Framework::Asset::AssetLoader::LoadBundle("zh_cn_flags"), nullptr);
    Preload::UnloadMultiLanIntSprites("flags");
    Preload::UnloadMultiLanStringSprites("flags");
    EXPECT_FALSE(IsOpen("en_us_flags"));
    EXPECT_EQ(Refs("zh_cn_flags"), 1);
    EXPECT_EQ(RunLog(), "");
}

// Clearing only the multi-language side is silent and leaves plain tables alone, while the full
// reset writes to the run log. Neither returns loader references.
TEST_F(PreloadTest, ResetForgetsEveryTableAndHolder) {
    Preload::LoadAllIntSprites("icons");
    Preload::LoadAllMultiLanIntSprites("flags");
    Preload::RemoveMultiLanSprites();
    EXPECT_TRUE(Preload::multiLanSprites.empty());
    EXPECT_TRUE(Preload::multiLanIntCachedBundle.empty());
    EXPECT_NE(Preload::GetSprite("icons", 1), nullptr);  // plain tables stay
    EXPECT_EQ(Preload::intCachedBundle.at("icons"), 1);
    EXPECT_EQ(RunLog(), "");

    Preload::LoadAllMultiLanIntSprites("flags");
    Preload::Remove();
    for (const auto* counts : {&Preload::intCachedBundle, &Preload::multiLanIntCachedBundle})
        EXPECT_TRUE(counts->empty());
    EXPECT_TRUE(Preload::sprites.empty());
    EXPECT_TRUE(Preload::multiLanSprites.empty());
    EXPECT_NE(RunLog().find("Preload重置"), std::string::npos);
    // Bundle references are not given back.
    EXPECT_EQ(Refs("icons"), 1);
    // With the language set to NONE the "zh_cn" bundle is used. The first load took one reference;
    // clearing forgot its holder, so the second load started from 0 again and took another.
    EXPECT_EQ(Refs("zh_cn_flags"), 2);
}

// Creates a component whose fields are already filled in when it wakes.
template <class T>
T* Wake(std::vector<std::string> bundles, auto assets, bool multiLan = false) {
    auto* object = Engine::GameObject::Create("preloaded");
    // Inactive while the fields are set: on an active object the component would wake as soon as
    // it is added, with empty lists.
    object->SetActive(false);
    auto* component = object->AddComponent<T>();
    component->bundles = std::move(bundles);
    component->assets = std::move(assets);
    component->multiLan = multiLan;
    object->SetActive(true);
    return component;
}

// The components look sprites up and do not load bundles, so the tables are filled before any of
// them wakes.
TEST_F(PreloadTest, ComponentsReadTheStoreByTheColumnRule) {
    Preload::LoadAllIntSprites("icons");
    Preload::LoadAllIntSprites("atlas");
    Preload::LoadAllStringSprites("icons");
    Preload::LoadAllMultiLanStringSprites("flags");

    // The bundle list spreads to icons, icons, atlas, atlas: position 1 is blank and position 3
    // lies past the end. So 10 is looked up in "icons" and 3 in "atlas".
    auto* list =
        Wake<Framework::Asset::PreloadIntSpriteList>({"icons", "", "atlas"}, std::vector<int>{1, 10, 7, 3});
    ASSERT_EQ(list->sprites.size(), 4u);
    EXPECT_EQ(list->GetSprite(0), Preload::GetSprite("icons", 1));
    EXPECT_EQ(list->GetSprite(1), Preload::GetSprite("icons", 10));
    EXPECT_EQ(list->GetSprite(2), Preload::GetSprite("atlas", 7));
    EXPECT_EQ(list->GetSprite(3), nullptr);  // atlas has no 3
    EXPECT_EQ(list->GetSprite(-1), nullptr);
    EXPECT_EQ(list->GetSprite(4), nullptr);

    auto* byNumber = Wake<Framework::Asset::PreloadIntSpriteDictionary>({"icons"}, std::vector<int>{2, 5});
    EXPECT_EQ(byNumber->GetSprite(2), Preload::GetSprite("icons", 2));
    EXPECT_TRUE(byNumber->sprites.contains(5));  // listed, with no sprite
    EXPECT_EQ(byNumber->GetSprite(5), nullptr);

    // The repeated name and the empty one must not disturb the valid entry.
    auto* byName = Wake<Framework::Asset::PreloadStringSpriteDictionary>(
        {"icons"}, std::vector<std::string>{"frame", "frame", ""});
    EXPECT_EQ(byName->GetSprite("frame"), Preload::GetSprite("icons", std::string("frame")));
    EXPECT_EQ(byName->GetSprite(""), nullptr);

    // The last argument switches the component to the multi-language store. The language here is
    // NONE, so the table comes from "zh_cn_flags", which has "cn" but no "uk".
    auto* flags = Wake<Framework::Asset::PreloadStringSpriteList>({"flags"},
                                                                  std::vector<std::string>{"cn", "uk"}, true);
    EXPECT_EQ(flags->GetSprite(0), Preload::GetMultiLanSprite("flags", std::string("cn")));
    EXPECT_EQ(flags->GetSprite(1), nullptr);
}

// Stands outside the fixture because no bundle files are involved: a hook supplies the sprites,
// and the loader's reference table stays empty.
TEST(PreloadEditorMode, TablesComeFromTheEditorHooksWithoutCounts) {
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    auto& config = Framework::Asset::AssetLoader::assetConfiguration;
    config = {};
    std::vector<std::string> asked;
    // The hook receives the full name with its language prefix and the requested type. It hands
    // the sprite back inside a std::any, named "3" so that it lands under key 3.
    config.loadAssetsImpl = [&](const std::string& bundle, std::type_index type) {
        asked.push_back(bundle);
        EXPECT_EQ(type, std::type_index(typeid(Engine::Sprite)));
        auto sprite =
            Engine::Sprite::Create(std::make_shared<Engine::Texture2D>(4, 4), Engine::Rect{0, 0, 4, 4});
        sprite->name = "3";
        return std::optional<std::vector<std::any>>(std::vector<std::any>{sprite});
    };
    Preload::LoadAllMultiLanIntSprites("flags");
    EXPECT_EQ(asked, std::vector<std::string>{"zh_cn_flags"});
    EXPECT_EQ(Preload::GetMultiLanSprite("flags", 3)->name, "3");
    Preload::UnloadMultiLanIntSprites("flags");
    EXPECT_FALSE(Preload::multiLanSprites.contains("flags"));
    EXPECT_TRUE(Framework::Asset::AssetLoader::refs().empty());
    Preload::Remove();
    // The hook refers to a local vector, so it is removed from the static configuration before
    // that vector goes out of scope.
    config = {};
}

}  // namespace
