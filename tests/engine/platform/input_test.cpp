/*
 * Feeds injected mouse, touch and key events to Input and checks what a game would read frame by
 * frame. Injected events show up only after Input::BeginFrame, so the tests inject, begin a frame
 * and then query. A press and its release are expected in separate frames even when both were
 * injected at once. The state behind Input is static, so the fixture resets it before and after
 * each test.
 */
#include "engine/platform/input.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using Engine::Input;
using Engine::TouchPhase;
using Engine::Vector2;

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { Input::Reset(); }
    void TearDown() override { Input::Reset(); }
};

struct MouseFrame {
    bool down, held, up;
    friend bool operator==(const MouseFrame&, const MouseFrame&) = default;
};

// Each call begins a new frame before it reads, so the number and order of calls in a test decide
// which frame is being checked.
MouseFrame NextMouseFrame() {
    Input::BeginFrame();
    return {Input::GetMouseButtonDown(0), Input::GetMouseButton(0), Input::GetMouseButtonUp(0)};
}

}  // namespace

TEST_F(InputTest, AClickIsSeenAsDownThenUpForOneFrameEach) {
    Input::InjectClick({300, 200});
    EXPECT_EQ(NextMouseFrame(), (MouseFrame{true, true, false}));
    EXPECT_EQ(Input::mousePosition().x, 300);
    EXPECT_TRUE(Input::anyKeyDown());
    EXPECT_EQ(NextMouseFrame(), (MouseFrame{false, false, true}));
    EXPECT_EQ(NextMouseFrame(), (MouseFrame{false, false, false}));

    Input::InjectMouseButton(0, true);
    EXPECT_EQ(NextMouseFrame(), (MouseFrame{true, true, false}));
    EXPECT_EQ(NextMouseFrame(), (MouseFrame{false, true, false})) << "held, without a second press";
    EXPECT_TRUE(Input::anyKey());
    Input::InjectMouseButton(0, false);
    EXPECT_EQ(NextMouseFrame(), (MouseFrame{false, false, true}));
    EXPECT_FALSE(Input::anyKey());
}

TEST_F(InputTest, TouchPhasesFollowTheFinger) {
    // Throws for an absent finger, so a lost touch fails the test instead of passing for some
    // phase.
    auto phaseOf = [](int finger) {
        for (const auto& touch : Input::touches())
            if (touch.fingerId == finger) return touch.phase;
        throw std::runtime_error("no such finger");
    };
    // A tap injected at once still shows Began and Ended in frames of their own.
    Input::InjectTouch(0, TouchPhase::Began, {10, 10});
    Input::InjectTouch(0, TouchPhase::Ended, {10, 10});
    Input::BeginFrame();
    EXPECT_EQ(phaseOf(0), TouchPhase::Began);
    Input::InjectTouch(1, TouchPhase::Began, {500, 500});
    Input::BeginFrame();
    // A finger is still counted in the frame that reports it Ended and is gone in the next: two
    // touches here, one after the following BeginFrame.
    EXPECT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(phaseOf(0), TouchPhase::Ended);
    EXPECT_EQ(phaseOf(1), TouchPhase::Began);

    Input::InjectTouch(1, TouchPhase::Moved, {510, 500});
    Input::InjectTouch(1, TouchPhase::Moved, {520, 505});
    Input::BeginFrame();
    EXPECT_EQ(Input::touchCount(), 1);
    auto moved = Input::GetTouch(0);
    EXPECT_EQ(moved.phase, TouchPhase::Moved);
    EXPECT_EQ(moved.position, (Vector2{520, 505}));
    // From {500, 500} to {520, 505} makes {20, 5}; the last move alone would give {10, 5}.
    EXPECT_EQ(moved.deltaPosition, (Vector2{20, 5})) << "moves within a frame add up";

    Input::BeginFrame();
    EXPECT_EQ(phaseOf(1), TouchPhase::Stationary);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vector2{0, 0}));
    Input::InjectTouch(1, TouchPhase::Canceled, {520, 505});
    Input::BeginFrame();
    EXPECT_EQ(phaseOf(1), TouchPhase::Canceled);
    Input::BeginFrame();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_THROW(Input::GetTouch(0), std::out_of_range);
}

TEST_F(InputTest, KeysByNameAreSeenOncePerPress) {
    // Press and release are spelled differently on purpose: names must match whatever their case,
    // or the key would stay held.
    Input::InjectKey("Escape", true);
    Input::InjectKey("escape", false);
    Input::BeginFrame();
    EXPECT_TRUE(Input::GetKeyDown("escape"));
    EXPECT_TRUE(Input::GetKey("ESCAPE"));
    Input::BeginFrame();
    EXPECT_TRUE(Input::GetKeyUp("escape"));
    EXPECT_FALSE(Input::GetKey("escape"));
    Input::BeginFrame();
    EXPECT_FALSE(Input::GetKeyUp("escape"));
}
