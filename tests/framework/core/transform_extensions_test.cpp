/*
 * Looks up the RectTransform on the object that owns a given component, and expects null both for
 * an object without one and for a null component.
 */
#include <gtest/gtest.h>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "framework/core/empty.hpp"
#include "framework/core/transform_extensions.hpp"

TEST(TransformExtensionsTest, AnswersTheRectTransformOfTheComponentsObjectOrNothing) {
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    auto* ui = Engine::GameObject::Create("ui");
    auto* box = ui->AddComponent<Engine::RectTransform>();
    auto* onUi = ui->AddComponent<Framework::Empty>();
    auto* plain = Engine::GameObject::Create("plain")->AddComponent<Framework::Empty>();
    EXPECT_EQ(Framework::TransformExtensions::RectTransform(onUi), box);
    EXPECT_EQ(Framework::TransformExtensions::RectTransform(plain), nullptr);
    EXPECT_EQ(Framework::TransformExtensions::RectTransform(nullptr), nullptr);
    // A new rect measures 100 by 100 around its centre, so its corner lies at -50, -50.
    EXPECT_EQ(box->rect(), (Engine::Rect{-50, -50, 100, 100}));
}
