#include <gtest/gtest.h>

#include "engine/bundle/object_template.hpp"
#include "engine/platform/input.hpp"
#include "engine/ui/canvas_scaler.hpp"
#include "engine/ui/rect_transform.hpp"
#include "framework/core/device_info.hpp"
#include "framework/ui/touch_anywhere_to_close.hpp"
#include "framework/ui/ui_scaler.hpp"
#include "framework/ui/ui_sizer.hpp"
#include "tests/framework/ui/ui_fixture.hpp"

namespace {

using namespace UIFixture;
using Engine::Input;
using Engine::TouchPhase;
using Framework::UI::TouchAnywhereToClose;
using Framework::UI::TouchAnywhereToContinue;

class TouchAndSizingTest : public UITest {
protected:
    template <class T>
    T* Add(const std::string& json) {
        auto tree = Engine::ObjectTemplate::Parse(json);
        EXPECT_TRUE(tree);
        return tree->Instantiate()->GetComponent<T>();
    }
};

TEST_F(TouchAndSizingTest, ATapReportsOnceOnReleaseAndATouchOnceAfterTheLastFingerLeft) {
    auto* touch = Add<TouchAnywhereToContinue>(R"({"name": "Tap", "components": [{"type": "TouchAnywhereToContinue"}]})");
    int touches = 0;
    touch->onTouch.Add(Engine::Action([&touches] { ++touches; }));
    player.RunFrame();

    Input::InjectClick({10, 10});
    player.RunFrame();  // down
    EXPECT_EQ(touches, 0);
    player.RunFrame();  // up
    EXPECT_EQ(touches, 1);
    player.RunFrames(3);
    EXPECT_EQ(touches, 1);

    Input::InjectTouch(0, TouchPhase::Began, {5, 5});
    player.RunFrame();
    Input::InjectTouch(1, TouchPhase::Began, {6, 6});
    player.RunFrame();
    Input::InjectTouch(0, TouchPhase::Ended, {5, 5});
    player.RunFrames(2);
    EXPECT_EQ(touches, 1);  // one finger is still down
    Input::InjectTouch(1, TouchPhase::Ended, {6, 6});
    player.RunFrame();  // the ended touch is still seen in this frame
    EXPECT_EQ(touches, 1);
    EXPECT_TRUE(touch->touched);
    player.RunFrame();
    EXPECT_EQ(touches, 2);
    EXPECT_FALSE(touch->touched);
    player.RunFrames(3);
    EXPECT_EQ(touches, 2);
}

TEST_F(TouchAndSizingTest, TouchAnywhereToCloseClosesTheCurrentDialogUnlessItIsNotInterruptible) {
    auto* close = Add<TouchAnywhereToClose>(R"({"name": "Close", "components": [{"type": "TouchAnywhereToClose"}]})");
    OpenDialog("D1");
    auto* d2 = OpenDialog("D2", UIManager::currentDialog());
    ASSERT_NE(d2, nullptr);
    Input::InjectClick({1, 1});
    player.RunFrames(2);
    EXPECT_EQ(NameOf(UIManager::currentDialog()), "D1");
    auto* sticky = OpenDialog("Sticky", UIManager::currentDialog());
    Input::InjectClick({1, 1});
    player.RunFrames(2);
    EXPECT_EQ(UIManager::currentDialog(), sticky);
    // Once destroyed it no longer listens.
    Engine::Object::DestroyImmediate(close->gameObject());
    EXPECT_EQ(UIManager::currentDialog(), sticky);
}

TEST_F(TouchAndSizingTest, UIScalerScalesByTheLargerScreenRatioExceptFrozenAxes) {
    Framework::DeviceInfo::screenSize = {3840, 1620};
    const auto reference = UIManager::referenceResolution();
    const float k = std::max(3840.0f / reference.x, 1620.0f / reference.y);
    auto* scaler = Add<Framework::UI::UIScaler>(R"({"name": "Scaled", "components": [
        {"type": "RectTransform", "fields": {"localScale": [1, 2, 3]}},
        {"type": "UIScaler", "fields": {"freezeY": true}}]})");
    const auto scale = scaler->GetComponent<Engine::RectTransform>()->localScale;
    EXPECT_FLOAT_EQ(scale.x, k);
    EXPECT_FLOAT_EQ(scale.y, 2.0f);
    EXPECT_FLOAT_EQ(scale.z, 3.0f * k);
}

TEST_F(TouchAndSizingTest, UISizerTakesTheSizeOfEveryWindow) {
    UIManager::size = {2160, 1080};
    auto* sizer = Add<UISizer>(R"({"name": "Sized", "components": [{"type": "RectTransform"}, {"type": "UISizer"}]})");
    EXPECT_EQ(sizer->GetComponent<Engine::RectTransform>()->sizeDelta, (Engine::Vector2{2160, 1080}));
}

TEST_F(TouchAndSizingTest, TheManagersWakeUpReadsTheRootCanvasAndStoresTheFitResults) {
    EXPECT_EQ(manager->sortingOrder, 10);
    EXPECT_EQ(UIManager::canvasScaler(), rootObject->GetComponent<Engine::CanvasScaler>());
    EXPECT_FLOAT_EQ(UIManager::standardAspectRatio, 1920.0f / 1080.0f);
    EXPECT_EQ(manager->anchor, (Engine::Vector2{0.5f, 0.5f}));
    EXPECT_EQ(UIManager::halfReferenceResolution(), UIManager::referenceResolution() * 0.5f);
    EXPECT_EQ(manager->fit, UIManager::Fit::VerticalFree);
    UIManager::size = {};
    UIManager::HorizontalConstraint();
    EXPECT_NE(UIManager::size, (Engine::Vector2{}));
}

}  // namespace
