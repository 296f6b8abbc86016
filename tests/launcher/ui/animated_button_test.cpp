/*
 * Drives an AnimatedButton with injected clicks and reads back its scale and the opacity of its
 * pressed image. MakeButton builds a canvas with one button and counts the clicks in the fixture;
 * the tests then step frames of 1/60 s and compare the values at known points of the effect. Time
 * moves only with the frames a test runs, so the values halfway through can be checked as well as
 * the end state.
 */
#include "launcher/ui/animated_button.hpp"

#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic_raycaster.hpp"
#include "tests/launcher/ui/screens_fixture.hpp"

namespace {

using Engine::GameObject;

class AnimatedButtonTest : public ScreensTest::ScreensFixture {
protected:
    // The object is inactive while it is put together, so the button wakes with size,
    // siblingIndex, pos and the listener already set. Label and icon give siblingIndex something
    // to order against: index 1 puts the pressed image between them.
    AnimatedButton* MakeButton(Engine::Vector2 size = {}, int siblingIndex = 0) {
        auto* canvas = GameObject::Create("ui");
        canvas->AddComponent<Engine::Canvas>();
        canvas->AddComponent<Engine::GraphicRaycaster>();
        auto* object = GameObject::Create("button", canvas);
        object->SetActive(false);
        GameObject::Create("label", object);
        GameObject::Create("icon", object);
        auto* transform = object->AddComponent<Engine::RectTransform>();
        transform->sizeDelta = {300, 100};
        object->AddComponent<Engine::Image>();
        auto* button = object->AddComponent<AnimatedButton>();
        button->size = size;
        button->siblingIndex = siblingIndex;
        button->pos = {5, -5};
        button->onClick.AddListener(Engine::Action([this] { ++clicks; }));
        object->SetActive(true);
        return button;
    }
    float Scale(AnimatedButton* button) { return button->GetComponent<Engine::RectTransform>()->localScale.x; }

    int clicks = 0;
};

TEST_F(AnimatedButtonTest, WakingPutsATransparentPressedImageIntoTheContainer) {
    AnimatedButton* button = MakeButton({}, 1);
    Engine::Image* pressed = button->pressedImage.Get();
    ASSERT_NE(pressed, nullptr);
    GameObject* object = pressed->gameObject();
    EXPECT_EQ(object->name, "pressed");
    EXPECT_EQ(object->parent(), button->gameObject());
    EXPECT_EQ(object->GetSiblingIndex(), 1);
    auto* transform = object->GetComponent<Engine::RectTransform>();
    EXPECT_EQ(transform->sizeDelta, (Engine::Vector2{300, 100}));  // the container's, for a zero size
    EXPECT_EQ(transform->anchoredPosition, (Engine::Vector2{5, -5}));
    EXPECT_EQ(transform->pivot, (Engine::Vector2{0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(pressed->color.a, 0.0f);
    EXPECT_FALSE(pressed->raycastTarget);

    EXPECT_EQ(MakeButton({40, 20})->pressedImage->GetComponent<Engine::RectTransform>()->sizeDelta,
              (Engine::Vector2{40, 20}));
}

TEST_F(AnimatedButtonTest, APressShrinksTheButtonAndFlashesThePressedImageInSixthsOfASecond) {
    AnimatedButton* button = MakeButton();
    Engine::Image* pressed = button->pressedImage.Get();
    Engine::Input::InjectClick(button->GetComponent<Engine::Graphic>()->screenRect().center());
    Frames(1);  // the press; the tweens start with the next frame
    Frames(10);  // one step: 1/6 s
    EXPECT_NEAR(Scale(button), AnimatedButton::kPressedScale, 1e-4);
    EXPECT_NEAR(pressed->color.a, 1.0f, 1e-4);
    EXPECT_EQ(clicks, 1);
    // Half of the way back, 5 of 10 frames: the scale is midway between kPressedScale and 1, the
    // alpha at 0.5.
    Frames(5);
    EXPECT_NEAR(Scale(button), (AnimatedButton::kPressedScale + 1) / 2, 1e-4);  // linear
    EXPECT_NEAR(pressed->color.a, 0.5f, 1e-4);
    Frames(5);
    EXPECT_NEAR(Scale(button), 1.0f, 1e-4);
    EXPECT_NEAR(pressed->color.a, 0.0f, 1e-4);

    // A press in the middle of the effect starts it again from where it is.
    Engine::Input::InjectClick(button->GetComponent<Engine::Graphic>()->screenRect().center());
    Frames(6);
    Engine::Input::InjectClick(button->GetComponent<Engine::Graphic>()->screenRect().center());
    Frames(1);
    const float from = Scale(button);
    // Ten frames end at the pressed scale only if the second press restarted the shrinking. The
    // first effect, left alone, would be 16 frames old here and 6 frames into its way back.
    Frames(10);
    EXPECT_NEAR(Scale(button), AnimatedButton::kPressedScale, 1e-4);
    EXPECT_LT(from, 1.0f);
    Frames(10);
    EXPECT_NEAR(Scale(button), 1.0f, 1e-4);
    EXPECT_EQ(clicks, 3);

    // Not interactable: no press, no effect.
    button->SetInteractable(false);
    Engine::Input::InjectClick(button->GetComponent<Engine::Graphic>()->screenRect().center());
    // One frame for the press and five of shrinking: enough for the scale to differ from 1 had the
    // press been taken.
    Frames(6);
    EXPECT_FLOAT_EQ(Scale(button), 1.0f);
    EXPECT_EQ(clicks, 3);
}

}  // namespace
