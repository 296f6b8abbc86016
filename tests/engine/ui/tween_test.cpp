/*
 * Checks easing curves, single tweens and sequences, then how a running tween drives the player's
 * loop. The fixture tests step a manual clock with Advance and compare fields after known times,
 * so each expected value follows from start, end, duration and curve. The loop tests at the end
 * run a player that is not on the manual clock and wait with RunUntil instead. Tweens are also
 * reached through static calls on Tween, which count them or end them by target without a handle.
 */
#include "engine/ui/tween.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"

namespace {

using namespace Engine;

class TweenTest : public ::testing::Test {
protected:
    // Members are initialised in the order written: the player exists before the object is made,
    // and the object before its two components.
    Player player{PlayerOptions{.clock = ClockKind::Manual, .manualFrameSeconds = 0.1}};
    GameObject* object = GameObject::Create("logo");
    Graphic* image = object->AddComponent<Graphic>();
    RectTransform* transform = object->AddComponent<RectTransform>();
};

TEST(TweenEase, CurvesMapProgress) {
    struct Case {
        Ease ease;
        float at, expected;
    };
    // The quadratic curves by hand: InQuad gives 0.5 * 0.5 = 0.25 and OutQuad 1 - 0.25 = 0.75.
    // InOutQuad gives 2 * 0.25 * 0.25 = 0.125 in its first half and the mirror image, 1 - 0.125 =
    // 0.875, in its second.
    const Case cases[] = {
        {Ease::Linear, 0.25f, 0.25f},     {Ease::InQuad, 0.5f, 0.25f},      {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f}, {Ease::InOutQuad, 0.75f, 0.875f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Evaluate(c.ease, c.at), c.expected) << static_cast<int>(c.ease);
    for (Ease ease : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad}) {
        EXPECT_FLOAT_EQ(Evaluate(ease, 0.0f), 0.0f);
        EXPECT_FLOAT_EQ(Evaluate(ease, 1.0f), 1.0f);
    }
}

TEST_F(TweenTest, FadeRunsOnGameTimeFromTheValueItStartsWith) {
    image->color.a = 0.0f;
    int completed = 0;
    auto fade = Tween::Fade(*image, 1.0f, 1.0f).SetEase(Ease::Linear).OnComplete([&] { ++completed; });
    image->color.a = 0.2f;  // read when the tween starts, not when it is made
    player.Advance(0.5);
    // Halfway from 0.2 to 1.0 is 0.2 + 0.8 * 0.5 = 0.6; a start value taken at creation would give
    // 0.5.
    EXPECT_NEAR(image->color.a, 0.6f, 1e-4);
    EXPECT_TRUE(fade.IsActive());
    player.Advance(0.5);
    // The end value is compared as a float equal, not with the loose tolerance above: the last
    // step has to land on the target.
    EXPECT_FLOAT_EQ(image->color.a, 1.0f);
    EXPECT_TRUE(fade.IsComplete());
    EXPECT_EQ(completed, 1);
    player.Advance(0.5);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(Tween::activeCount(), 0);
}

TEST_F(TweenTest, GameTimeStandsStillAtTimeScaleZeroUnlessUnscaled) {
    player.SetTimeScale(0.0);
    auto game = Tween::Scale(*transform, 2.0f, 0.5f);
    auto real = Tween::Fade(*image, 0.0f, 0.5f).SetUnscaled();
    // One second is twice either duration, so the scaled tween stands still because of the time
    // scale and not for lack of time.
    player.Advance(1.0);
    EXPECT_EQ(transform->localScale, (Vector3{1, 1, 1}));
    EXPECT_TRUE(game.IsActive());
    EXPECT_FLOAT_EQ(image->color.a, 0.0f);
    EXPECT_TRUE(real.IsComplete());
}

// The splash's logo: fade in, stay, fade out, then the next step; and a press effect where the
// image fades while the button shrinks.
TEST_F(TweenTest, SequencesAppendJoinWaitAndCall) {
    image->color.a = 0.0f;
    std::vector<std::string> calls;
    auto sequence = Tween::CreateSequence();
    // The timeline: fade in and shrink together from 0 to 0.3, hold until 0.5, fade out until 0.8,
    // then the callback and the completion.
    sequence.Append(Tween::Fade(*image, 1.0f, 0.3f).SetEase(Ease::Linear))
        .Join(Tween::Scale(*transform, 0.5f, 0.3f).SetEase(Ease::Linear))
        .AppendInterval(0.2f)
        .Append(Tween::Fade(*image, 0.0f, 0.3f).SetEase(Ease::Linear))
        .AppendCallback([&] { calls.push_back("next logo"); })
        .OnComplete([&] { calls.push_back("done"); });
    EXPECT_EQ(Tween::activeCount(), 1) << "tweens inside a sequence do not run on their own";
    player.Advance(0.3);
    EXPECT_NEAR(image->color.a, 1.0f, 1e-4);
    EXPECT_NEAR(transform->localScale.x, 0.5f, 1e-4);
    player.Advance(0.2);
    EXPECT_NEAR(image->color.a, 1.0f, 1e-4);
    // Now at 0.7 in total, 0.2 into the 0.3 fade out, so a third of the alpha is left.
    player.Advance(0.2);
    EXPECT_NEAR(image->color.a, 1.0f / 3.0f, 1e-3);
    EXPECT_TRUE(calls.empty());
    player.Advance(0.1);
    EXPECT_NEAR(image->color.a, 0.0f, 1e-4);
    EXPECT_EQ(calls, (std::vector<std::string>{"next logo", "done"}));
    EXPECT_FALSE(sequence.IsActive());
}

TEST_F(TweenTest, KillStopsOrCompletesAndADestroyedTargetEndsItsTween) {
    image->color.a = 0.0f;
    int completed = 0;
    Tween::Fade(*image, 1.0f, 1.0f).SetEase(Ease::Linear);
    player.Advance(0.5);
    EXPECT_EQ(Tween::Kill(image), 1);
    // Read after the kill: a plain kill leaves the value where the tween had brought it.
    const float stopped = image->color.a;
    player.Advance(1.0);
    EXPECT_FLOAT_EQ(image->color.a, stopped);

    Tween::Scale(*transform, 3.0f, 1.0f).OnComplete([&] { ++completed; });
    // With true the tween jumps to its end value and runs its completion before Kill returns, with
    // no frame in between.
    EXPECT_EQ(Tween::Kill(transform, true), 1);
    EXPECT_EQ(transform->localScale, (Vector3{3, 3, 3}));
    EXPECT_EQ(completed, 1);

    auto orphan = Tween::Fade(*image, 1.0f, 1.0f).OnComplete([&] { ++completed; });
    player.Advance(0.2);
    Object::Destroy(object);
    player.Advance(2.0);  // the freed graphic is never touched again
    EXPECT_FALSE(orphan.IsActive());
    EXPECT_FALSE(orphan.IsComplete());
    // Still the one completion of the killed scale tween: losing the target ends a tween without
    // calling OnComplete.
    EXPECT_EQ(completed, 1);
}

// On the real clock an idle loop sleeps; a running tween keeps frames coming until it ends.
TEST(TweenLoop, ARunningTweenKeepsTheLoopRunningFrames) {
    Player player;
    auto* graphic = GameObject::Create("g")->AddComponent<Graphic>();
    player.RunFrame();
    auto fade = Tween::Fade(*graphic, 0.0f, 0.05f);
    EXPECT_TRUE(player.RunUntil([&] { return fade.IsComplete(); }, 5.0));
    EXPECT_FLOAT_EQ(graphic->color.a, 0.0f);
}

// Under a frame rate cap those frames come at its pace, not back to back as fast as the loop goes.
TEST(TweenLoop, ARunningTweenKeepsToTheFrameRateCap) {
    Player player{PlayerOptions{.frameRateCap = 50}};
    auto* graphic = GameObject::Create("g")->AddComponent<Graphic>();
    player.RunFrame();
    auto fade = Tween::Fade(*graphic, 0.0f, 0.2f);
    const long long before = player.frameCount();
    EXPECT_TRUE(player.RunUntil([&] { return fade.IsComplete(); }, 5.0));
    EXPECT_FLOAT_EQ(graphic->color.a, 0.0f);
    // 0.2 s at 50 frames a second is ten frames; twice that leaves room for a slow machine but not
    // for an uncapped loop.
    EXPECT_LE(player.frameCount() - before, 20) << "about ten frames at 50 a second";
}

}  // namespace
