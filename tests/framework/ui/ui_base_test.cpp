#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/bundle/object_template.hpp"
#include "engine/ui/camera.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic_raycaster.hpp"
#include "engine/ui/image.hpp"
#include "tests/framework/ui/ui_fixture.hpp"

namespace {

using namespace UIFixture;
using Engine::Canvas;
using Engine::GraphicRaycaster;
using Strings = std::vector<std::string>;

// Windows made straight from templates, without the manager.
class UIBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        Journal().clear();
        Framework::InstallRuntime(player);
        RegisterTestTypes();
    }

    // A window of the fixture's shape, of window type `type` with `fields`.
    UIBase* Make(const std::string& fields = "{}", const std::string& type = "UIBase") {
        auto tree = Engine::ObjectTemplate::Parse(Window("W", type, fields));
        EXPECT_TRUE(tree);
        auto* object = tree->Instantiate();
        return object->GetComponent<UIBase>();
    }
    static Canvas* Inner(UIBase* ui) { return ui->gameObject()->Find("Inner")->GetComponent<Canvas>(); }
    static GraphicRaycaster* InnerInput(UIBase* ui) {
        return ui->gameObject()->Find("Inner")->GetComponent<GraphicRaycaster>();
    }
    static Engine::Image* Picture(UIBase* ui) { return ui->gameObject()->Find("Inner")->GetComponent<Engine::Image>(); }

    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
};

TEST_F(UIBaseTest, InitializeFindsTheWindowsPartsAndStartsHidden) {
    auto* ui = Make();
    EXPECT_EQ(ui->name, "W");
    EXPECT_EQ(ui->canvas.size(), 2u);
    EXPECT_EQ(ui->graphicRaycaster.size(), 2u);
    EXPECT_EQ(ui->originSortingOrder, (std::vector<int>{0, 5}));
    EXPECT_EQ(ui->uIComponents.size(), 1u);
    EXPECT_EQ(ui->uIComponents[0]->ui(), ui);
    EXPECT_TRUE(ui->hided);
    EXPECT_TRUE(ui->canvas[1]->enabled());  // canvases as the template has them
    EXPECT_TRUE(ui->behaviours.size() >= 6u);
    EXPECT_TRUE(ui->renderers.empty());
}

TEST_F(UIBaseTest, SortingOrdersFollowTheBaseAndTheTemplatesOwnOrders) {
    auto* ui = Make();
    ui->SetSortingOrder(100);
    EXPECT_EQ(ui->canvas[0]->sortingOrder, 100);
    EXPECT_EQ(ui->canvas[1]->sortingOrder, 105);
    EXPECT_EQ(ui->minSortingOrder(), 100);
    EXPECT_EQ(ui->maxSortingOrder(), 105);
    EXPECT_EQ(ui->maxPlusOneSortingOrder(), 106);
    ui->SetSortingOrder(-20);
    EXPECT_EQ(ui->minSortingOrder(), -20);
    EXPECT_EQ(ui->maxSortingOrder(), 0);  // every canvas below zero
    EXPECT_EQ(ui->maxPlusOneSortingOrder(), 1);
}

TEST_F(UIBaseTest, HideAndResumeCallTheHooksInOrderAndHideOnlyOnce) {
    auto* ui = Make();
    ui->Resume();
    Journal().clear();
    ui->Hide();
    ui->Hide();
    EXPECT_EQ(Journal(), (Strings{"W:preHide", "W:invisible", "W:postHide"}));
    EXPECT_FALSE(ui->visible());
    EXPECT_FALSE(ui->interactable());
    for (const auto& c : ui->canvas) EXPECT_FALSE(c->enabled());
    for (const auto& r : ui->graphicRaycaster) EXPECT_FALSE(r->enabled());
    EXPECT_FALSE(ui->enabled());  // the window's own component is among those switched off
    Journal().clear();
    ui->Resume();
    EXPECT_EQ(Journal(), (Strings{"W:preResume", "W:visible", "W:postResume"}));
    EXPECT_TRUE(ui->enabled());
    EXPECT_TRUE(ui->visible());
    for (const auto& c : ui->canvas) EXPECT_TRUE(c->enabled());
}

// What a hidden window comes back with, by its two switches.
TEST_F(UIBaseTest, ResumeBringsBackTheStatesRecordedAtHide) {
    struct Case {
        const char* fields;
        bool innerCanvasBack;  // the inner canvas was off before Hide
        bool innerInputBack;
    };
    const Case cases[] = {
        {R"({"saveAndRestore": true, "controllBehaviour": true})", false, true},
        {R"({"saveAndRestore": true, "controllBehaviour": false})", false, true},
        {R"({"saveAndRestore": false, "controllBehaviour": true})", false, true},
        // Neither: only the first canvas and receiver come back on.
        {R"({"saveAndRestore": false, "controllBehaviour": false})", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        auto* ui = Make(c.fields);
        ui->Resume();
        Inner(ui)->SetEnabled(false);
        ui->Hide();
        ui->Resume();
        EXPECT_TRUE(ui->canvas[0]->enabled());
        EXPECT_TRUE(ui->graphicRaycaster[0]->enabled());
        EXPECT_EQ(Inner(ui)->enabled(), c.innerCanvasBack);
        EXPECT_EQ(InnerInput(ui)->enabled(), c.innerInputBack);
        Engine::Object::DestroyImmediate(ui->gameObject());
    }
}

TEST_F(UIBaseTest, AComponentOffBeforeHideStaysOffAndOneSwitchedOffWhileHiddenComesBack) {
    auto* ui = Make();
    ui->Resume();
    auto* picture = Picture(ui);
    picture->SetEnabled(false);
    ui->Hide();
    ui->Resume();
    EXPECT_FALSE(picture->enabled());

    picture->SetEnabled(true);
    ui->Hide();
    EXPECT_FALSE(picture->enabled());
    ui->Resume();
    EXPECT_TRUE(picture->enabled());

    // Forgetting the components leaves them alone.
    ui->SetControllBehaviour(false);
    EXPECT_TRUE(ui->behaviours.empty());
    ui->Hide();
    EXPECT_TRUE(picture->enabled());
    ui->SetControllBehaviour(true);
    EXPECT_FALSE(ui->behaviours.empty());
}

TEST_F(UIBaseTest, VisibleAndInteractableSwitchEveryCanvasAndReceiverAndTheCameraGoesToTheFirstCanvas) {
    auto* ui = Make();
    ui->SetInteractable(true);
    for (const auto& r : ui->graphicRaycaster) EXPECT_TRUE(r->enabled());
    ui->SetVisible(false);
    for (const auto& c : ui->canvas) EXPECT_FALSE(c->enabled());
    auto* camera = Engine::GameObject::Create("Camera")->AddComponent<Engine::Camera>();
    ui->SetCamera(camera);
    EXPECT_EQ(ui->canvas[0]->worldCamera.Get(), camera);
    EXPECT_EQ(ui->canvas[1]->worldCamera.Get(), nullptr);
}

TEST_F(UIBaseTest, AWindowWithoutCanvasOrReceiverKeepsItsFlags) {
    auto tree = Engine::ObjectTemplate::Parse(R"({"name": "Bare", "components": [{"type": "UIBase"}]})");
    auto* ui = tree->Instantiate()->GetComponent<UIBase>();
    ui->SetCamera(nullptr);
    ui->SetSortingOrder(3);
    ui->SetVisible(false);
    ui->SetInteractable(true);
    ui->Resume();
    EXPECT_FALSE(ui->visible());
    EXPECT_TRUE(ui->interactable());
    ui->Hide();
    ui->Resume();
    EXPECT_EQ(ui->maxSortingOrder(), 0);
    ui->SetSaveAndRestore(false);
    ui->Hide();
    ui->Resume();
    ui->ForceClose();
    EXPECT_TRUE(ui->IsDestroyed());
}

TEST_F(UIBaseTest, AnimateCompleteCallsItsCallbackAndTheAnimationHooksAnswerFalse) {
    class Animated : public UIBase {
    public:
        void Finish() { AnimateComplete(); }
    };
    auto* object = Engine::GameObject::Create("Animated");
    auto* ui = object->AddComponent<Animated>();
    ui->Finish();  // nothing set: nothing happens
    int calls = 0;
    ui->animateComplete = Engine::Action([&calls] { ++calls; });
    ui->Finish();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(ui->AnimateOnResume());
    EXPECT_FALSE(ui->AnimateOnHide());
}

TEST_F(UIBaseTest, TemplateFieldsReachTheWindow) {
    auto* ui = Make(R"({"parentBundle": "pb", "parentAsset": "pa", "domain": "d", "dontDestroy": true,
                        "interruptible": false, "saveAndRestore": false, "controllBehaviour": false,
                        "autoFadeOutTransition": false})",
                    "UIDialog");
    ASSERT_NE(dynamic_cast<UIDialog*>(ui), nullptr);
    EXPECT_EQ(ui->parentBundle(), "pb");
    EXPECT_EQ(ui->parentAsset(), "pa");
    EXPECT_EQ(ui->domain(), "d");
    EXPECT_TRUE(ui->dontDestroy());
    EXPECT_FALSE(ui->interruptible());
    EXPECT_FALSE(ui->saveAndRestore());
    EXPECT_FALSE(ui->controllBehaviour());
    EXPECT_FALSE(ui->autoFadeOutTransition());
    EXPECT_TRUE(ui->behaviours.empty());
    EXPECT_TRUE(ui->canvasStatus.empty());
}

}  // namespace
