/*
 * Checks that one call equips a player with the shared services and that they go away with it in
 * the right order. The first test feeds work in from the main thread and from a worker, then turns
 * frames until it has all arrived. The second destroys the player with a call still pending and
 * looks at the services during and after teardown.
 */
#include "framework/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/bundle/component_types.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/scene.hpp"
#include "engine/ui/tween.hpp"
#include "engine/web/java_bridge.hpp"
#include "engine/web/web_transport.hpp"
#include "engine/world.hpp"
#include "framework/core/invocation.hpp"
#include "framework/core/process.hpp"
#include "framework/core/run_on_main_thread.hpp"

namespace {

// Stands in for an SDK callback object and keeps the method names it was sent, in order of
// arrival.
class Receiver final : public Engine::Component, public Engine::JavaMessageReceiver {
public:
    std::vector<std::string> received;
    void OnJavaMessage(const std::string& method, const std::string&) override { received.push_back(method); }
};

// Counts root objects by name in the persistent scene, so that a second installation would show up
// as 2.
int RuntimeObjects(Engine::Player& player) {
    int count = 0;
    for (auto* root : player.world().persistentScene().GetRootGameObjects())
        count += root->name == "[Runtime]";
    return count;
}

}  // namespace

// One call gives a host the scheduler, the step tracker, the main-thread queue, the web transport
// as the wake source, the Java bridge's delivery, tweens and the mesh effects as template types; a
// second call changes nothing.
TEST(RuntimeTest, InstallGivesAHostTheWholeRuntimeOnce) {
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    auto& runtime = Framework::InstallRuntime(player);
    // The second call must return the same object, not merely an equal one, so the addresses are
    // compared.
    EXPECT_EQ(&Framework::InstallRuntime(player), &runtime);
    EXPECT_EQ(Framework::Runtime::Find(player), &runtime);
    EXPECT_EQ(RuntimeObjects(player), 1);
    EXPECT_EQ(Framework::Invocation::instance(), runtime.invocation.Get());
    EXPECT_TRUE(Framework::Invocation::active());
    EXPECT_EQ(Framework::Process::instance(), runtime.process.Get());
    auto* transport = Engine::WebTransport::Find(player);
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(&player.wakeSource(), transport);
    for (const char* type : {"Gradient", "GraphicScroller", "VisibleArea", "UVFlip"})
        EXPECT_TRUE(Engine::ComponentTypes::Contains(type)) << type;

    // The object name is the address of the Java message below, so the two strings must agree.
    auto* receiver = Engine::GameObject::Create("SdkCallback")->AddComponent<Receiver>();
    bool scheduled = false, invoked = false;
    float value = 0.0f;
    // The tween reads and writes the local through closures, so it has to finish while this scope
    // is alive.
    Engine::Tween::To(nullptr, [&] { return value; }, [&](float v) { value = v; }, 1.0f, 0.1f);
    Framework::Invocation::Invoke(Engine::Action([&] { invoked = true; }), 0.05f);
    // The worker hands over a scheduled action and a Java message from outside the main thread. It
    // is joined before any frame runs, so both are already waiting when the player starts.
    std::thread worker([&] {
        Framework::RunOnMainThread::Schedule(Engine::Action([&] { scheduled = true; }));
        Engine::JavaBridge::SendMessage("SdkCallback", "OnInit", "");
    });
    worker.join();
    auto allArrived = [&] { return scheduled && invoked && value == 1.0f && !receiver->received.empty(); };
    EXPECT_TRUE(player.RunUntil(allArrived, 10.0));
    // Comparing the whole list also shows that the message was delivered exactly once.
    EXPECT_EQ(receiver->received, (std::vector<std::string>{"OnInit"}));
}

// Scene objects go while the runtime is still there (a component may cancel its calls in OnDestroy);
// once the player has gone, nothing of it answers and scheduling from another thread is harmless.
TEST(RuntimeTest, TeardownKeepsTheRuntimeUntilTheSceneObjectsAreGone) {
    class CancelsOnDestroy final : public Engine::Component {
    public:
        std::uint32_t id = 0;
        // Points to a flag outside the component, because the component is gone by the time the
        // result is read.
        bool* schedulerThere = nullptr;

    protected:
        void OnDestroy() override {
            *schedulerThere = Framework::Invocation::active();
            Framework::Invocation::Cancel(id);
        }
    };
    bool seen = false;
    {
        auto player =
            std::make_unique<Engine::Player>(Engine::PlayerOptions{.clock = Engine::ClockKind::Manual});
        Framework::InstallRuntime(*player);
        auto* component = Engine::GameObject::Create("caller")->AddComponent<CancelsOnDestroy>();
        component->schedulerThere = &seen;
        // The delay of 10 is not reached, as no frame runs, so the call is still pending when
        // OnDestroy cancels it.
        component->id = Framework::Invocation::Invoke(Engine::Action([] {}), 10.0f);
    }
    // Proves two things at once: OnDestroy ran during teardown, and the scheduler was still active
    // then.
    EXPECT_TRUE(seen);
    EXPECT_FALSE(Framework::Invocation::active());
    EXPECT_EQ(Framework::Process::instance(), nullptr);
    std::thread worker([] { Framework::RunOnMainThread::Schedule(Engine::Action([] {})); });
    worker.join();
    // Draining without a player is part of the check: it has to return normally after the worker's
    // late call.
    Framework::RunOnMainThread::Drain();
}
