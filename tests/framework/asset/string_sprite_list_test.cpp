/*
 * Exercises the sprite-holding components against a small set of published bundles, checking both
 * what they load and when they let it go. Each test adds a component to an inactive object, fills
 * its fields, and then activates the object so that loading sees the finished fields. Bundle
 * reference counts and open states are the main evidence: they are read after loading and again
 * after the object is destroyed. The last test reaches the same components through scene data
 * instead of direct construction.
 */
#include "framework/asset/string_sprite_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/bundle/object_template.hpp"
#include "engine/game_object.hpp"
#include "framework/asset/asset_component_types.hpp"
#include "framework/asset/int_sprite_dictionary.hpp"
#include "framework/asset/preload.hpp"
#include "framework/asset/preload_asset.hpp"
#include "framework/asset/preload_int_sprite_list.hpp"
#include "framework/asset/string_sprite_dictionary.hpp"
#include "tests/framework/asset/preload_fixture.hpp"

namespace {

using Framework::Asset::AssetLoader;
using Framework::Locale::LanguageManager;
using PreloadFixture::Bundle;
using PreloadFixture::Sprite;

class SpriteComponentTest : public PreloadFixture::LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        // Both "a" and "b" name "shared" as a dependency, so each load from either also takes a
        // reference on "shared". "ja_jp_a" has no dependency and lacks "two". The sprites "5" and
        // "9" have numeric names for the integer-keyed components.
        Publish({Bundle("a", {Sprite("one"), Sprite("two"), Sprite("5")}, {"shared"}),
                 Bundle("b", {Sprite("three"), Sprite("four")}, {"shared"}), Bundle("shared", {Sprite("9")}),
                 Bundle("ja_jp_a", {Sprite("one"), Sprite("5")})});
    }

    // Adds the component while its object is inactive, which holds back its start-up until the
    // test has set the fields. On an active object it would start with empty fields.
    template <class T>
    T* Inactive() {
        auto* object = Engine::GameObject::Create(typeid(T).name());
        object->SetActive(false);
        return object->AddComponent<T>();
    }
    template <class T>
    T* Awake(T* component) {
        component->gameObject()->SetActive(true);
        return component;
    }
};

// An empty bundle name repeats the one before it, and assets past the end of the bundle list use
// the last name. Here "one" and "two" come from "a", while "three", "four" and "missing" come from
// "b".
TEST_F(SpriteComponentTest, StringSpriteListLoadsByTheColumnRuleAndReleasesEachEntry) {
    auto* list = Inactive<Framework::Asset::StringSpriteList>();
    list->bundles = {"a", "", "b"};
    list->assets = {"one", "two", "three", "four", "missing"};
    Awake(list);

    // The failed load keeps its slot, so indexes still match the asset list: slot 4 exists but
    // holds null. Indexes -1 and 5 lie outside the list and give null too.
    ASSERT_EQ(list->sprites.size(), 5u);
    const std::vector<std::string> names = {"one", "two", "three", "four"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_NE(list->GetSprite(static_cast<int>(i)), nullptr) << i;
        EXPECT_EQ(list->GetSprite(static_cast<int>(i))->name, names[i]);
    }
    EXPECT_EQ(list->GetSprite(4), nullptr);
    EXPECT_EQ(list->GetSprite(-1), nullptr);
    EXPECT_EQ(list->GetSprite(5), nullptr);
    // One reference per entry: two on a, three on b (the missing asset's load still took one).
    EXPECT_EQ(Refs("a"), 2);
    EXPECT_EQ(Refs("b"), 3);
    // Each of the 2 + 3 loads also took one reference on the dependency.
    EXPECT_EQ(Refs("shared"), 5);

    // Holding the sprite past the list's destruction lets the test ask whether closing the bundle
    // destroyed it.
    auto one = list->GetSprite(0);
    Engine::Object::DestroyImmediate(list->gameObject());
    EXPECT_FALSE(IsOpen("a"));
    EXPECT_FALSE(IsOpen("b"));
    EXPECT_FALSE(IsOpen("shared"));
    EXPECT_TRUE(one->IsDestroyed());
}

// With multiLan set, the bundle name gets the current language as a prefix, so "a" is loaded as
// "ja_jp_a". The language changes before the list is destroyed, so a release that worked the name
// out again would look for the English bundle and leave the Japanese one open.
TEST_F(SpriteComponentTest, MultiLanguageListReleasesTheBundleOfTheLanguageItLoaded) {
    LanguageManager::SetCurrentLanguage(LanguageManager::Language::JA_JP);
    auto* list = Inactive<Framework::Asset::StringSpriteList>();
    list->multiLan = true;
    list->bundles = {"a"};
    list->assets = {"one", "5"};
    Awake(list);
    EXPECT_NE(list->GetSprite(1), nullptr);
    EXPECT_EQ(Refs("ja_jp_a"), 2);

    LanguageManager::SetCurrentLanguage(LanguageManager::Language::EN_US);
    Engine::Object::DestroyImmediate(list->gameObject());
    EXPECT_FALSE(IsOpen("ja_jp_a"));
}

// Unlike the lists, the dictionaries take all usable sprites of one bundle and do not keep the
// bundle open for their own lifetime.
TEST_F(SpriteComponentTest, DictionariesBuildFromEveryBundleSpriteAndLetTheBundleGo) {
    auto* numbers = Inactive<Framework::Asset::IntSpriteDictionary>();
    numbers->bundle = "a";
    Awake(numbers);
    auto* names = Inactive<Framework::Asset::StringSpriteDictionary>();
    names->bundle = "a";
    names->multiLan = true;
    Awake(names);

    // Of the sprites in "a", just "5" has a name that reads as a number; "one" and "two" are left
    // out.
    ASSERT_EQ(numbers->sprites.size(), 1u);
    EXPECT_EQ(numbers->GetSprite(5)->name, "5");
    EXPECT_EQ(numbers->GetSprite(1), nullptr);
    EXPECT_EQ(names->sprites.size(), 0u);  // zh_cn_a does not exist
    EXPECT_EQ(names->GetSprite(""), nullptr);

    // The bundle closes after a delay rather than right after the dictionary is built, so time
    // must pass before checking.
    PassAutoReleaseDelay();
    EXPECT_FALSE(IsOpen("a"));
    EXPECT_FALSE(IsOpen("shared"));
    // The sprite survives the closing of its bundle, in contrast to the list's sprites, which are
    // destroyed with theirs.
    EXPECT_FALSE(numbers->GetSprite(5)->IsDestroyed());
    Engine::Object::DestroyImmediate(numbers->gameObject());
    EXPECT_EQ(Refs("a"), 0);
}

TEST_F(SpriteComponentTest, PreloadAssetOpensItsBundlesThroughTheQueueUntilDestroyed) {
    auto* preload = Inactive<Framework::Asset::PreloadAsset>();
    preload->bundles = {"a", "b"};
    preload->assets = {"one"};  // shorter than the bundles: b's request names no asset
    Awake(preload);
    EXPECT_FALSE(IsOpen("a"));  // queued, not opened at once
    player.RunFrames(5);
    EXPECT_TRUE(IsOpen("a"));
    EXPECT_TRUE(IsOpen("b"));
    // One reference through "a" and one through "b".
    EXPECT_EQ(Refs("shared"), 2);
    EXPECT_FALSE(AssetLoader::isWorking());

    Engine::Object::DestroyImmediate(preload->gameObject());
    EXPECT_FALSE(IsOpen("a"));
    EXPECT_FALSE(IsOpen("b"));
    EXPECT_FALSE(IsOpen("shared"));
}

TEST_F(SpriteComponentTest, SceneDataCreatesTheComponentsWithTheirFields) {
    // The type names in the scene data can be resolved once they are registered, so this comes
    // before the object is created.
    Framework::Asset::RegisterComponentTypes();
    // Fills the store that PreloadIntSpriteList reads from. This holds its own reference on "a",
    // which outlasts the object created below.
    Framework::Asset::Preload::LoadAllIntSprites("a");
    auto holder = Engine::ObjectTemplate::Parse(R"({"name": "Holder", "components": [
        {"type": "StringSpriteList", "fields": {"bundles": ["a", "", "b"], "assets": ["one", "two", "three"]}},
        {"type": "PreloadIntSpriteList", "fields": {"bundles": ["a"], "assets": [5, 6]}},
        {"type": "IntSpriteDictionary", "fields": {"bundle": "shared"}},
        {"type": "PreloadAsset", "fields": {"bundles": ["b"], "assets": ["four"]}}]})");
    ASSERT_TRUE(holder);
    Engine::GameObject* object = holder->Instantiate();
    player.RunFrames(3);

    EXPECT_EQ(object->GetComponent<Framework::Asset::StringSpriteList>()->GetSprite(2)->name, "three");
    auto* preloaded = object->GetComponent<Framework::Asset::PreloadIntSpriteList>();
    EXPECT_EQ(preloaded->GetSprite(0)->name, "5");
    // "a" has no sprite named "6", so the second entry stays null.
    EXPECT_EQ(preloaded->GetSprite(1), nullptr);
    EXPECT_EQ(object->GetComponent<Framework::Asset::IntSpriteDictionary>()->GetSprite(9)->name, "9");
    EXPECT_EQ(Refs("b"), 2);  // the list's entry and the queued preload

    Engine::Object::DestroyImmediate(object);
    EXPECT_FALSE(IsOpen("b"));
    EXPECT_EQ(Refs("a"), 1);  // the Preload store's
}

}  // namespace
