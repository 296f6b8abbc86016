/*
 * Builds UI components the way a scene does, from a type name and a JSON text of fields, and
 * checks what arrives in the typed component. Each table row holds the name, the fields and a
 * check; the loop parses the fields, adds the component to a new object and hands the result to
 * the check. A log listener gathers warnings during the loop, because a bad value is reported
 * there and does not stop the component from being made.
 */
#include "engine/ui/ui_element_types.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/bundle/component_types.hpp"
#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/ui/camera.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/canvas_scaler.hpp"
#include "engine/ui/graphic_raycaster.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"

namespace {

using namespace Engine;

// Scenes from bundles build their UI from these names and fields.
TEST(UiElementTypes, ScenesCanCreateEveryElementWithItsFields) {
    // The names have to be registered before ComponentTypes::Add can turn them into components.
    RegisterUiElementTypes();
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    struct Case {
        const char* type;
        const char* fields;
        std::function<void(Component*)> check;
    };
    // Enums arrive as plain numbers, so these rows also pin the numbering that scene data relies
    // on: alignment 4 is MiddleCenter, renderMode 1 is ScreenSpaceCamera and uiScaleMode 1 is
    // ScaleWithScreenSize. Renumbering an enum would break existing scenes, not just this test.
    const Case cases[] = {
        {"Text", R"({"text": "更新", "fontSize": 30, "alignment": 4, "color": [1, 0, 0, 1]})",
         [](Component* c) {
             auto* text = dynamic_cast<Text*>(c);
             // A failed ASSERT inside a check leaves that lambda and not the test, so the loop
             // still goes on to the following rows.
             ASSERT_NE(text, nullptr);
             EXPECT_EQ(text->text, "更新");
             EXPECT_EQ(text->fontSize, 30);
             EXPECT_EQ(text->alignment, TextAnchor::MiddleCenter);
             EXPECT_EQ(text->color, (Color{1, 0, 0, 1}));
         }},
        // No anchor's number: a warning (counted below), and the text keeps the top left.
        {"Text", R"({"alignment": 9})",
         [](Component* c) { EXPECT_EQ(dynamic_cast<Text*>(c)->alignment, TextAnchor::UpperLeft); }},
        {"RectTransform",
         R"({"anchoredPosition": [10, -5], "sizeDelta": [200, 80], "localScale": [2, 2, 1]})",
         [](Component* c) {
             auto* t = dynamic_cast<RectTransform*>(c);
             ASSERT_NE(t, nullptr);
             EXPECT_EQ(t->anchoredPosition, (Vector2{10, -5}));
             EXPECT_EQ(t->sizeDelta, (Vector2{200, 80}));
             EXPECT_EQ(t->localScale, (Vector3{2, 2, 1}));
         }},
        {"Canvas", R"({"renderMode": 1, "sortingOrder": 50})",
         [](Component* c) {
             auto* canvas = dynamic_cast<Canvas*>(c);
             ASSERT_NE(canvas, nullptr);
             EXPECT_EQ(canvas->renderMode, RenderMode::ScreenSpaceCamera);
             EXPECT_EQ(canvas->sortingOrder, 50);
         }},
        {"CanvasScaler",
         R"({"uiScaleMode": 1, "referenceResolution": [1920, 1080], "matchWidthOrHeight": 1})",
         [](Component* c) {
             auto* scaler = dynamic_cast<CanvasScaler*>(c);
             ASSERT_NE(scaler, nullptr);
             EXPECT_EQ(scaler->uiScaleMode, CanvasScaler::ScaleMode::ScaleWithScreenSize);
             EXPECT_EQ(scaler->referenceResolution, (Vector2{1920, 1080}));
             EXPECT_FLOAT_EQ(scaler->matchWidthOrHeight, 1.0f);
         }},
        {"GraphicRaycaster", "{}",
         [](Component* c) { EXPECT_NE(dynamic_cast<GraphicRaycaster*>(c), nullptr); }},
        {"EmptyRaycast", R"({"rect": [0, 0, 2400, 1080]})",
         [](Component* c) {
             auto* blocker = dynamic_cast<EmptyRaycast*>(c);
             ASSERT_NE(blocker, nullptr);
             EXPECT_EQ(blocker->rect, (Rect{0, 0, 2400, 1080}));
         }},
        {"Camera", R"({"orthographic": false, "depth": 3})",
         [](Component* c) {
             auto* camera = dynamic_cast<Camera*>(c);
             ASSERT_NE(camera, nullptr);
             EXPECT_FALSE(camera->orthographic);
             EXPECT_FLOAT_EQ(camera->depth, 3.0f);
         }},
    };
    std::vector<std::string> warnings;
    // Keeps warnings and drops other log types, so ordinary log output cannot upset the count
    // below.
    const Debug::LogListener listener = [&](const std::string& message, const std::string&, LogType type) {
        if (type == LogType::Warning) warnings.push_back(message);
    };
    Debug::AddLogListener(listener);
    for (const auto& c : cases) {
        // Names the type in a failure message, since the checks themselves do not say which row
        // they belong to.
        SCOPED_TRACE(c.type);
        auto fields = FieldValues::Parse(c.fields);
        ASSERT_TRUE(fields);
        // A new object for each row keeps the two Text rows from meeting on one object.
        auto* object = GameObject::Create(c.type);
        c.check(ComponentTypes::Add(c.type, *object, *fields));
    }
    Debug::RemoveLogListener(listener);
    // One warning for the whole table, from the row with alignment 9. A field that stopped being
    // recognised and warned about it would raise the count and fail here, even if its row had no
    // check for it.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("\"alignment\" 9"), std::string::npos) << warnings[0];
}

}  // namespace
