/*
 * Checks which clicks a button accepts, which listeners they reach and which sprite its Image
 * shows. Tests call Click and DoStateTransition directly instead of sending input. Click returns
 * whether it was accepted, and the listeners write to a shared list, so the order and number of
 * calls can be compared. The Image and the Button sit on the same object.
 */
#include "engine/ui/button.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/ui/image.hpp"

namespace {

using namespace Engine;
using State = Button::SelectionState;

class Listener : public Component {};

class ButtonTest : public ::testing::Test {
protected:
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    GameObject* object = GameObject::Create("button");
    Image* image = object->AddComponent<Image>();
    Button* button = object->AddComponent<Button>();
    std::vector<std::string> calls;
};

TEST_F(ButtonTest, ClickCallsLiveListenersInOrderWhileInteractable) {
    auto* listener = GameObject::Create("listener")->AddComponent<Listener>();
    // Kept in a variable because RemoveListener is later given the same action.
    Action first = [this] { calls.push_back("first"); };
    Action second = [this] { calls.push_back("second"); };
    button->onClick.AddListener(first);
    // This action is bound to a component. Once that is destroyed the click passes over it and
    // still reaches the listener added after it.
    button->onClick.AddListener(Action(listener, [this] { calls.push_back("dead"); }));
    button->onClick.AddListener(second);
    Object::DestroyImmediate(listener->gameObject());

    EXPECT_TRUE(button->Click());
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

    calls.clear();
    button->onClick.RemoveListener(first);
    // Being interactable and being active are tested one at a time, and lacking either is enough
    // to refuse the click. Refused clicks call nobody, so "second" is recorded only once.
    button->SetInteractable(false);
    EXPECT_FALSE(button->Click());
    button->SetInteractable(true);
    object->SetActive(false);
    EXPECT_FALSE(button->Click());
    object->SetActive(true);
    EXPECT_TRUE(button->Click());
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
}

TEST_F(ButtonTest, ListenerThatRemovesItselfDoesNotSkipTheNextOne) {
    Action self;
    // The action needs its own name to remove itself, so it is declared first and captured by
    // reference.
    self = [this, &self] {
        calls.push_back("self");
        button->onClick.RemoveListener(self);
    };
    button->onClick.AddListener(self);
    button->onClick.AddListener([this] { calls.push_back("next"); });
    button->Click();
    button->Click();
    // The first click gives "self" and "next" although the list shrinks during the call; the
    // second gives only "next".
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "next", "next"}));
}

TEST_F(ButtonTest, SpriteSwapShowsTheStatePictureOrTheImagesOwn) {
    auto texture = std::make_shared<Texture2D>(32, 32);
    // The two sprites cover different parts of one texture and are separate objects, so comparing
    // pointers tells them apart.
    auto normal = Sprite::Create(texture, {0, 0, 8, 8});
    auto pressed = Sprite::Create(texture, {8, 0, 8, 8});
    image->sprite = normal;
    button->transition = Button::Transition::SpriteSwap;
    button->spriteState.pressedSprite = pressed;

    button->DoStateTransition(State::Pressed);
    EXPECT_EQ(image->activeSprite(), pressed);
    button->DoStateTransition(State::Highlighted);  // no picture for it
    EXPECT_EQ(image->activeSprite(), normal);
    button->DoStateTransition(State::Pressed);
    // Takes effect at once, without a frame. No disabled picture is set, so the pressed one gives
    // way to the image's own.
    button->SetInteractable(false);
    EXPECT_EQ(button->currentSelectionState(), State::Disabled);
    EXPECT_EQ(image->activeSprite(), normal);
    // While the button is not interactable, a request for another state ends in Disabled.
    button->DoStateTransition(State::Pressed);  // stays disabled
    EXPECT_EQ(button->currentSelectionState(), State::Disabled);
}

}  // namespace
