/*
 * Checks how the interface adapts to the screen's shape, from the fitting arithmetic up to
 * components built from scene data. ApplyScreenFit is run on a table of devices and modes, then
 * through a UIManager on a root canvas, and last come UIFit and UISizer, which size single
 * elements. The device profile, the usable area in DeviceInfo and the manager's results are static
 * state shared by the tests. A device therefore has to be in use before a fit runs, and
 * DeviceGuard puts one in place for a scope and undoes it afterwards.
 */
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
#include "engine/bundle/object_template.hpp"
#include "engine/ui/rect_layout.hpp"
#include "framework/core/device_info.hpp"
#include "framework/runtime/runtime.hpp"
#include "framework/ui/screen_fit_types.hpp"
#include "framework/ui/ui_fit.hpp"
#include "framework/ui/ui_manager.hpp"
#include "framework/ui/ui_sizer.hpp"

namespace {

using namespace Engine;
using Framework::DeviceInfo;
using Framework::UI::ApplyScreenFit;
using Framework::UI::FitMode;
using Framework::UI::UIManager;

// A device whose whole screen of `width` x `height` is safe.
DeviceProfile Screen(int width, int height) {
    // Starts from the desktop profile, so properties other than the screen size and safe area keep
    // their desktop values.
    DeviceProfile profile = DeviceProfile::Desktop();
    profile.screenWidth = width;
    profile.screenHeight = height;
    profile.safeArea = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    return profile;
}

// Uses a device profile and records its usable area as the start-up does; restores both after.
class DeviceGuard {
public:
    // The order matters: Init records the usable area of the profile in use, so the new profile
    // has to be set before it.
    explicit DeviceGuard(DeviceProfile profile) {
        DeviceProfile::Use(std::move(profile));
        DeviceInfo::Init();
    }
    ~DeviceGuard() {
        // The recorded area is cleared to zeros and not set to an earlier value, so code after the
        // guard's scope sees a screen that has not been measured.
        DeviceProfile::Use(_previous);
        DeviceInfo::minPosition = DeviceInfo::maxPosition = DeviceInfo::screenSize = {};
    }

private:
    // A member's initializer runs before the constructor body, so this holds the profile that was
    // current before Use replaced it.
    DeviceProfile _previous = DeviceProfile::Current();
};

enum class Cam { Perspective, Orthographic };

// The ratio of the 1920 x 1080 reference, about 1.778, passed to the fits as the standard aspect
// ratio.
constexpr float kS = 1920.0f / 1080.0f;
constexpr float kMatchBefore = 0.3f;  // neither 0 nor 1, so a mode that keeps it shows

TEST(ScreenFit, ModesOnATableOfScreens) {
    struct Case {
        const char* name;
        DeviceProfile device;
        FitMode mode;
        Cam cam;
        Vector2 rootCanvas;
        // The limits and the earlier aspect ratio handed to the fit. The last shows in the result
        // of the min-max case at exactly param1, which answers 1.5 and leaves the match value
        // alone.
        float param1, param2, previous;
        float aspectRatio;
        Vector2 size;
        Vector2 reference;  // after the fit
        float match;
        // Stays at 60 unless a perspective camera is widened to 75 on a narrow screen. The
        // orthographic row has the same screen and keeps 60.
        float fov;
    };
    const Vector2 ref{1920, 1080};
    // The row at 1812 x 1080 sits on the boundary: 1812 / 1080 = 1.6778 equals the standard ratio
    // less 0.1, so the comparison has to be strict. In the last row the phone's 2.074 is below
    // param1 of 2.1, so the standard ratio is used. With the width matched the scale is 2400 /
    // 1920 = 1.25, the usable 2240 pixels become 1792 units, and 1792 / 1.778 gives 1008.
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
        // Made anew in each pass, so the device is in use before the fit and is gone before the
        // next row.
        DeviceGuard device(c.device);
        CanvasScaler scaler;
        scaler.referenceResolution = ref;
        // Starts in a mode the fit does not leave in place, so the check for MatchWidthOrHeight
        // below proves that it was switched.
        scaler.screenMatchMode = CanvasScaler::ScreenMatchMode::Expand;
        scaler.matchWidthOrHeight = kMatchBefore;
        Camera camera;
        camera.orthographic = c.cam == Cam::Orthographic;
        camera.fieldOfView = 60;

        // The outcome is spread over three places: the returned ratio and size, the scaler, and
        // the camera's field of view. Each is checked.
        const auto result = ApplyScreenFit(c.mode, scaler, &camera, c.rootCanvas, c.param1, c.param2, c.previous, kS);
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

// The usable area is given by its corners in screen pixels. On a 2400 wide screen with 80 taken
// from each side it runs from 80 to 2320, and 2320 - 80 = 2240.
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
        // Clears the area explicitly, so each mode starts unmeasured whatever ran before it.
        DeviceInfo::minPosition = DeviceInfo::maxPosition = DeviceInfo::screenSize = {};
        CanvasScaler scaler;
        scaler.referenceResolution = {1920, 1080};
        scaler.matchWidthOrHeight = kMatchBefore;
        Camera camera;
        camera.orthographic = false;
        camera.fieldOfView = 60;
        // With nothing to divide by, the ratio passed as the previous one, 1.5, comes back
        // unchanged.
        const auto result = ApplyScreenFit(mode, scaler, &camera, {1920, 1080}, 2.0f, 2.0f, 1.5f, kS);
        EXPECT_FLOAT_EQ(result.aspectRatio, 1.5f);
        EXPECT_EQ(result.size, (Vector2{1920, 1080}));
        EXPECT_EQ(scaler.referenceResolution, (Vector2{1920, 1080}));
        EXPECT_FLOAT_EQ(scaler.matchWidthOrHeight, kMatchBefore);
        EXPECT_FLOAT_EQ(camera.fieldOfView, 60);

        // From here to the end of the pass there is a usable area, so what remains to be guarded
        // against is first the reference without a width and then the standard ratio of 0.
        DeviceGuard device(DeviceProfile::Phone());
        scaler.referenceResolution = {0, 1080};
        const auto empty = ApplyScreenFit(mode, scaler, &camera, {1920, 1080}, 2.0f, 2.0f, 1.5f, kS);
        EXPECT_FALSE(std::isnan(empty.size.x) || std::isinf(empty.size.y));
        EXPECT_FLOAT_EQ(camera.fieldOfView, 60);
        // A standard ratio that was never measured (or was written as 0) divides nothing either.
        scaler.referenceResolution = {1920, 1080};
        const auto unmeasured = ApplyScreenFit(mode, scaler, &camera, {1920, 1080}, 2.0f, 2.0f, 1.5f, 0.0f);
        EXPECT_EQ(unmeasured.size, (Vector2{1920, 1080}));
        // The same scaler has been through three fits in this pass, and its match value is still
        // the one it started with.
        EXPECT_FLOAT_EQ(scaler.matchWidthOrHeight, kMatchBefore);
    }
}

// The manager's fit on a root canvas "Root" (a RectTransform as authored, a canvas, a scaler of the
// 1920 x 1080 reference matching width or height by `match`) as it wakes and when run again.
class ManagerFitTest : public ::testing::Test {
protected:
    // Runs before each test body, so the runtime is installed by the time a template is
    // instantiated.
    void SetUp() override { Framework::InstallRuntime(player); }

    // Builds the root from JSON, as scene data would, and returns the manager that registered
    // itself as the instance. No frame is run: the fit happens as the manager wakes, so the device
    // must be in use before this is called. rootRect is pasted in as it stands and has to be a
    // JSON object.
    UIManager* Manager(FitMode fit, float match, float param1 = 0, float param2 = 0,
                       const std::string& rootRect = "{}") {
        const std::string json = R"({"name": "Root", "components": [{"type": "RectTransform", "fields": )" + rootRect +
                                 R"(}, {"type": "Canvas"}, {"type": "CanvasScaler", "fields": {"uiScaleMode": 1,
            "referenceResolution": [1920, 1080], "matchWidthOrHeight": )" + std::to_string(match) +
                                 R"(}}, {"type": "UIManager", "fields": {"fit": )" +
                                 std::to_string(static_cast<int>(fit)) + R"(, "param1": )" + std::to_string(param1) +
                                 R"(, "param2": )" + std::to_string(param2) + "}}]}";
        auto root = ObjectTemplate::Parse(json);
        EXPECT_TRUE(root) << json;
        root->Instantiate();
        return UIManager::instance.Get();
    }

    Player player{PlayerOptions{.clock = ClockKind::Manual}};
};

// The root canvas covers the screen in its scaler's units, whatever its rectangle says as authored
// (100 x 100 by default): on a 1440 x 1080 screen, 1920 x 1440 when the width is matched and
// 1440 x 1080 when the height is.
TEST_F(ManagerFitTest, HorizontalConstraintOnANarrowScreenMeasuresTheRootCanvasAsLaidOut) {
    // Outside the loop, as the three managers are fitted to the same screen.
    DeviceGuard device(Screen(1440, 1080));
    // Matching the width scales by 1440 / 1920 = 0.75, so the height is 1080 / 0.75 = 1440 units.
    // Matching the height scales by 1 and gives 1440 x 1080. The third row authors a rect of 4000
    // x 50 and must get the same answer as the second.
    for (const auto& [rootRect, match, size] : {std::tuple{"{}", 0.0f, Vector2{1920, 1440}},
                                                std::tuple{"{}", 1.0f, Vector2{1440, 1080}},
                                                std::tuple{R"({"sizeDelta": [4000, 50]})", 1.0f, Vector2{1440, 1080}}}) {
        SCOPED_TRACE(std::string(rootRect) + " match " + std::to_string(match));
        auto* manager = Manager(FitMode::HorizontalConstraint, match, 2.0f, 0, rootRect);
        ASSERT_NE(manager, nullptr);
        EXPECT_FLOAT_EQ(UIManager::size.x, size.x);
        EXPECT_FLOAT_EQ(UIManager::size.y, size.y);
        // Removes the whole root at once, so the next pass does not meet the previous manager.
        Object::DestroyImmediate(manager->gameObject());
    }
}

// Fill makes the screen's shape the reference; a later MinMaxAspectRatio on a screen narrower than
// param1 still answers the authored 16:9 ratio, not the shape Fill left.
TEST_F(ManagerFitTest, ARunAgainAfterFillKeepsTheAuthoredStandardAspectRatio) {
    DeviceGuard device(Screen(2400, 1080));
    // The ratio of the screen is 2.222, below param1 of 2.5, so the second fit takes the branch
    // that answers the standard ratio.
    auto* manager = Manager(FitMode::Fill, 0.0f, 2.5f, 3.0f);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(UIManager::referenceResolution(), (Vector2{2400, 1080}));
    EXPECT_FLOAT_EQ(UIManager::standardAspectRatio, kS);
    // Run by hand on the state Fill left behind. The reference is now 2400 wide on a 2400 wide
    // screen, so the scale is 1, the width stays 2400 and the height is 2400 / 1.778 = 1350.
    UIManager::MinMaxAspectRatio();
    EXPECT_FLOAT_EQ(UIManager::aspectRatio, kS);
    EXPECT_FLOAT_EQ(UIManager::size.x, 2400);
    EXPECT_FLOAT_EQ(UIManager::size.y, 2400 / kS);
    Object::DestroyImmediate(manager->gameObject());
}

// Does not install the runtime for each test; the one that lays out a canvas does so itself.
class UIFitTest : public ::testing::Test {
protected:
    Player player{PlayerOptions{.clock = ClockKind::Manual}};

    // Gives an object a transform of the stated size with default anchors. Within the fixture this
    // name hides the type Engine::Rect.
    static RectTransform* Rect(GameObject* object, Vector2 size) {
        auto* transform = object->AddComponent<RectTransform>();
        transform->sizeDelta = size;
        return transform;
    }
};

// Scaling keeps the proportions. For 100 x 50 in 300 x 300 the factors are 3 and 6: Fit takes the
// smaller and gives 300 x 150, Fill the larger and gives 600 x 300. A side of 0 has no factor to
// compute, so such an element keeps its size.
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
        // Both anchors are put on one point away from the middle, so the size equals sizeDelta and
        // a fit that reset the anchors would be noticed.
        own->anchorMin = {0, 1};
        own->anchorMax = {0, 1};
        auto* fit = element->AddComponent<UIFit>();
        // Mode and target are set before the first frame, because Start reads them then.
        fit->fit = c.fit;
        fit->target = target;
        player.RunFrame();  // Start applies it
        EXPECT_EQ(own->sizeDelta, c.expected);
        EXPECT_EQ(own->anchorMin, (Vector2{0, 1}));
        EXPECT_EQ(own->anchorMax, (Vector2{0, 1}));
        EXPECT_EQ(target->sizeDelta, c.target);
    }
}

// Under a canvas both rectangles count as laid out: a stretched target is as large as its anchors
// make it, and a stretched element gets its new size by sizeDelta on top of its anchors' spread.
TEST_F(UIFitTest, StretchedElementsAreMeasuredAndSizedAsLaidOut) {
    Framework::InstallRuntime(player);
    // The canvas takes its size from the screen, so the device has to be in use before the
    // template is instantiated.
    DeviceGuard device(Screen(1000, 600));
    // The canvas is 1000 x 600. The frame is stretched over it less 400 in width, which makes 600
    // x 600. The logo spans the frame's width less 500 and is 50 high, so 100 x 50. The factors
    // are 6 and 12, and fit 1 takes the smaller: 600 x 300.
    auto root = ObjectTemplate::Parse(R"({"name": "Canvas", "components": [{"type": "RectTransform"},
        {"type": "Canvas"}], "children": [
        {"name": "frame", "components": [{"type": "RectTransform", "fields": {"anchorMin": [0, 0],
            "anchorMax": [1, 1], "sizeDelta": [-400, 0]}}], "children": [
            {"name": "logo", "components": [{"type": "RectTransform", "fields": {"anchorMin": [0, 0],
                "anchorMax": [1, 0], "sizeDelta": [-500, 50]}}, {"type": "UIFit", "fields": {"fit": 1,
                "target": "frame"}}]}]}]})");
    ASSERT_TRUE(root);
    auto* canvas = root->Instantiate();
    player.RunFrame();  // Start applies it
    auto* logo = canvas->Find("frame/logo")->GetComponent<RectTransform>();
    // The frame is 600 x 600; the logo was 100 x 50 and fits it at 600 x 300.
    const Engine::Rect laidOut = RectLayout::RectOf(*logo);
    EXPECT_FLOAT_EQ(laidOut.width, 600);
    EXPECT_FLOAT_EQ(laidOut.height, 300);
    EXPECT_EQ(logo->anchorMin, (Vector2{0, 0}));
    EXPECT_EQ(logo->anchorMax, (Vector2{1, 0}));

    // UISizer: the manager's size, laid out.
    UIManager::size = {800, 450};
    // No manager exists in this test. UISizer reads the static size, so setting that beforehand is
    // enough.
    auto* sized = GameObject::Create("sized", canvas);
    auto* sizedRect = sized->AddComponent<RectTransform>();
    sizedRect->anchorMin = {0, 0};
    sizedRect->anchorMax = {1, 1};
    sizedRect->sizeDelta = {};
    // Takes effect as it is added, with no frame in between, so the anchors and sizeDelta have to
    // be in place first.
    sized->AddComponent<UISizer>();
    EXPECT_EQ(RectLayout::RectOf(*sizedRect).size(), (Vector2{800, 450}));
    // The stretched anchors already span 1000 x 600, so sizeDelta holds the difference: 800 - 1000
    // = -200 and 450 - 600 = -150.
    EXPECT_EQ(sizedRect->sizeDelta, (Vector2{-200, -150}));
}

// As scene data names it: the target by its path from the root of the hierarchy.
TEST_F(UIFitTest, SceneDataNamesTheTargetByPathAndApplyFollowsIt) {
    // The component is created by its type name below, so the types must be registered first.
    Framework::UI::RegisterScreenFitTypes();
    auto* root = GameObject::Create("window");
    auto* panel = GameObject::Create("panel", root);
    auto* target = Rect(panel, {300, 300});
    auto* element = GameObject::Create("logo", panel);
    auto* own = Rect(element, {100, 50});
    // The path starts below the root, so it reads panel and not window/panel.
    const auto fields = FieldValues::Parse(R"({"fit": 1, "target": "panel"})");
    ASSERT_TRUE(fields);
    auto* fit = dynamic_cast<UIFit*>(ComponentTypes::Add("UIFit", *element, *fields));
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->fit, UIFit::Fit::Fit);
    // The first frame starts the component, which looks up the path and fits the logo: 300 / 100 =
    // 3 is the smaller factor, giving 300 x 150.
    player.RunFrame();
    EXPECT_EQ(own->sizeDelta, (Vector2{300, 150}));

    target->sizeDelta = {150, 600};
    // Fits again from the element's present size and not from the 100 x 50 it began with. The
    // factors are 150 / 300 = 0.5 and 600 / 150 = 4, so 300 x 150 becomes 150 x 75.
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
