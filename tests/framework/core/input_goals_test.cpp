/*
 * Drives the hold and tap detectors and the picture flipbook with injected input and a manually
 * advanced clock. A test picks a platform, which decides whether touches or mouse buttons are
 * used, then alternates injected input with stretches of frames. Results arrive through the onGoal
 * callback and, where an event ID is set, through the event center, and the fixture counts both.
 * Input, events and platform are global, so they are reset around each test.
 */
#include <gtest/gtest.h>

#include "engine/bundle/sprite.hpp"
#include "engine/game_object.hpp"
#include "engine/platform/application.hpp"
#include "engine/platform/input.hpp"
#include "engine/player.hpp"
#include "framework/core/frame_sequence.hpp"
#include "framework/core/hold_goal.hpp"
#include "framework/core/tap_goal.hpp"
#include "framework/event/event_center.hpp"
#include "framework/runtime/runtime.hpp"

namespace {

using Engine::Input;
using Engine::TouchPhase;

class InputGoalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Framework::Event::EventCenter::Reset();
        Input::Reset();
        previousPlatform = Engine::Application::platform();
        host = Engine::GameObject::Create("goals");
        Framework::InstallRuntime(player);
        // Listens on event 9, the ID some tests give their component. The callback uses the
        // fixture, so TearDown resets the event center before the fixture is gone.
        Framework::Event::EventCenter::Observe(9u, Framework::Event::Callback([this] { ++events; }));
    }
    void TearDown() override {
        Framework::Event::EventCenter::Reset();
        Input::Reset();
        Engine::Application::SetPlatform(previousPlatform);
        Engine::Object::DestroyImmediate(host);
    }
    void Frames(double seconds) { player.Advance(seconds); }

    // 1/64 s is exact in binary, so sums of frames carry no rounding error and times close to a
    // threshold stay predictable.
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual, .manualFrameSeconds = 1.0 / 64}};
    Engine::GameObject* host = nullptr;
    Engine::RuntimePlatform previousPlatform{};
    int events = 0;
    int goals = 0;
};

TEST_F(InputGoalsTest, HoldFiresOnATouchReleasedAfterItsDurationAndOnlyAfterASeenBegin) {
    Engine::Application::SetPlatform(Engine::RuntimePlatform::Android);
    auto* hold = host->AddComponent<Framework::HoldGoal>();
    hold->duration = 1.0f;
    hold->goalEventID = 9;
    hold->onGoal = [this] { ++goals; };
    struct Case {
        double heldFor;
        bool seenBegin;
        int fires;
    };
    // Held too briefly, held long enough, and held long enough but without a Began. The third
    // shows that an Ended by itself does not count as a hold. The component is reused, so each
    // case also checks that nothing is left over from the one before.
    for (const Case c : {Case{0.8, true, 0}, Case{1.2, true, 1}, Case{1.2, false, 0}}) {
        goals = events = 0;
        if (c.seenBegin) Input::InjectTouch(0, TouchPhase::Began, {10, 10});
        Frames(c.heldFor);
        Input::InjectTouch(0, TouchPhase::Ended, {10, 10});
        // Four frames, enough for the component to see the release.
        Frames(0.0625);
        EXPECT_EQ(goals, c.fires) << c.heldFor << " " << c.seenBegin;
        EXPECT_EQ(events, c.fires);
    }
}

// With the mouse the goal comes during the press, not at its end as with touch, and once per
// press.
TEST_F(InputGoalsTest, HoldFiresWhileTheMouseButtonIsHeldAndReArmsOnRelease) {
    Engine::Application::SetPlatform(Engine::RuntimePlatform::LinuxPlayer);
    auto* hold = host->AddComponent<Framework::HoldGoal>();
    hold->duration = 0.5f;
    hold->onGoal = [this] { ++goals; };
    Input::InjectMouseButton(0, true);
    Frames(0.4375);
    EXPECT_EQ(goals, 0);
    // Brings the hold from 0.4375 s to 0.5625 s, across the 0.5 s threshold.
    Frames(0.125);
    EXPECT_EQ(goals, 1);  // still held
    Frames(2.0);
    EXPECT_EQ(goals, 1);
    Input::InjectMouseButton(0, false);
    // The release needs frames of its own; otherwise the next press would look like the same one
    // continuing.
    Frames(0.0625);
    Input::InjectMouseButton(0, true);
    Frames(0.625);
    EXPECT_EQ(goals, 2);
}

TEST_F(InputGoalsTest, TapsCountWithinTheWindowAtOnePlace) {
    Engine::Application::SetPlatform(Engine::RuntimePlatform::LinuxPlayer);
    auto* tap = host->AddComponent<Framework::TapGoal>();
    tap->tapCount = 2;
    tap->duration = 0.5f;
    tap->goalEevntID = 9;
    tap->onGoal = [this] { ++goals; };
    struct Case {
        std::vector<Engine::Vector2> clicks;
        int fires;
    };
    // Two clicks 10 units apart on each axis count as one place, but 100 units apart they do not.
    // Three clicks give no goal, so the count must match exactly, not just be reached.
    for (const Case& c : {Case{{{100, 100}, {110, 90}}, 1}, Case{{{100, 100}, {100, 100}, {100, 100}}, 0},
                          Case{{{100, 100}, {200, 100}}, 0}}) {
        goals = 0;
        for (Engine::Vector2 at : c.clicks) {
            Input::InjectClick(at);
            Frames(0.0625);
        }
        // Lets the 0.5 s window run out, so that the outcome is settled and the next case starts
        // fresh.
        Frames(1.0);
        EXPECT_EQ(goals, c.fires) << c.clicks.size();
    }
}

TEST_F(InputGoalsTest, AHeldFingerCountsOnceAsATap) {
    Engine::Application::SetPlatform(Engine::RuntimePlatform::Android);
    auto* tap = host->AddComponent<Framework::TapGoal>();
    tap->tapCount = 1;
    tap->duration = 0.5f;
    tap->onGoal = [this] { ++goals; };
    Input::InjectTouch(0, TouchPhase::Began, {50, 50});
    // 0.25 s is 16 frames; counting the finger in each of them would go past a tapCount of 1.
    Frames(0.25);  // held for many frames
    Input::InjectTouch(0, TouchPhase::Ended, {50, 50});
    Frames(1.0);
    EXPECT_EQ(goals, 1);
}

TEST_F(InputGoalsTest, FrameSequenceCyclesItsPicturesAndDoesNothingWithoutAny) {
    auto* object = Engine::GameObject::Create("flipbook");
    auto* image = object->AddComponent<Engine::Image>();
    // Inactive during set-up, so the sequence starts with its interval and pictures in place.
    object->SetActive(false);
    auto* sequence = object->AddComponent<Framework::FrameSequence>();
    sequence->interval = 0.25f;
    for (int i = 0; i < 3; ++i) sequence->sprites.push_back(std::make_shared<Engine::Sprite>(nullptr, Engine::Rect{}, Engine::Vector2{}));
    object->SetActive(true);
    std::vector<int> shown;
    auto indexOf = [&] {
        for (int i = 0; i < 3; ++i)
            if (image->sprite == sequence->sprites[static_cast<std::size_t>(i)]) return i;
        return -1;
    };
    // One frame shows the first picture; after that, each 0.25 s step moves on by one and wraps
    // from 2 to 0.
    Frames(1.0 / 64);
    shown.push_back(indexOf());
    for (int i = 0; i < 4; ++i) {
        Frames(0.25);
        shown.push_back(indexOf());
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0, 1}));
    EXPECT_FALSE(image->raycastTarget);
    object->SetActive(false);
    Frames(1.0);
    // A sequence still running would have made four steps in that second, going from 1 to 2, so
    // the check would notice it.
    EXPECT_EQ(indexOf(), 1);  // stopped while disabled

    auto* empty = Engine::GameObject::Create("empty");
    empty->AddComponent<Engine::Image>();
    empty->AddComponent<Framework::FrameSequence>()->interval = 0.1f;
    Frames(0.5);  // no pictures: nothing, no fault
    Engine::Object::DestroyImmediate(object);
    Engine::Object::DestroyImmediate(empty);
}

}  // namespace
