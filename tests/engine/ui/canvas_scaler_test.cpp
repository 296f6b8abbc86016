/*
 * Checks the scale factor a CanvasScaler works out, first by handing ScaleFor a screen size and
 * density for the different modes, then by running a frame and reading the factor it wrote to the
 * canvas on its own object.
 */
#include "engine/ui/canvas_scaler.hpp"

#include <gtest/gtest.h>

#include "engine/game_object.hpp"
#include "engine/platform/device_profile.hpp"
#include "engine/player.hpp"
#include "engine/ui/canvas.hpp"

namespace {

using namespace Engine;
using Mode = CanvasScaler::ScaleMode;
using Match = CanvasScaler::ScreenMatchMode;

TEST(CanvasScaler, FactorFollowsTheModeAndTheScreen) {
    struct Case {
        const char* name;
        Mode mode;
        Match match;
        float matchValue;
        float expected;
    };
    // A 1920x1080 reference on a 2400x1080 phone: 1.25 by width, 1 by height.
    const Case cases[] = {
        {"constant pixel size", Mode::ConstantPixelSize, Match::MatchWidthOrHeight, 0.0f, 2.0f},
        {"match width", Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 0.0f, 1.25f},
        {"match height", Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 1.0f, 1.0f},
        {"halfway, on the log scale", Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 0.5f, 1.118034f},
        {"expand", Mode::ScaleWithScreenSize, Match::Expand, 0.0f, 1.0f},
        {"shrink", Mode::ScaleWithScreenSize, Match::Shrink, 0.0f, 1.25f},
        {"physical size", Mode::ConstantPhysicalSize, Match::MatchWidthOrHeight, 0.0f, 405.0f / 96.0f},
    };
    // Belongs to no game object: ScaleFor works from the fields and its arguments alone.
    CanvasScaler scaler;
    // Counts only for constant pixel size; the other cases would not give their expected values if
    // it were multiplied in.
    scaler.scaleFactor = 2.0f;
    scaler.referenceResolution = {1920.0f, 1080.0f};
    for (const auto& c : cases) {
        scaler.uiScaleMode = c.mode;
        scaler.screenMatchMode = c.match;
        scaler.matchWidthOrHeight = c.matchValue;
        // Halfway gives the square root of 1.25 * 1, about 1.118, where a plain average would give
        // 1.125. Expand takes the smaller ratio and shrink the larger. Physical size divides the
        // density by 96: 405 / 96 = 4.21875.
        EXPECT_NEAR(scaler.ScaleFor({2400.0f, 1080.0f}, 405.0f), c.expected, 1e-5) << c.name;
    }
}

TEST(CanvasScaler, AppliesTheCurrentScreenToItsCanvas) {
    // The profile is shared by the whole process, so it is saved here and put back at the end.
    const DeviceProfile previous = DeviceProfile::Current();
    DeviceProfile::Use(DeviceProfile::Phone());
    {
        // Lives in an inner block so that it is destroyed before the old profile returns.
        Player player{PlayerOptions{.clock = ClockKind::Manual}};
        auto* object = GameObject::Create("root canvas");
        auto* canvas = object->AddComponent<Canvas>();
        auto* scaler = object->AddComponent<CanvasScaler>();
        scaler->uiScaleMode = Mode::ScaleWithScreenSize;
        // On a 2400x1080 screen both sides are twice the reference, so the factor is 2 whichever
        // side is matched.
        scaler->referenceResolution = {1200.0f, 540.0f};
        player.RunFrame();
        EXPECT_FLOAT_EQ(canvas->scaleFactor, 2.0f);
    }
    DeviceProfile::Use(previous);
}

}  // namespace
