/*
 * Loads scene 1 through BuildUpdateScene and checks its question dialog, its layout arithmetic and
 * its rendered screens. Open records the usable area, loads the scene, lets the border layout
 * settle and stores the dialog's controller; tests then raise questions through AskUser or events,
 * tap buttons and read what the actions left in `answers`. The device profile must be chosen
 * before Open, because the usable area is recorded there. FitFor and ViewportFor are static and
 * are checked on plain numbers, without a loaded scene.
 */
#include <any>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/debug_log.hpp"
#include "engine/platform/device_profile.hpp"
#include "engine/scene.hpp"
#include "engine/scene_manager.hpp"
#include "engine/ui/screen_capture.hpp"
#include "engine/ui/camera.hpp"
#include "framework/core/device_info.hpp"
#include "framework/event/event_center.hpp"
#include "launcher/dialog_question.hpp"
#include "launcher/definitions/download_event_definition.hpp"
#include "launcher/global_info.hpp"
#include "launcher/ui/download_expansion.hpp"
#include "launcher/ui/init_update_controller.hpp"
#include "launcher/ui/open_assets_controller.hpp"
#include "launcher/update/assets_controller.hpp"
#include "launcher/update/extractor.hpp"
#include "launcher/update/update_scene.hpp"
#include "tests/launcher/ui/screens_fixture.hpp"
#include "tests/support/reference_picture.hpp"

namespace {

using Engine::GameObject;
using Engine::Rect;
using Engine::Vector2;
using Framework::Event::EventCenter;

// The update scene as the launcher bundle describes it, with the update controller held back.
class UpdateSceneTest : public ScreensTest::ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        // Has to be false before a test loads scene 1: the flag is static, and TearDown of the
        // previous test leaves it true.
        GlobalInfo::IsReadyToUpdate = false;
        Engine::SceneManager::RegisterBuiltInScene(1, "Assets/Scenes/Launcher.unity", &BuildUpdateScene);
    }
    // The flag, the usable area and the event observers are static and outlive the scene, so they
    // are put back here. The test that opens without a recorded area relies on these zeros.
    void TearDown() override {
        GlobalInfo::IsReadyToUpdate = true;
        Framework::DeviceInfo::minPosition = Framework::DeviceInfo::maxPosition = Framework::DeviceInfo::screenSize = {};
        EventCenter::Reset();
        ScreensFixture::TearDown();
    }
    // Passing false leaves DeviceInfo at zero, as if nothing had recorded the usable area before
    // scene 1 opened.
    void Open(bool recordUsableArea = true) {
        if (recordUsableArea) Framework::DeviceInfo::Init();
        Engine::SceneManager::LoadScene(1);
        player.Advance(0.2);  // the border layout runs a "next frame" call, 0.1 s on
        auto* object = GameObject::FindByName("UpdateDialog");
        ASSERT_NE(object, nullptr);
        dialog = object->GetComponent<InitUpdateController>();
        ASSERT_NE(dialog, nullptr);
    }
    // Both actions write the tag into `answers`, so a test can tell which question was answered
    // and by which of its two actions. They capture the fixture, so a question must not be used
    // after the test ends.
    DialogQuestion Question(const std::string& text, const std::string& label, const std::string& tag) {
        return {text, label, Engine::Action([this, tag] { answers.push_back(tag + " confirm"); }),
                Engine::Action([this, tag] { answers.push_back(tag + " close"); })};
    }
    std::string Shown(const Engine::Handle<Engine::Text>& text) const { return text->text; }

    // Points into the scene of the latest Open. The picture test opens the scene twice, and each
    // Open looks the component up again.
    InitUpdateController* dialog = nullptr;
    std::vector<std::string> answers;
};

TEST_F(UpdateSceneTest, TheSecondOfTwoQuestionsIsShownAndAnsweredByATapOnConfirm) {
    Open();
    EXPECT_FALSE(dialog->shown());
    // Nothing is answered between the two calls, so the second question replaces the texts and
    // actions of the first. The tap below therefore logs "second confirm" alone, and the first
    // question's actions never run.
    ASSERT_EQ(AskUser(Question("first", "重试", "first")), 1);
    ASSERT_EQ(AskUser(Question("检测到更新（1.5MB），是否下载？\n（建议在wifi环境下下载）", "确定", "second")), 1);
    EXPECT_TRUE(dialog->shown());
    // A question carries only its text and the confirm label; the title and the cancel label are
    // the dialog's own.
    EXPECT_EQ(Shown(dialog->titleText), "更新");
    EXPECT_EQ(Shown(dialog->descText), "检测到更新（1.5MB），是否下载？\n（建议在wifi环境下下载）");
    EXPECT_EQ(Shown(dialog->confirmLabelText), "确定");
    EXPECT_EQ(Shown(dialog->cancelLabelText), "取消");
    Tap(*dialog->confirmAnimatedButton);
    EXPECT_EQ(answers, (std::vector<std::string>{"second confirm"}));
    EXPECT_FALSE(dialog->shown());

    // Hidden, its buttons cannot be pressed.
    Tap(*dialog->confirmAnimatedButton);
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(UpdateSceneTest, TheRetryEventsOpenItTooAndCloseAndCancelRunTheCloseAction) {
    Open();
    const auto retry = Question("连接失败，请检查网络设置", "重试", "retry");
    // Both retry events take the same argument list as the download question. Cancel and close
    // share the question's second action, which is why "retry close" is logged twice.
    EventCenter::Dispatch(DownloadEventDefinition::OpenRetryDialog, retry.ToArgs());
    Tap(*dialog->cancelAnimatedButton);
    EventCenter::Dispatch(DownloadEventDefinition::OpenNetworkRetry, retry.ToArgs());
    EXPECT_TRUE(dialog->shown());
    Tap(*dialog->closeAnimatedButton);
    EXPECT_EQ(answers, (std::vector<std::string>{"retry close", "retry close"}));
    EXPECT_TRUE(dialog->closeDialog);  // held after use

    // Arguments of the wrong type count as absent.
    EventCenter::Dispatch(DownloadEventDefinition::ShowDownloadDiolag,
                          std::vector<std::any>{42, std::string("确定"), std::string("not an action")});
    EXPECT_EQ(Shown(dialog->descText), "");
    EXPECT_EQ(Shown(dialog->confirmLabelText), "确定");
    EXPECT_FALSE(dialog->defineDialog);
    // The close action held from the retry question must be dropped here, or closing this dialog
    // would run the answer to an older question.
    EXPECT_FALSE(dialog->closeDialog);
    // Without a confirm action the tap still hides the dialog and adds nothing to `answers`.
    Tap(*dialog->confirmAnimatedButton);
    EXPECT_FALSE(dialog->shown());
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(UpdateSceneTest, AnActionThatAsksAgainLeavesTheNewQuestionShown) {
    Open();
    DialogQuestion again = Question("again", "重试", "again");
    DialogQuestion first = Question("first", "重试", "first");
    // The action asks again while the tap is still being handled. The dialog has to hide before it
    // runs the action; hiding afterwards would take away the question just shown.
    first.confirm = Engine::Action([&] { AskUser(again); });
    AskUser(first);
    Tap(*dialog->confirmAnimatedButton);
    EXPECT_TRUE(dialog->shown());
    EXPECT_EQ(Shown(dialog->descText), "again");
}

TEST_F(UpdateSceneTest, TheFitBoundsTheContentRatioAndTheViewportKeepsTheReferencePicture) {
    const Vector2 reference{1920, 1080};
    struct Case {
        Vector2 usable, screen;
        float param2;
        float ratio;
        std::optional<float> match;
        Vector2 size;
    };
    // Usable ratios above 1.78 match the height and are capped by param2: 2240 / 1080 = 2.07
    // becomes 2, so the width is 2 x 1080 = 2160. Ratios below it match the width and keep the
    // reference ratio, as 1440 / 1080 = 1.33 does. At exactly 1.78 neither side applies: the ratio
    // is the 0.5 passed last, no match is set and the size stays the reference.
    const Case cases[] = {
        {{2160, 1080}, {2160, 1080}, 2.0f, 2.0f, 1.0f, {2160, 1080}},   // 2:1, wide: the height matched
        {{2160, 1080}, {2160, 1080}, 1.9f, 1.9f, 1.0f, {2052, 1080}},   // bounded by param2
        {{2240, 1080}, {2400, 1080}, 2.0f, 2.0f, 1.0f, {2160, 1080}},   // the phone beside its notch
        {{1440, 1080}, {1440, 1080}, 2.0f, 1920.0f / 1080, 0.0f, {1920, 1080}},  // 4:3, narrow
        {{1780, 1000}, {1780, 1000}, 2.0f, 0.5f, std::nullopt, reference},      // exactly param1
    };
    for (const Case& c : cases) {
        const auto fit = OpenAssetsController::FitFor(c.usable, c.screen, reference, 1.78f, c.param2, 0.5f);
        EXPECT_FLOAT_EQ(fit.aspectRatio, c.ratio) << c.usable.x;
        EXPECT_EQ(fit.match, c.match) << c.usable.x;
        EXPECT_NEAR(fit.size.x, c.size.x, 0.01) << c.usable.x;
        EXPECT_NEAR(fit.size.y, c.size.y, 0.01) << c.usable.x;
    }
    // At 1440 wide the 16:9 picture is 1440 x 1080 / 1920 = 810 high, which is 0.75 of the screen.
    // The remaining 0.25 is split evenly, so the viewport starts at 0.125.
    const Rect fourThree = DownloadExpansion::ViewportFor(reference, {1440, 1080});
    EXPECT_FLOAT_EQ(fourThree.y, 0.125f);
    EXPECT_FLOAT_EQ(fourThree.height, 0.75f);
    EXPECT_EQ(fourThree.x, 0.0f);
    EXPECT_EQ(fourThree.width, 1.0f);
    EXPECT_EQ(DownloadExpansion::ViewportFor(reference, {1920, 1080}), (Rect{0, 0, 1, 1}));
}

TEST_F(UpdateSceneTest, OnThePhoneTheLayoutMatchesTheHeightAndPlacesTheBordersAroundTheContent) {
    ASSERT_TRUE(Engine::DeviceProfile::Use("phone"));
    Open();
    auto* launcher = GameObject::FindByName("Launcher");
    auto* layout = launcher->GetComponent<OpenAssetsController>();
    ASSERT_NE(layout, nullptr);
    EXPECT_FLOAT_EQ(layout->aspectRatio, 2.0f);
    EXPECT_EQ(layout->size, (Vector2{2160, 1080}));
    EXPECT_FLOAT_EQ(layout->canvasScaler->matchWidthOrHeight, 1.0f);
    ASSERT_NE(layout->content(), nullptr);
    EXPECT_EQ(layout->content()->GetComponent<Engine::RectTransform>()->sizeDelta, (Vector2{2160, 1080}));
    EXPECT_EQ(layout->canvas->worldCamera.Get(), layout->downloadCamera.Get());
    const Rect viewport = layout->downloadCamera->rect;
    // The factor 0.28125 is half of 1080 / 1920. With 16:9 less 2400 / 1080 = -0.444 this gives
    // -0.125: filling the 2400 width makes the picture 1350 high, and 135 of the 270 surplus lie
    // below the screen.
    EXPECT_NEAR(viewport.y, (1920.0f / 1080 - 2400.0f / 1080) * 0.28125f, 1e-5);
    auto* borders = layout->downloadExpansion.Get();
    EXPECT_FLOAT_EQ(borders->defaultAspectRatio, 2.0f);
    EXPECT_FLOAT_EQ(borders->rootCanvasScaler->matchWidthOrHeight, 1.0f);
    // Each border sits half the 2160 x 1080 content away from the middle: 1080 to either side, 540
    // up and down.
    EXPECT_EQ(borders->left->anchoredPosition, (Vector2{-1080, 0}));
    EXPECT_EQ(borders->right->anchoredPosition, (Vector2{1080, 0}));
    EXPECT_EQ(borders->top->anchoredPosition, (Vector2{0, 540}));
    EXPECT_EQ(borders->bottom->anchoredPosition, (Vector2{0, -540}));
    EXPECT_FLOAT_EQ(borders->vw, 1920);
    EXPECT_FLOAT_EQ(borders->hh, 1080);
    // The update controller has its display.
    auto* controller = launcher->GetComponent<AssetsController>();
    ASSERT_NE(controller, nullptr);
    EXPECT_NE(controller->progressImage.Get(), nullptr);
    EXPECT_NE(controller->sizeText.Get(), nullptr);
    EXPECT_EQ(controller->extractor.Get(), launcher->GetComponent<Extractor>());
}

// The update scene's screens on the desktop (1920 x 1080) and on the phone (2400 x 1080 beside a
// notch) against their reference pictures: the progress panel with the status line above it and
// its label, percentage, half-full bar and size line on the screen, then the update dialog over it.
TEST_F(UpdateSceneTest, ItsScreensMatchTheirReferencePicturesOnTheDesktopAndOnThePhone) {
    const std::filesystem::path screens = std::filesystem::path(HOTBOOT_SOURCE_DIR) / "tests/data/screens";
    for (const std::string profile : {"desktop", "phone"}) {
        SCOPED_TRACE(profile);
        // Chosen before Open, so that both the recorded usable area and the layout belong to this
        // profile.
        ASSERT_TRUE(Engine::DeviceProfile::Use(profile));
        Open();
        auto* controller = GameObject::FindByName("Launcher")->GetComponent<AssetsController>();
        ASSERT_NE(controller, nullptr);
        // The update controller is held back, so the display is filled by hand with fixed values
        // that the pictures can be compared with.
        controller->progressPanelObj->SetActive(true);
        controller->progressLabelText->text = "正在更新中（1KB/s）";
        controller->percentText->text = "50%";
        controller->sizeText->text = "0MB/0.03MB";
        // The controller's sizeDelta is the full bar, so half its width goes with the "50%" above.
        controller->progressImage->GetComponent<Engine::RectTransform>()->sizeDelta.x = controller->sizeDelta.x / 2;
        // The width is written directly to the transform, so the image is told to rebuild its mesh
        // before the next frame.
        controller->progressImage->SetVerticesDirty();
        Frames(1);
        EXPECT_TRUE(TestSupport::MatchesReference(Engine::ScreenCapture::Render(),
                                                  screens / ("update_progress_" + profile + ".png")));

        // Asked only after the first picture is taken, since the dialog covers the progress panel.
        AskUser(Question("检测到更新（0.03MB），是否下载？\n（建议在wifi环境下下载）", "确定", "update"));
        Frames(1);
        EXPECT_TRUE(TestSupport::MatchesReference(Engine::ScreenCapture::Render(),
                                                  screens / ("update_question_" + profile + ".png")));
    }
    // The profile is global; without this the tests that follow would lay out for the phone.
    Engine::DeviceProfile::Use(Engine::DeviceProfile::Desktop());
}

TEST_F(UpdateSceneTest, WithoutARecordedUsableAreaTheLayoutTakesTheScreen) {
    Open(false);
    auto* layout = GameObject::FindByName("Launcher")->GetComponent<OpenAssetsController>();
    // With the usable area at zero the layout falls back to the 1920 x 1080 desktop screen. Its
    // ratio of 1.777 is just under 1.78, so the width is matched and the size equals the
    // reference.
    EXPECT_EQ(layout->size, (Vector2{1920, 1080}));
    EXPECT_FLOAT_EQ(layout->aspectRatio, 1920.0f / 1080);
}

TEST_F(UpdateSceneTest, APackageWithoutTheLauncherBundleEndsTheRunWithOneLine) {
    // Removed before the load, because the scene is built from the launcher bundle inside this
    // package.
    std::filesystem::remove_all(dir.path() / "package");
    std::vector<std::string> errors;
    // Kept in a named delegate so that the same one can be removed again. Only errors are
    // collected, so other log output does not disturb the count.
    const Engine::Delegate<void(const std::string&, const std::string&, Engine::LogType)> listener =
        [&](const std::string& message, const std::string&, Engine::LogType type) {
            if (type == Engine::LogType::Error) errors.push_back(message);
        };
    Engine::Debug::AddLogListener(listener);
    Engine::SceneManager::LoadScene(1);
    // Removed before the first ASSERT, which may leave the test early while the listener still
    // refers to the local `errors`.
    Engine::Debug::RemoveLogListener(listener);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("the update scene cannot be built: the application package lacks the launcher bundle"),
              std::string::npos)
        << errors[0];
    EXPECT_TRUE(player.quitRequested());
    // The failed build leaves no half-made scene object behind.
    EXPECT_EQ(GameObject::FindByName("Launcher"), nullptr);
}

}  // namespace
