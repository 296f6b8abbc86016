#include <gtest/gtest.h>

#include "engine/reset_registry.hpp"
#include "engine/scene_manager.hpp"
#include "launcher/scene_manager.hpp"

// With the launcher linked in, the engine's built-in scene table still goes back to empty: both
// scene managers reset, each under a name of its own.
TEST(ProcessReset, ClearsTheEnginesBuiltInScenesBesideTheLaunchersSceneManager) {
    Engine::SceneManager::RegisterBuiltInScene(7, "Scenes/Left.scene", {});
    ASSERT_EQ(Engine::SceneManager::sceneCountInBuildSettings(), 1);
    Engine::ResetRegistry::ResetAll();
    EXPECT_EQ(Engine::SceneManager::sceneCountInBuildSettings(), 0);
}
