/*
 * Checks which graphics a raycast at a point returns and in what order, on canvases built in code.
 * Hits are listed from the topmost down: a canvas with a higher sorting order comes first, and
 * within one canvas a graphic created later lies above an earlier one. A graphic drops out when
 * it, its canvas or the canvas's raycaster is disabled, or when it is not a raycast target.
 */
#include <gtest/gtest.h>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/graphic_raycaster.hpp"

using namespace Engine;

namespace {

struct GraphicRaycasterTest : ::testing::Test {
    Graphic* AddGraphic(GameObject* parent, const char* name, Rect rect) {
        auto* g = GameObject::Create(name, parent)->AddComponent<Graphic>();
        g->rect = rect;
        return g;
    }
    GameObject* AddCanvas(const char* name, int order) {
        auto* root = GameObject::Create(name);
        root->AddComponent<Canvas>()->sortingOrder = order;
        root->AddComponent<GraphicRaycaster>();
        return root;
    }
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
};

TEST_F(GraphicRaycasterTest, TopMostTargetFirstAcrossCanvases) {
    auto* low = AddCanvas("low", 0);
    auto* high = AddCanvas("high", 10);
    auto* back = AddGraphic(low, "back", {0, 0, 100, 100});
    auto* front = AddGraphic(low, "front", {0, 0, 50, 50});
    auto* overlay = AddGraphic(high, "overlay", {40, 40, 100, 100});
    EXPECT_EQ(GraphicRaycaster::RaycastAll({10, 10}), (std::vector<Graphic*>{front, back}));
    // The point lies in all three rectangles, as overlay starts at 40 and front ends at 50. Order
    // 10 beats order 0, so overlay leads.
    EXPECT_EQ(GraphicRaycaster::RaycastAll({45, 45}), (std::vector<Graphic*>{overlay, front, back}));
    EXPECT_TRUE(GraphicRaycaster::RaycastAll({500, 500}).empty());
}

TEST_F(GraphicRaycasterTest, DisabledPartsAndNonTargetsLetInputThrough) {
    auto* root = AddCanvas("ui", 0);
    auto* g = AddGraphic(root, "g", {0, 0, 10, 10});
    auto* catcher = GameObject::Create("catcher", root)->AddComponent<EmptyRaycast>();
    catcher->rect = {0, 0, 10, 10};
    EXPECT_FALSE(catcher->drawsMesh());
    EXPECT_EQ(GraphicRaycaster::RaycastAll({5, 5}).front(), catcher);
    catcher->SetEnabled(false);
    EXPECT_EQ(GraphicRaycaster::RaycastAll({5, 5}).front(), g);
    g->raycastTarget = false;
    EXPECT_TRUE(GraphicRaycaster::RaycastAll({5, 5}).empty());
    // The target is switched back on first, so the next empty result can only come from the
    // disabled canvas.
    g->raycastTarget = true;
    root->GetComponent<Canvas>()->SetEnabled(false);
    EXPECT_TRUE(GraphicRaycaster::RaycastAll({5, 5}).empty());
    root->GetComponent<Canvas>()->SetEnabled(true);
    root->GetComponent<GraphicRaycaster>()->SetEnabled(false);
    EXPECT_TRUE(GraphicRaycaster::RaycastAll({5, 5}).empty());
}

}  // namespace
