/*
 * Tests the components that fill UI elements with text and pictures of the current language. A
 * test builds an inactive object with Make, sets the fields a scene would set, and activates it,
 * at which point the component reads the table or loads its sprites. Pictures come either from a
 * bundle the component opens and holds, or from the Preload store, which keeps its own reference.
 * The bundle reference counts checked before and after destruction show who owns what.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/bundle/object_template.hpp"
#include "engine/game_object.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_element_types.hpp"
#include "framework/asset/preload.hpp"
#include "framework/locale/key_value.hpp"
#include "framework/locale/language_button.hpp"
#include "framework/locale/language_element.hpp"
#include "framework/locale/language_element_collection.hpp"
#include "framework/locale/language_manager.hpp"
#include "framework/locale/language_text.hpp"
#include "framework/locale/locale_component_types.hpp"
#include "tests/framework/asset/preload_fixture.hpp"

namespace {

using Framework::Asset::Preload;
using Framework::Locale::LanguageManager;
using Language = LanguageManager::Language;
using PreloadFixture::Bundle;
using PreloadFixture::Sprite;
using PreloadFixture::Text;

// Encodes the entries as the bytes of a table asset.
std::vector<std::uint8_t> Table(std::initializer_list<std::pair<std::uint32_t, std::string>> entries) {
    Framework::Locale::KeyValue table;
    for (const auto& [key, text] : entries) table.texts.Set(key, text);
    return table.ToByteArray();
}

class LanguageComponentTest : public PreloadFixture::LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        // The "\\n" in the table is a backslash and an n, two characters, which the text component
        // must turn into a line break. zh_cn_ui depends on zh_cn_common, so opening the first also
        // takes a reference on the second.
        Publish({Bundle("zh_cn_rtml", {Text("aml", Table({{1, "第一行\\n第二行"}, {2, ""}}))}),
                 Bundle("zh_cn_ui", {Sprite("logo", 40, 20), Sprite("badge")}, {"zh_cn_common"}),
                 Bundle("ja_jp_ui", {Sprite("logo", 30, 10)}), Bundle("zh_cn_common", {Sprite("dot")}),
                 Bundle("zh_cn_buttons", {Sprite("up"), Sprite("over"), Sprite("down"), Sprite("off")})});
        LanguageManager::Apply();
    }

    // An inactive object with the component; set its fields, then call Activate.
    template <class T, class... Elements>
    T* Make() {
        // Created inactive so the component does not wake before its fields are set. The UI
        // elements are added first, so they are already on the object when the component looks for
        // them.
        object = Engine::GameObject::Create("element");
        object->SetActive(false);
        (object->AddComponent<Elements>(), ...);
        return object->AddComponent<T>();
    }
    void Activate() { object->SetActive(true); }

    // The object made by the latest Make; a test that calls Make in a loop sees the newest one
    // here.
    Engine::GameObject* object = nullptr;
};

TEST_F(LanguageComponentTest, TextShowsTheAutomaticTableEntryWithItsEscapesResolved) {
    const std::pair<std::uint32_t, std::string> cases[] = {{1, "第一行\n第二行"}, {2, ""}, {99, ""}};
    for (const auto& [key, shown] : cases) {
        auto* text = Make<Framework::Locale::LanguageText, Engine::Text>();
        text->key = key;
        // Gives the element a text of its own, so a key that is in no table, such as 99, is seen
        // to clear it rather than leave it.
        object->GetComponent<Engine::Text>()->text = "placeholder";
        Activate();
        EXPECT_EQ(object->GetComponent<Engine::Text>()->text, shown) << key;
    }
}

TEST_F(LanguageComponentTest, TextIsSetOnceWhenItWakes) {
    auto* text = Make<Framework::Locale::LanguageText, Engine::Text>();
    text->key = 1;
    Activate();
    // Switching and applying a language does not touch texts already shown; the frames give an
    // update the chance to happen if there were one.
    LanguageManager::SetCurrentLanguage(Language::JA_JP);
    LanguageManager::Apply();  // ja_jp_rtml does not exist: every entry is gone now
    player.RunFrames(2);
    EXPECT_EQ(object->GetComponent<Engine::Text>()->text, "第一行\n第二行");
}

TEST_F(LanguageComponentTest, ElementLoadsItsPictureAndHoldsTheLanguageBundleUntilDestroyed) {
    auto* element = Make<Framework::Locale::LanguageElement, Engine::Image>();
    element->bundleName = "ui";
    element->assetName = "logo";
    element->nativeSize = true;
    auto* image = object->GetComponent<Engine::Image>();
    // The centre is (105, 105). A 40 by 20 picture around it starts at 105 - 20 = 85 and 105 - 10
    // = 95.
    image->rect = {100, 100, 10, 10};
    // Switched off beforehand, so the check below proves that the element turns the image on once
    // the picture is set.
    image->SetEnabled(false);
    Activate();

    ASSERT_NE(image->sprite, nullptr);
    EXPECT_EQ(image->sprite->name, "logo");
    EXPECT_EQ(image->rect, (Engine::Rect{85, 95, 40, 20}));  // the picture's size, same centre
    EXPECT_TRUE(image->enabled());
    EXPECT_TRUE(element->hasLoaded());
    EXPECT_EQ(Refs("zh_cn_ui"), 1);
    // The dependency is counted along with the bundle, and both must be given back on destruction.
    EXPECT_EQ(Refs("zh_cn_common"), 1);

    // Given back to the bundle it came from, whatever the language is by then.
    LanguageManager::SetCurrentLanguage(Language::JA_JP);
    player.RunFrames(2);
    EXPECT_EQ(image->sprite->rect().width, 40);  // kept: the picture is taken once
    EXPECT_EQ(Refs("ja_jp_ui"), 0);
    Engine::Object::DestroyImmediate(object);
    EXPECT_FALSE(IsOpen("zh_cn_ui"));
    EXPECT_FALSE(IsOpen("zh_cn_common"));
    EXPECT_EQ(Refs("ja_jp_ui"), 0);
}

TEST_F(LanguageComponentTest, ElementTakesPreloadedPicturesAndLeavesEnablingToItsOwner) {
    // Must run before Activate: a preloaded element looks its picture up in the store and does not
    // open the bundle itself.
    Preload::LoadAllMultiLanStringSprites("ui");
    auto* element = Make<Framework::Locale::LanguageElement, Engine::Image>();
    element->bundleName = "ui";
    element->assetName = "badge";
    element->preloaded = true;
    // With this set the element leaves the enabled state to other code, so the image stays off
    // although it has a picture.
    element->takeEnableControl = true;
    auto* image = object->GetComponent<Engine::Image>();
    image->SetEnabled(false);
    Activate();

    EXPECT_EQ(image->sprite, Preload::GetMultiLanSprite("ui", std::string("badge")));
    EXPECT_FALSE(image->enabled());
    // False because the element holds no reference of its own; destroying it must not lower the
    // count the store relies on.
    EXPECT_FALSE(element->hasLoaded());
    Engine::Object::DestroyImmediate(object);
    EXPECT_EQ(Refs("zh_cn_ui"), 1);  // the store's reference only
}

// A missing asset still opens the bundle, so destruction has to release it although no sprite was
// found.
TEST_F(LanguageComponentTest, ElementWhosePictureFailsShowsNoneButIsEnabledAgain) {
    auto* element = Make<Framework::Locale::LanguageElement, Engine::Image>();
    element->bundleName = "ui";
    element->assetName = "missing";
    Activate();
    auto* image = object->GetComponent<Engine::Image>();
    EXPECT_EQ(image->sprite, nullptr);
    EXPECT_TRUE(image->enabled());
    Engine::Object::DestroyImmediate(object);
    EXPECT_FALSE(IsOpen("zh_cn_ui"));
}

TEST_F(LanguageComponentTest, CollectionLoadsOnePicturePerBundleEntryAndReleasesEach) {
    auto* collection = Make<Framework::Locale::LanguageElementCollection>();
    // "ui" is opened twice and "common" once. Each "ui" also counts on its dependency, so
    // zh_cn_common ends at 2 + 1 = 3.
    collection->bundleNames = {"ui", "ui", "common"};
    collection->assetNames = {"logo", "nothing", "dot"};
    Activate();

    ASSERT_EQ(collection->sprites().size(), 3u);
    EXPECT_EQ(collection->GetSprite(0)->name, "logo");
    // A picture that fails leaves a null in its slot, so the later indexes still match the
    // configured names.
    EXPECT_EQ(collection->GetSprite(1), nullptr);
    EXPECT_EQ(collection->GetSprite(2)->name, "dot");
    // An index outside the list, past the end or negative, gives null instead of reading out of
    // bounds.
    EXPECT_EQ(collection->GetSprite(5), nullptr);
    EXPECT_EQ(collection->GetSprite(-1), nullptr);
    EXPECT_EQ(Refs("zh_cn_ui"), 2);
    EXPECT_EQ(Refs("zh_cn_common"), 3);

    Engine::Object::DestroyImmediate(object);
    EXPECT_FALSE(IsOpen("zh_cn_ui"));
    EXPECT_FALSE(IsOpen("zh_cn_common"));
}

TEST_F(LanguageComponentTest, EmptyCollectionLoadsNothing) {
    auto* collection = Make<Framework::Locale::LanguageElementCollection>();
    // The number of pictures follows bundleNames; an asset name without a bundle entry is ignored.
    collection->assetNames = {"logo"};
    Activate();
    EXPECT_TRUE(collection->sprites().empty());
    EXPECT_TRUE(Framework::Asset::AssetLoader::refs().empty());
}

TEST_F(LanguageComponentTest, ButtonSwapsThePreloadedPicturesOfItsStates) {
    Preload::LoadAllMultiLanStringSprites("buttons");
    auto* language = Make<Framework::Locale::LanguageButton, Engine::Image, Engine::Button>();
    language->bundles = {"buttons", "", ""};
    language->assets = {"up", "over", "down"};
    Activate();
    player.RunFrames(1);  // the pictures are taken when it starts

    auto* button = object->GetComponent<Engine::Button>();
    auto* image = object->GetComponent<Engine::Image>();
    auto picture = [](const char* name) { return Preload::GetMultiLanSprite("buttons", std::string(name)); };
    EXPECT_EQ(button->transition, Engine::Button::Transition::SpriteSwap);
    // The assets are matched by position: the first is the normal picture, then highlighted, then
    // pressed. States past the end of the list stay null.
    EXPECT_EQ(image->sprite, picture("up"));
    EXPECT_EQ(button->spriteState.highlightedSprite, picture("over"));
    EXPECT_EQ(button->spriteState.pressedSprite, picture("down"));
    EXPECT_EQ(button->spriteState.selectedSprite, nullptr);
    EXPECT_EQ(button->spriteState.disabledSprite, nullptr);

    button->DoStateTransition(Engine::Button::SelectionState::Pressed);
    EXPECT_EQ(image->activeSprite(), picture("down"));
    button->SetInteractable(false);  // no disabled picture: the normal one stays
    EXPECT_EQ(image->activeSprite(), picture("up"));

    const auto* taken = language->sprites();
    // A second call must keep the sprites already taken, which the unchanged pointer shows.
    language->LoadSprites();
    EXPECT_EQ(language->sprites(), taken);
    EXPECT_EQ(taken->size(), 3u);
}

TEST_F(LanguageComponentTest, SceneDataCreatesTheComponentsWithTheirFields) {
    // The type names used in the JSON come from these two registrations, so they run before the
    // template is parsed and instantiated.
    Engine::RegisterUiElementTypes();
    Framework::Locale::RegisterComponentTypes();
    Preload::LoadAllMultiLanStringSprites("buttons");
    // One bundle name serves all four assets of the "Ok" button, and the fourth asset is its
    // disabled picture.
    auto panel = Engine::ObjectTemplate::Parse(R"({"name": "Panel", "children": [
        {"name": "Logo", "components": [
            {"type": "Image", "fields": {"rect": [0, 0, 4, 4]}},
            {"type": "LanguageElement", "fields": {"bundleName": "ui", "assetName": "logo", "nativeSize": true}}]},
        {"name": "Ok", "components": [
            {"type": "Image"}, {"type": "Button", "fields": {"interactable": false}},
            {"type": "LanguageButton", "fields": {"bundles": ["buttons"], "assets": ["up", "over", "down", "off"]}}]},
        {"name": "Pictures", "components": [
            {"type": "LanguageElementCollection", "fields": {"bundleNames": ["common"], "assetNames": ["dot"]}}]},
        {"name": "Title", "components": [
            {"type": "Text", "fields": {"text": "placeholder", "fontSize": 20}}, {"type": "LanguageText", "fields": {"key": 1}}]}]})");
    ASSERT_TRUE(panel);
    Engine::GameObject* root = panel->Instantiate();
    // The button takes its pictures when it starts, so a frame has to pass before they can be
    // checked.
    player.RunFrames(1);

    auto* logo = root->Find("Logo")->GetComponent<Engine::Image>();
    ASSERT_NE(logo->sprite, nullptr);
    // The centre of [0, 0, 4, 4] is (2, 2), which puts the 40 by 20 picture at 2 - 20 = -18 and 2
    // - 10 = -8.
    EXPECT_EQ(logo->rect, (Engine::Rect{-18, -8, 40, 20}));
    auto* ok = root->Find("Ok")->GetComponent<Engine::Image>();
    // The button was created with interactable false, so the disabled picture is the one on show.
    EXPECT_EQ(ok->activeSprite(), Preload::GetMultiLanSprite("buttons", std::string("off")));
    EXPECT_EQ(root->Find("Pictures")
                  ->GetComponent<Framework::Locale::LanguageElementCollection>()
                  ->GetSprite(0)
                  ->name,
              "dot");
    auto* title = root->Find("Title")->GetComponent<Engine::Text>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, "第一行\n第二行");
    EXPECT_EQ(title->fontSize, 20);

    Engine::Object::DestroyImmediate(root);
    EXPECT_FALSE(IsOpen("zh_cn_ui"));
    EXPECT_FALSE(IsOpen("zh_cn_common"));
}

}  // namespace
