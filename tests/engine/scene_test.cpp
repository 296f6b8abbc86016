/*
 * Loads small scenes through the static SceneManager and checks which objects survive, which scene
 * new objects join, and what comes of unknown paths and throwing builders. A scene is a builder
 * function that fills the Scene it is given, so finding an object by name shows whether the
 * builder ran. Loads happen at once, or over later frames through an operation. Registrations and
 * the destroy count outlive a single test, so the fixture resets them before each one.
 */
#include <gtest/gtest.h>

#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/scene.hpp"
#include "engine/scene_manager.hpp"

using namespace Engine;

namespace {
int destroyedCount = 0;
class Counted : public Component {
protected:
    void OnDestroy() override { ++destroyedCount; }
};

class SceneTest : public ::testing::Test {
protected:
    // Runs after the player member has been constructed and before the test body, so a test can
    // load scenes straight away.
    void SetUp() override {
        destroyedCount = 0;
        SceneManager::ClearBuiltInScenes();
        SceneManager::RegisterBuiltInScene(0, "Assets/Scenes/Splash.unity", [](Scene& scene) {
            // CreateIn names the scene being built as the owner, so the builder does not depend on
            // which scene is active.
            GameObject::CreateIn(scene, "splash")->AddComponent<Counted>();
            GameObject::CreateIn(scene, "keeper")->AddComponent<Counted>();
        });
        SceneManager::RegisterBuiltInScene(1, "Assets/Scenes/Launcher.unity", [](Scene& scene) {
            GameObject::CreateIn(scene, "launcher");
        });
    }
    // Runs before the fixture is destroyed, so the player still exists while the scenes are
    // cleared.
    void TearDown() override { SceneManager::ClearBuiltInScenes(); }
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
};
}  // namespace

TEST_F(SceneTest, LoadByIndexDestroysExactlyTheObjectsThatDoNotSurvive) {
    SceneManager::LoadScene(0);
    auto* keeper = GameObject::FindByName("keeper");
    ASSERT_NE(keeper, nullptr);
    // Moves the keeper to the persistent scene. Of the two counted objects only the splash is left
    // to be destroyed, so the count below is 1, not 2.
    Object::DontDestroyOnLoad(keeper);
    // A handle can be asked whether its object still exists, while a bare pointer would dangle
    // after the load.
    Handle<GameObject> splash(GameObject::FindByName("splash"));
    SceneManager::LoadScene(1);
    EXPECT_FALSE(splash);
    EXPECT_EQ(destroyedCount, 1);
    EXPECT_EQ(GameObject::FindByName("keeper"), keeper);
    EXPECT_EQ(keeper->scene(), SceneManager::GetPersistentScene());
    EXPECT_EQ(SceneManager::GetActiveScene()->buildIndex(), 1);
    // The name is the file name without folder and extension.
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Launcher");
    player.RunFrame();
    // The persistent scene still holds the keeper but is not listed among the loaded ones.
    EXPECT_EQ(SceneManager::GetLoadedScenes().size(), 1u);
}

namespace {
class SpawnsOnDestroy : public Component {
protected:
    // Runs in the middle of a scene change, when the old scene is going away.
    void OnDestroy() override { GameObject::Create("spawned"); }
};
}  // namespace

TEST_F(SceneTest, ObjectsCreatedWhileTheOldSceneUnloadsBelongToTheNewOne) {
    SceneManager::LoadScene(0);
    GameObject::Create("spawner")->AddComponent<SpawnsOnDestroy>();
    // The spawner dies during this call and creates its object then. That object must join the
    // incoming scene, or it would be lost with the old one.
    SceneManager::LoadScene(1);
    auto* spawned = GameObject::FindByName("spawned");
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->scene(), SceneManager::GetActiveScene());
    // The spawned object is an ordinary member of its scene, so it goes when that scene is
    // replaced.
    SceneManager::LoadScene(0);
    EXPECT_EQ(GameObject::FindByName("spawned"), nullptr);
}

TEST_F(SceneTest, AsyncLoadCompletesOnALaterFrameAndUnknownPathHasNoOperation) {
    auto operation = SceneManager::LoadSceneAsync("Assets/Scenes/Launcher.unity");
    ASSERT_NE(operation, nullptr);
    EXPECT_FALSE(operation->isDone());
    // Asking for the load has not run the builder yet; that happens within the next two frames.
    EXPECT_EQ(GameObject::FindByName("launcher"), nullptr);
    player.RunFrames(2);
    EXPECT_TRUE(operation->isDone());
    EXPECT_NE(GameObject::FindByName("launcher"), nullptr);
    EXPECT_EQ(SceneManager::LoadSceneAsync("Assets/Scenes/Nowhere.unity"), nullptr);
}

TEST_F(SceneTest, AsyncLoadWhoseBuilderThrowsStillCompletes) {
    SceneManager::RegisterBuiltInScene(2, "Assets/Scenes/Broken.unity", [](Scene& scene) {
        // Made before the throw, so the scene is left half built. The load still finishes with
        // that scene active, and code waiting on the operation is not left hanging.
        GameObject::CreateIn(scene, "half");
        throw std::runtime_error("builder failed");
    });
    int exceptions = 0;
    Debug::LogListener listener([&](const std::string& message, const std::string&, LogType type) {
        // Matching the text keeps exceptions from elsewhere out of the count.
        if (type == LogType::Exception && message.find("builder failed") != std::string::npos) ++exceptions;
    });
    Debug::AddLogListener(listener);
    // The bare scene name is accepted as well as the full path.
    auto operation = SceneManager::LoadSceneAsync("Broken");
    ASSERT_NE(operation, nullptr);
    player.RunFrames(2);
    Debug::RemoveLogListener(listener);
    EXPECT_TRUE(operation->isDone());
    EXPECT_EQ(exceptions, 1);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Broken");
}

TEST_F(SceneTest, SceneSourcesAnswerForTheirPaths) {
    Connection source = SceneManager::AddSceneSource([](const std::string& path) -> std::optional<SceneBuilder> {
        // An empty optional means the path is not this source's; a builder means it can be loaded.
        if (path != "Assets/Bundled/Ready.unity") return std::nullopt;
        return [](Scene& scene) { GameObject::CreateIn(scene, "ready"); };
    });
    SceneManager::LoadScene("Assets/Bundled/Ready.unity");
    EXPECT_NE(GameObject::FindByName("ready"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene()->GetAllGameObjects().size(), 1u);
    source.Disconnect();
    EXPECT_FALSE(SceneManager::HasScenePath("Assets/Bundled/Ready.unity"));
    // An index without a registration throws, while LoadSceneAsync answers an unknown path with
    // null.
    EXPECT_THROW(SceneManager::LoadScene(7), std::invalid_argument);
}

TEST_F(SceneTest, UnloadUnusedAssetsReachesTheHook) {
    int calls = 0;
    Resources::SetUnloadUnusedAssetsHook([&] { ++calls; });
    EXPECT_TRUE(Resources::UnloadUnusedAssets()->isDone());
    // The hook is static and refers to a local counter, so it must be cleared before the test
    // returns.
    Resources::SetUnloadUnusedAssetsHook(nullptr);
    EXPECT_EQ(calls, 1);
}
