#include "framework/ui/screen_fit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/bundle/component_types.hpp"
#include "engine/bundle/field_values.hpp"
#include "engine/game_object.hpp"
#include "engine/platform/device_profile.hpp"
#include "engine/player.hpp"
#include "engine/ui/camera.hpp"
#include "engine/ui/canvas_scaler.hpp"
#include "engine/ui/rect_transform.hpp"
#include "framework/core/device_info.hpp"
#include "framework/ui/screen_fit_types.hpp"
#include "framework/ui/ui_fit.hpp"

namespace {

using namespace Engine;
using Framework::DeviceInfo;
using Framework::UI::ApplyScreenFit;
using Framework::UI::FitMode;

// A device whose whole screen of `width` x `height` is safe.
DeviceProfile Screen(int width, int height) {
    DeviceProfile profile = DeviceProfile::Desktop();
    profile.screenWidth = width;
    profile.screenHeight = height;
    profile.safeArea = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    return profile;
}

// Uses a device profile and records its usable area as the start-up does; restores both after.
class DeviceGuard {
public:
    explicit DeviceGuard(DeviceProfile profile) {
        DeviceProfile::Use(std::move(profile));
        DeviceInfo::Init();
    }
    ~DeviceGuard() {
        DeviceProfile::Use(_previous);
        DeviceInfo::minPosition = DeviceInfo::maxPosition = DeviceInfo::screenSize = {};
    }

private:
    DeviceProfile _previous = DeviceProfile::Current();
};

enum class Cam { Perspective, Orthographic };

constexpr float kS = 1920.0f / 1080.0f;
constexpr float kMatchBefore = 0.3f;  // neither 0 nor 1, so a mode that keeps it shows

TEST(ScreenFit, ModesOnATableOfScreens) {
    struct Case {
        const char* name;
        DeviceProfile device;
        FitMode mode;
        Cam cam;
        Vector2 rootCanvas;
        float param1, param2, previous;
        float aspectRatio;
        Vector2 size;
        Vector2 reference;  // after the fit
        float match;
        float fov;
    };
    const Vector2 ref{1920, 1080};
    const Case cases[] = {
        {"fill, wide", Screen(2400, 1080), FitMode::Fill, Cam::Perspective, ref, 0, 0, 0,
         2400.0f / 1080.0f, {2400, 1080}, {2400, 1080}, 1, 60},
        {"fill, narrow", Screen(1440, 1080), FitMode::Fill, Cam::Perspective, ref, 0, 0, 0,
         1440.0f / 1080.0f, {1920, 1440}, {1920, 1440}, 0, 60},
        {"vertical free, wide", Screen(2400, 1080), FitMode::VerticalFree, Cam::Perspective, ref, 0, 0, 0,
         2400.0f / 1080.0f, {1920, 1080}, ref, 1, 60},
        {"vertical free, narrow, perspective", Screen(1440, 1080), FitMode::VerticalFree, Cam::Perspective, ref, 0, 0, 0,
         1440.0f / 1080.0f, {1920, 1440}, ref, 0, 75},
        {"vertical free, narrow, orthographic", Screen(1440, 1080), FitMode::VerticalFree, Cam::Orthographic, ref, 0, 0, 0,
         1440.0f / 1080.0f, {1920, 1440}, ref, 0, 60},
        {"vertical free, exactly S - 0.1 is not narrow", Screen(1812, 1080), FitMode::VerticalFree, Cam::Perspective,
         ref, 0, 0, 0, 1812.0f / 1080.0f, {1920, 1080}, ref, 1, 60},
        {"horizontal constraint, param1 below A", Screen(2400, 1080), FitMode::HorizontalConstraint, Cam::Perspective,
         ref, 2.0f, 0, 0, 2.0f, {2160, 1080}, ref, 1, 60},
        {"horizontal constraint, param1 above A", Screen(2400, 1080), FitMode::HorizontalConstraint, Cam::Perspective,
         ref, 2.5f, 0, 0, 2400.0f / 1080.0f, {2400, 1080}, ref, 1, 60},
        {"horizontal constraint, narrow, m > 1.01", Screen(1440, 1080), FitMode::HorizontalConstraint, Cam::Perspective,
         {1920, 1080}, 2.0f, 0, 0, 1440.0f / 1080.0f, {1440, 1080}, ref, 0, 60},
        {"horizontal constraint, narrow, m = 1", Screen(1440, 1080), FitMode::HorizontalConstraint, Cam::Perspective,
         {1920, 1440}, 2.0f, 0, 0, 1440.0f / 1080.0f, {1920, 1440}, ref, 0, 75},
        {"horizontal constraint, narrow, canvas not laid out", Screen(1440, 1080), FitMode::HorizontalConstraint,
         Cam::Perspective, {0, 0}, 2.0f, 0, 0, 1440.0f / 1080.0f, {1920, 1440}, ref, 0, 75},
        {"desktop, vertical free", DeviceProfile::Desktop(), FitMode::VerticalFree, Cam::Perspective, ref, 0, 0, 0,
         kS, {1920, 1080}, ref, 1, 60},
        {"desktop, min-max at exactly param1 keeps the previous ratio", DeviceProfile::Desktop(),
         FitMode::MinMaxAspectRatio, Cam::Perspective, ref, kS, 2.0f, 1.5f, 1.5f, {1920, 1080}, ref, kMatchBefore, 60},
        // The phone's notch leaves 80 px on each side: a usable area of 2240 x 1080 on a 2400 x 1080 screen.
        {"phone, fill", DeviceProfile::Phone(), FitMode::Fill, Cam::Perspective, ref, 0, 0, 0,
         2240.0f / 1080.0f, {2240, 1080}, {2240, 1080}, 1, 60},
        {"phone, vertical free", DeviceProfile::Phone(), FitMode::VerticalFree, Cam::Perspective, ref, 0, 0, 0,
         2240.0f / 1080.0f, {1920, 1080}, ref, 1, 60},
        {"phone, min-max above param1 is capped by param2", DeviceProfile::Phone(), FitMode::MinMaxAspectRatio,
         Cam::Perspective, ref, 1.9f, 2.0f, 0, 2.0f, {2160, 1080}, ref, 1, 60},
        {"phone, min-max above param1 below param2", DeviceProfile::Phone(), FitMode::MinMaxAspectRatio,
         Cam::Perspective, ref, 1.9f, 2.5f, 0, 2240.0f / 1080.0f, {2240, 1080}, ref, 1, 60},
        {"phone, min-max below param1", DeviceProfile::Phone(), FitMode::MinMaxAspectRatio, Cam::Perspective, ref,
         2.1f, 2.5f, 0, kS, {1792, 1008}, ref, 0, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceGuard device(c.device);
        CanvasScaler scaler;
        scaler.referenceResolution = ref;
        scaler.screenMatchMode = CanvasScaler::ScreenMatchMode::Expand;
        scaler.matchWidthOrHeight = kMatchBefore;
        Camera camera;
        camera.orthographic = c.cam == Cam::Orthographic;
        camera.fieldOfView = 60;

        const auto result = ApplyScreenFit(c.mode, scaler, &camera, c.rootCanvas, c.param1, c.param2, c.previous);
        EXPECT_FLOAT_EQ(result.aspectRatio, c.aspectRatio);
        EXPECT_FLOAT_EQ(result.size.x, c.size.x);
        EXPECT_FLOAT_EQ(result.size.y, c.size.y);
        EXPECT_FLOAT_EQ(scaler.referenceResolution.x, c.reference.x);
        EXPECT_FLOAT_EQ(scaler.referenceResolution.y, c.reference.y);
        EXPECT_EQ(scaler.screenMatchMode, CanvasScaler::ScreenMatchMode::MatchWidthOrHeight);
        EXPECT_FLOAT_EQ(scaler.matchWidthOrHeight, c.match);
        EXPECT_FLOAT_EQ(camera.fieldOfView, c.fov);
    }
}

TEST(ScreenFit, PhoneUsableAreaComesFromItsSafeArea) {
    DeviceGuard device(DeviceProfile::Phone());
    EXPECT_EQ(DeviceInfo::minPosition, (Vector2{80, 0}));
    EXPECT_EQ(DeviceInfo::maxPosition, (Vector2{2320, 1080}));
    EXPECT_EQ(DeviceInfo::screenSize, (Vector2{2240, 1080}));
}

// Before the usable area is recorded (or with an empty reference) there is nothing to divide by: the
// scaler and camera stay as they are and no size comes out infinite or NaN.
TEST(ScreenFit, NothingToMeasureLeavesScalerAndCameraAlone) {
    for (const auto mode : {FitMode::Fill, FitMode::VerticalFree, FitMode::HorizontalConstraint, FitMode::MinMaxAspectRatio}) {
        SCOPED_TRACE(static_cast<int>(mode));
        DeviceInfo::minPosition = DeviceInfo::maxPosition = DeviceInfo::screenSize = {};
        CanvasScaler scaler;
        scaler.referenceResolution = {1920, 1080};
        scaler.matchWidthOrHeight = kMatchBefore;
        Camera camera;
        camera.orthographic = false;
        camera.fieldOfView = 60;
        const auto result = ApplyScreenFit(mode, scaler, &camera, {1920, 1080}, 2.0f, 2.0f, 1.5f);
        EXPECT_FLOAT_EQ(result.aspectRatio, 1.5f);
        EXPECT_EQ(result.size, (Vector2{1920, 1080}));
        EXPECT_EQ(scaler.referenceResolution, (Vector2{1920, 1080}));
        EXPECT_FLOAT_EQ(scaler.matchWidthOrHeight, kMatchBefore);
        EXPECT_FLOAT_EQ(camera.fieldOfView, 60);

        DeviceGuard device(DeviceProfile::Phone());
        scaler.referenceResolution = {0, 1080};
        const auto empty = ApplyScreenFit(mode, scaler, &camera, {1920, 1080}, 2.0f, 2.0f, 1.5f);
        EXPECT_FALSE(std::isnan(empty.size.x) || std::isinf(empty.size.y));
        EXPECT_FLOAT_EQ(camera.fieldOfView, 60);
    }
}

class UIFitTest : public ::testing::Test {
protected:
    Player player{PlayerOptions{.clock = ClockKind::Manual}};

    static RectTransform* Rect(GameObject* object, Vector2 size) {
        auto* transform = object->AddComponent<RectTransform>();
        transform->sizeDelta = size;
        return transform;
    }
};

TEST_F(UIFitTest, ScalesTheElementToItsTarget) {
    struct Case {
        const char* name;
        UIFit::Fit fit;
        Vector2 own, target, expected;
    };
    const Case cases[] = {
        {"fit keeps it inside", UIFit::Fit::Fit, {100, 50}, {300, 300}, {300, 150}},
        {"fill covers the target", UIFit::Fit::Fill, {100, 50}, {300, 300}, {600, 300}},
        {"fit shrinks a larger one", UIFit::Fit::Fit, {600, 200}, {300, 300}, {300, 100}},
        {"exact size is left alone", UIFit::Fit::Fill, {300, 300}, {300, 300}, {300, 300}},
        {"zero size is left alone", UIFit::Fit::Fill, {0, 0}, {300, 300}, {0, 0}},
        {"zero width is left alone", UIFit::Fit::Fit, {0, 50}, {300, 300}, {0, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* frame = GameObject::Create("frame");
        auto* target = Rect(frame, c.target);
        auto* element = GameObject::Create("element");
        element->SetParent(frame);
        auto* own = Rect(element, c.own);
        own->anchorMin = {0, 1};
        own->anchorMax = {0, 1};
        auto* fit = element->AddComponent<UIFit>();
        fit->fit = c.fit;
        fit->target = target;
        player.RunFrame();  // Start applies it
        EXPECT_EQ(own->sizeDelta, c.expected);
        EXPECT_EQ(own->anchorMin, (Vector2{0, 1}));
        EXPECT_EQ(own->anchorMax, (Vector2{0, 1}));
        EXPECT_EQ(target->sizeDelta, c.target);
    }
}

// As scene data names it: the target by its path from the root of the hierarchy.
TEST_F(UIFitTest, SceneDataNamesTheTargetByPathAndApplyFollowsIt) {
    Framework::UI::RegisterScreenFitTypes();
    auto* root = GameObject::Create("window");
    auto* panel = GameObject::Create("panel", root);
    auto* target = Rect(panel, {300, 300});
    auto* element = GameObject::Create("logo", panel);
    auto* own = Rect(element, {100, 50});
    const auto fields = FieldValues::Parse(R"({"fit": 1, "target": "panel"})");
    ASSERT_TRUE(fields);
    auto* fit = dynamic_cast<UIFit*>(ComponentTypes::Add("UIFit", *element, *fields));
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->fit, UIFit::Fit::Fit);
    player.RunFrame();
    EXPECT_EQ(own->sizeDelta, (Vector2{300, 150}));

    target->sizeDelta = {150, 600};
    fit->Apply();
    EXPECT_EQ(own->sizeDelta, (Vector2{150, 75}));

    // A path that names nothing leaves the element as it is.
    auto* lost = GameObject::Create("lost", panel);
    auto* lostRect = Rect(lost, {100, 50});
    ComponentTypes::Add("UIFit", *lost, *FieldValues::Parse(R"({"target": "nowhere"})"));
    player.RunFrame();
    EXPECT_EQ(lostRect->sizeDelta, (Vector2{100, 50}));
}

}  // namespace
