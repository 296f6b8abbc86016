/*
 * Tests where UI elements land on the screen and how injected mouse and touch input reaches a
 * button or another click receiver. The fixture's player runs on a manual clock, so a test injects
 * input first and then calls Frames to have it handled, which lets it look at the state between
 * press and release. Button listeners write their names to the fixture's clicks, and the tests
 * compare that list with the clicks they expect.
 */
#include "engine/ui/event_system.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/engine_runtime.hpp"
#include "engine/game_object.hpp"
#include "engine/platform/input.hpp"
#include "engine/platform/screen.hpp"
#include "engine/player.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/camera.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic_raycaster.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/pointer_click_handler.hpp"
#include "engine/ui/rect_layout.hpp"
#include "engine/ui/rect_transform.hpp"

namespace {

using namespace Engine;
using State = Button::SelectionState;

// Both anchors share one point, so sizeDelta is the element's own size and position its offset
// from that point. A caller that wants stretching moves the anchors apart afterwards.
RectTransform* Place(GameObject* object, Vector2 position, Vector2 size, Vector2 anchor = {0.5f, 0.5f}) {
    auto* t = object->AddComponent<RectTransform>();
    t->anchorMin = t->anchorMax = anchor;
    t->anchoredPosition = position;
    t->sizeDelta = size;
    return t;
}

// Keeps the point of each call, so a test sees both how often the handler ran and where.
class Catcher : public Component, public PointerClickHandler {
public:
    std::vector<Vector2> clicks;
    void OnPointerClick(Vector2 at) override { clicks.push_back(at); }
};

// A canvas over the whole screen with its raycaster, on the manual clock with the engine's runtime.
class EventSystemTest : public ::testing::Test {
protected:
    void SetUp() override { InstallRuntime(player); }
    GameObject* AddCanvas(const char* name, int order) {
        auto* root = GameObject::Create(name);
        root->AddComponent<Canvas>()->sortingOrder = order;
        root->AddComponent<GraphicRaycaster>();
        return root;
    }
    // The Image gives the button a graphic, which Centre measures. The listener holds the name
    // pointer rather than a copy of the text, so pass a literal or something else that outlives
    // the button.
    Button* AddButton(GameObject* parent, const char* name, Vector2 position, Vector2 size) {
        auto* object = GameObject::Create(name, parent);
        Place(object, position, size);
        object->AddComponent<Image>();
        auto* button = object->AddComponent<Button>();
        button->onClick.AddListener(Action([this, name] { clicks.push_back(name); }));
        return button;
    }
    Vector2 Centre(const Component& c) { return c.GetComponent<Graphic>()->screenRect().center(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) player.RunFrame();
    }

    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    std::vector<std::string> clicks;
};

TEST_F(EventSystemTest, ElementsAreLaidOutFromTheirTransformsUnderTheRootCanvas) {
    ASSERT_EQ(Screen::width(), 1920);
    ASSERT_EQ(Screen::height(), 1080);
    auto* canvas = AddCanvas("ui", 0);
    auto* a = Place(GameObject::Create("a", canvas), {100, 50}, {200, 100});
    auto* inner = GameObject::Create("inner", a->gameObject());
    GameObject::Create("plain", inner);  // no transform: the parent's rect
    auto* b = Place(GameObject::Create("b", inner), {0, 0}, {-20, -20});
    b->anchorMin = {0, 0};
    b->anchorMax = {1, 1};
    // The centre lies at 960 + 100, 540 + 50, and taking off half the size gives 960, 540.
    // Stretched over that rect, b loses 10 on each side.
    EXPECT_EQ(RectLayout::ScreenRect(*a), (Rect{960, 540, 200, 100}));
    EXPECT_EQ(RectLayout::ScreenRect(*b), (Rect{970, 550, 180, 80}));

    a->localScale = {0.5f, 0.5f, 1};  // about the pivot, children with it
    // The pivot stays at 1060, 590 while the size halves, so the corner moves to 1010, 565; b's
    // inset halves to 5.
    EXPECT_EQ(RectLayout::ScreenRect(*a), (Rect{1010, 565, 100, 50}));
    EXPECT_EQ(RectLayout::ScreenRect(*b), (Rect{1015, 570, 90, 40}));
    a->localScale = {1, 1, 1};

    canvas->GetComponent<Canvas>()->scaleFactor = 2;  // canvas units are two pixels
    EXPECT_EQ(RectLayout::ScreenRect(*a), (Rect{960, 540, 400, 200}));
    canvas->GetComponent<Canvas>()->scaleFactor = 1;

    // Through a camera the canvas covers its viewport.
    auto* camera = GameObject::Create("camera")->AddComponent<Camera>();
    camera->rect = {0, 0.125f, 1, 0.75f};
    canvas->GetComponent<Canvas>()->renderMode = RenderMode::ScreenSpaceCamera;
    canvas->GetComponent<Canvas>()->worldCamera = camera;
    a->anchorMin = a->anchorMax = {0, 0};
    // The viewport starts 0.125 * 1080 = 135 pixels up.
    EXPECT_EQ(RectLayout::ScreenRect(*a), (Rect{0, 135, 200, 100}));
    // Of a viewport reaching past the screen's edges only the part on the screen is covered.
    camera->rect = {-0.25f, -0.125f, 1, 1.25f};
    // Across, the viewport runs from -480 to 1440, and upwards from -135 to 1215, before it is cut
    // to the screen.
    EXPECT_EQ(RectLayout::CanvasScreenRect(*canvas->GetComponent<Canvas>()), (Rect{0, 0, 1440, 1080}));
    EXPECT_EQ(RectLayout::ScreenRect(*a), (Rect{0, 0, 200, 100}));
    camera->rect = {1.5f, 0, 1, 1};
    EXPECT_EQ(RectLayout::CanvasScreenRect(*canvas->GetComponent<Canvas>()).width, 0);

    EXPECT_FALSE(RectLayout::ScreenRect(*GameObject::Create("loose")->AddComponent<RectTransform>()));
}

TEST_F(EventSystemTest, AClickPressesTheButtonOnTopAndClicksItOnRelease) {
    auto* canvas = AddCanvas("ui", 0);
    auto* ok = AddButton(canvas, "ok", {0, 0}, {200, 100});
    auto* cancel = AddButton(canvas, "cancel", {300, 0}, {200, 100});
    Input::InjectClick(Centre(*ok));
    Frames(1);
    // The injected click takes two frames: the press in the first, the release that fires onClick
    // in the second.
    EXPECT_EQ(ok->currentSelectionState(), State::Pressed);
    EXPECT_TRUE(clicks.empty());
    Frames(1);
    EXPECT_EQ(ok->currentSelectionState(), State::Normal);
    EXPECT_EQ(clicks, (std::vector<std::string>{"ok"}));

    // Released over another button: no click for either.
    Input::InjectMousePosition(Centre(*ok));
    Input::InjectMouseButton(0, true);
    Frames(1);
    Input::InjectMousePosition(Centre(*cancel));
    Input::InjectMouseButton(0, false);
    Frames(2);
    EXPECT_EQ(clicks, (std::vector<std::string>{"ok"}));
    EXPECT_EQ(ok->currentSelectionState(), State::Normal);

    // A tap of a finger.
    Input::InjectTouch(3, TouchPhase::Began, Centre(*cancel));
    // Both phases are queued before a frame runs, so a tap shorter than a frame must still count.
    Input::InjectTouch(3, TouchPhase::Ended, Centre(*cancel));
    Frames(2);
    EXPECT_EQ(clicks, (std::vector<std::string>{"ok", "cancel"}));
}

TEST_F(EventSystemTest, OnlyWhatTheRaycastersReachOnTopTakesThePress) {
    struct Case {
        const char* what;
        // Null for the base case, which expects the click; each other entry changes one thing and
        // expects none.
        void (*change)(GameObject* canvas, Button* button, GameObject* cover);
    };
    const Case cases[] = {
        {"nothing in the way", nullptr},
        {"a disabled canvas", [](GameObject* c, Button*, GameObject*) { c->GetComponent<Canvas>()->SetEnabled(false); }},
        {"a disabled raycaster", [](GameObject* c, Button*, GameObject*) { c->GetComponent<GraphicRaycaster>()->SetEnabled(false); }},
        {"a button that is not interactable", [](GameObject*, Button* b, GameObject*) { b->SetInteractable(false); }},
        {"a cover on a higher canvas", [](GameObject*, Button*, GameObject* cover) { cover->SetActive(true); }},
        {"a graphic that is no raycast target", [](GameObject*, Button* b, GameObject*) { b->GetComponent<Image>()->raycastTarget = false; }},
    };
    for (const Case& c : cases) {
        auto* canvas = AddCanvas("ui", 0);
        auto* button = AddButton(canvas, "button", {0, 0}, {200, 100});
        auto* top = AddCanvas("top", 5);
        auto* cover = GameObject::Create("cover", top);
        // Place puts both anchors at the centre; moved to opposite corners with a zero sizeDelta,
        // they make the cover as large as its canvas.
        Place(cover, {0, 0}, {0, 0})->anchorMax = {1, 1};
        cover->GetComponent<RectTransform>()->anchorMin = {0, 0};
        cover->AddComponent<Image>();
        // Inactive at first, so it blocks the button just in the case that activates it.
        cover->SetActive(false);
        if (c.change) c.change(canvas, button, cover);
        clicks.clear();
        Input::InjectClick(button->GetComponent<Graphic>()->screenRect().center());
        Frames(2);
        EXPECT_EQ(clicks.size(), c.change ? 0u : 1u) << c.what;
        EXPECT_EQ(button->currentSelectionState() == State::Pressed, false) << c.what;
        // Both canvases must be gone before the next case, or its button would share its place
        // with leftovers.
        Object::DestroyImmediate(canvas);
        Object::DestroyImmediate(top);
    }
}

TEST_F(EventSystemTest, OtherReceiversGetTheClickWithItsPoint) {
    auto* canvas = AddCanvas("ui", 0);
    auto* object = GameObject::Create("links", canvas);
    Place(object, {0, 0}, {400, 100});
    object->AddComponent<Image>();
    auto* catcher = object->AddComponent<Catcher>();
    // Inside the element, which spans 760..1160 by 490..590, but off its centre, so a handler
    // given the centre instead would fail the test.
    const Vector2 at{1000, 560};
    Input::InjectClick(at);
    Frames(2);
    EXPECT_EQ(catcher->clicks, (std::vector<Vector2>{at}));
    EXPECT_EQ(EventSystem::ReceiverAt({10, 10}), nullptr);
}

}  // namespace
