/*
 * Runs the consent screen from the launcher bundle through injected taps and checks what the
 * player sees, what is stored under AgreeKey and whether the application is asked to quit. SetUp
 * instantiates the screen and keeps its controller and link text in the fixture, and the helpers
 * TapLink and DocumentShown work on these two pointers. A test that makes its own screen and wants
 * the helpers has to point them at it first. The last test compares rendered screens with stored
 * pictures, once per device profile.
 */
#include "launcher/ui/user_private_controller.hpp"

#include <optional>

#include "engine/bundle/game_object_template.hpp"
#include "engine/platform/device_profile.hpp"
#include "engine/platform/player_prefs.hpp"
#include "engine/ui/screen_capture.hpp"
#include "launcher/ui/launcher_bundle.hpp"
#include "tests/launcher/ui/screens_fixture.hpp"
#include "tests/support/reference_picture.hpp"

namespace {

using Engine::GameObject;
using Engine::PlayerPrefs;

// The consent screen of the launcher bundle.
class ConsentScreenTest : public ScreensTest::ScreensFixture {
protected:
    // The base goes first, because it configures the application and copies the bundle that Open
    // then reads. The fatal assertions leave SetUp early, so no test body runs with null pointers.
    void SetUp() override {
        ScreensFixture::SetUp();
        auto bundle = LauncherBundle::Open(&error);
        ASSERT_NE(bundle, nullptr) << error;
        screen = bundle->Template("UserPrivate")->Instantiate();
        Frames(1);
        controller = screen->GetComponent<UserPrivateController>();
        ASSERT_NE(controller, nullptr);
        links = controller->descHyperlinkText.Get();
        ASSERT_NE(links, nullptr);
    }
    // Clears the stored answer, so that one test's choice does not reach the next, while the
    // application is still configured; the base resets that afterwards.
    void TearDown() override {
        PlayerPrefs::DeleteAll();
        ScreensFixture::TearDown();
    }
    // Taps the first character of a link. Its box is in the text's local space, so its distance
    // from the local rect's corner is added to the screen rect's corner, one local unit counting
    // as one pixel: with local x -200, a box centre at -150 and screen x 100, the tap lands at
    // 150. FAIL returns from this helper only, and the calling test goes on.
    void TapLink(std::size_t index) {
        const auto& link = links->links().at(index);
        const Engine::Rect screenRect = links->screenRect(), local = links->localRect();
        for (const auto& c : links->CharacterBoxes())
            if (c.offset == link.begin) {
                Engine::Input::InjectClick({screenRect.x + (c.box.center().x - local.x),
                                            screenRect.y + (c.box.center().y - local.y)});
                Frames(2);
                return;
            }
        FAIL() << "no character of link " << index;
    }
    // Both halves count: the document has to be on and the consent panel off, so a state with both
    // showing is not taken for a document.
    bool DocumentShown() const {
        return controller->privateContentCanvasRenderer->activeSelf() && !controller->usercenterCanvasRenderer->activeSelf();
    }

    std::string error;
    GameObject* screen = nullptr;
    UserPrivateController* controller = nullptr;
    HyperlinkText* links = nullptr;
};

TEST_F(ConsentScreenTest, LinkTextsSelectTheirDocumentInOrder) {
    struct Case {
        const char* text;
        std::optional<std::string> resource;
    };
    // The third text names both documents, the privacy one first, and still gives userCenter: the
    // user agreement wins regardless of its place in the text. An unknown text gives no resource.
    for (const auto& c : {Case{"《用户协议》", "userCenter"}, Case{"隐私协议", "private"},
                          Case{"《隐私协议》与《用户协议》", "userCenter"}, Case{"实名认证", "immaturity"},
                          Case{"《服务条款》", std::nullopt}})
        EXPECT_EQ(UserPrivateController::ResourceFor(c.text), c.resource) << c.text;
}

TEST_F(ConsentScreenTest, ALinkShowsItsDocumentAndTheBackButtonReturns) {
    ASSERT_EQ(links->links().size(), 3u);
    TapLink(1);
    EXPECT_TRUE(DocumentShown());
    EXPECT_EQ(controller->titleText->text, "《隐私协议》");
    // rfind with position 0 can match only at the very start, so this is a test for the prefix,
    // the heading and its line break.
    EXPECT_EQ(controller->contentText->text.rfind("《隐私协议》\n", 0), 0u) << controller->contentText->text;

    auto* content = controller->contentText->GetComponent<Engine::RectTransform>();
    content->anchoredPosition = {0, 400};  // scrolled
    Tap(*controller->confirmAnimatedButton);
    EXPECT_FALSE(DocumentShown());
    EXPECT_TRUE(controller->usercenterCanvasRenderer->activeSelf());
    EXPECT_EQ(controller->titleText->text, "提示");
    EXPECT_EQ(content->anchoredPosition, (Engine::Vector2{0, 108}));

    // A link without a document of its own keeps the text shown before.
    TapLink(2);
    const std::string immaturity = controller->contentText->text;
    Tap(*controller->confirmAnimatedButton);
    // The new markup replaces the three links, so the only link now has index 0. Its label becomes
    // the title although no document is found for it.
    links->SetMarkup("<a href=x>《服务条款》</a>");
    TapLink(0);
    EXPECT_TRUE(DocumentShown());
    EXPECT_EQ(controller->titleText->text, "《服务条款》");
    EXPECT_EQ(controller->contentText->text, immaturity);
}

TEST_F(ConsentScreenTest, AgreeingStoresOneRunsTheActionOnceAndHidesTheScreen) {
    int defined = 0;
    controller->define = Engine::Action([&] { ++defined; });
    AnimatedButton* agree = controller->agreeAnimatedButton.Get();
    Tap(*agree);
    // The default of -1 tells a missing entry from a stored 0.
    EXPECT_EQ(PlayerPrefs::GetInt(UserPrivateController::AgreeKey, -1), 1);
    EXPECT_EQ(defined, 1);
    EXPECT_FALSE(screen->activeSelf());
    EXPECT_FALSE(controller->define);
    // Shown a second time, the screen can be agreed to again, but the action was emptied after its
    // first run, so the count stays at 1.
    screen->SetActive(true);
    Frames(1);
    Tap(*agree);
    EXPECT_EQ(defined, 1);
}

TEST_F(ConsentScreenTest, RefusingOrClosingStoresZeroAndQuits) {
    for (const char* which : {"refuse", "close"}) {
        auto* made = LauncherBundle::Open()->Template("UserPrivate")->Instantiate();
        Frames(1);
        auto* c = made->GetComponent<UserPrivateController>();
        // Starts from an earlier consent, so the 0 read below must have been written by the tap.
        PlayerPrefs::SetInt(UserPrivateController::AgreeKey, 1);
        Tap(std::string(which) == "refuse" ? *c->refuseAnimatedButton : *c->closeAnimatedButton);
        EXPECT_EQ(PlayerPrefs::GetInt(UserPrivateController::AgreeKey, -1), 0) << which;
        EXPECT_TRUE(player.quitRequested()) << which;
        Engine::Object::DestroyImmediate(made);
    }
}

// The consent panel and a document, on the desktop and on the phone (2400 x 1080 beside a notch),
// against their reference pictures.
TEST_F(ConsentScreenTest, ItsScreensMatchTheirReferencePicturesOnTheDesktopAndOnThePhone) {
    const std::filesystem::path screens = std::filesystem::path(HOTBOOT_SOURCE_DIR) / "tests/data/screens";
    // The screen from SetUp would be rendered into the pictures as well. From here until they are
    // set again in the loop, controller and links point to destroyed objects.
    Engine::Object::DestroyImmediate(screen);
    for (const std::string profile : {"desktop", "phone"}) {
        SCOPED_TRACE(profile);
        // The profile is chosen before the screen is made, so the screen is built and laid out
        // under it from its first frame.
        ASSERT_TRUE(Engine::DeviceProfile::Use(profile));
        auto* made = LauncherBundle::Open()->Template("UserPrivate")->Instantiate();
        Frames(1);
        EXPECT_TRUE(TestSupport::MatchesReference(Engine::ScreenCapture::Render(),
                                                  screens / ("consent_" + profile + ".png")));
        // TapLink and DocumentShown read these fields, so they must follow the screen of this
        // pass.
        controller = made->GetComponent<UserPrivateController>();
        links = controller->descHyperlinkText.Get();
        TapLink(1);
        ASSERT_TRUE(DocumentShown());
        EXPECT_TRUE(TestSupport::MatchesReference(Engine::ScreenCapture::Render(),
                                                  screens / ("consent_document_" + profile + ".png")));
        Engine::Object::DestroyImmediate(made);
    }
    // The profile is set for the whole process, not for this fixture, so later tests need the
    // desktop back.
    Engine::DeviceProfile::Use(Engine::DeviceProfile::Desktop());
}

}  // namespace
