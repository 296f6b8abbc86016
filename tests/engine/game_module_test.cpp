/*
 * These tests run game code across the boundary to the engine: a signed module is loaded,
 * registers component types and event observers with the host, and objects built from JSON then
 * run its callbacks. A Player with a manual clock moves only when the test runs frames, which
 * makes the callback counts exact. The test takes the place of the event layer by giving
 * ModuleHost an observe function. That function and the trusted key are shared state, so they are
 * cleared again after use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/bundle/component_types.hpp"
#include "engine/bundle/object_template.hpp"
#include "engine/code/module_host.hpp"
#include "engine/code/code_runtime.hpp"
#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/platform/files.hpp"
#include "tests/engine/code/test_keys.hpp"

namespace {

using namespace Engine;

// Keeps what the module passed to observe, so that the test can raise the event itself.
struct Observer {
    std::uint32_t eventId = 0;
    void (*handler)(void*) = nullptr;
    void* user = nullptr;
};

// The module written in C registers "CCounter", observes event 9001 and logs that it is ready; a
// scene object named in JSON then drives its callbacks.
TEST(GameModuleTest, AModuleWrittenInCLoadsRegistersAComponentTypeAndObserves) {
    Debug::SetConsoleEnabled(false);
    Player player(PlayerOptions{.clock = ClockKind::Manual});
    std::vector<std::string> infos;
    const Debug::LogListener listener = [&](const std::string& message, const std::string&, LogType type) {
        if (type == LogType::Log) infos.push_back(message);
    };
    Debug::AddLogListener(listener);
    Observer observer;
    // Must be in place before Load, because the module starts observing while it is being loaded.
    // The answer 0 tells it that the request was accepted.
    ModuleHost::SetObserve([&](std::uint32_t eventId, void (*handler)(void*), void* user) {
        observer = {eventId, handler, user};
        return 0;
    });

    const auto publisher = CodeTest::NewKeyPair();
    ASSERT_TRUE(CodeRuntime::SetTrustedKey(publisher.publicPem));
    auto bytes = Files::ReadAllBytes(HOTBOOT_TEST_MODULE_C);
    ASSERT_TRUE(bytes);
    std::string error;
    const CodeModule* module =
        CodeRuntime::Load("CModule.dll", *CodeRuntime::Sign(*bytes, publisher.privatePem), &error);
    // The shared state is put back before the result is checked. A failed load would otherwise
    // leave the key set, the console silent and an observer and listener that refer to dead
    // locals.
    CodeRuntime::ClearTrustedKey();
    ModuleHost::SetObserve({});
    Debug::RemoveLogListener(listener);
    Debug::SetConsoleEnabled(true);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_NE(std::find(infos.begin(), infos.end(), "c module ready"), infos.end());
    // One exported function answers several counters, and the character picks which one.
    auto* count = module->Function<int(char)>("hotboot_c_module_count");
    ASSERT_NE(count, nullptr);

    EXPECT_EQ(observer.eventId, 9001u);
    ASSERT_NE(observer.handler, nullptr);
    // The handler has to get back the user pointer that was registered with it. Two calls bring
    // the counter to 6, so it does not simply count calls.
    observer.handler(observer.user);
    observer.handler(observer.user);
    EXPECT_EQ(count('o'), 6);

    auto tree = ObjectTemplate::Parse(
        R"({"name": "Root", "components": [{"type": "CCounter"}],
            "children": [{"name": "Sleeping", "active": false, "components": [{"type": "CCounter"}]}]})",
        &error);
    ASSERT_TRUE(tree) << error;
    GameObject* root = tree->Instantiate();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(count('c'), 1);  // the inactive child's component has not woken
    // After three frames 's' has risen once and 'u' once per frame. The inactive child adds to
    // neither: had it taken part, they would read 2 and 6.
    player.RunFrames(3);
    EXPECT_EQ(count('s'), 1);
    EXPECT_EQ(count('u'), 3);
    Object::Destroy(root);
    // The counter is read after one more frame, so the test does not depend on the callback
    // running inside Destroy.
    player.RunFrame();
    EXPECT_EQ(count('d'), 1);  // only the component that was created is destroyed

    // The request travels from the module through the host to the running player. The code 4
    // cannot be mistaken for an exit code of 0.
    module->Function<void(int)>("hotboot_c_module_quit")(4);
    EXPECT_TRUE(player.quitRequested());
    EXPECT_EQ(player.exitCode(), 4);
}

TEST(GameModuleTest, TheHostRefusesBadRegistrationsAndObservesOnlyWhereEventsExist) {
    const HotbootHost& host = ModuleHost::Table();
    EXPECT_EQ(host.abiVersion, 1u);
    // All its members are zero, which the host accepts, as the registration of HostTestType shows.
    // The refusals before that are therefore due to the name or to the missing type.
    const HotbootComponentType empty{};
    EXPECT_NE(host.registerComponent(nullptr, &empty), 0);
    EXPECT_NE(host.registerComponent("", &empty), 0);
    EXPECT_NE(host.registerComponent("NoType", nullptr), 0);
    ASSERT_EQ(host.registerComponent("HostTestType", &empty), 0);
    EXPECT_NE(host.registerComponent("HostTestType", &empty), 0);  // a module cannot replace a type
    {
        // A type without callbacks lives through a whole lifecycle.
        Player player(PlayerOptions{.clock = ClockKind::Manual});
        GameObject* object = ObjectTemplate::Parse(R"({"name": "Plain", "components": [{"type": "HostTestType"}]})")
                                 ->Instantiate();
        player.RunFrames(2);
        Object::Destroy(object);
        player.RunFrame();
    }
    // Happens after the block above has ended its Player, so no object of the type is still in
    // use. It also frees the name, which the registration needs if the tests are repeated in one
    // process.
    ComponentTypes::Unregister("HostTestType");

    auto handler = [](void*) {};
    EXPECT_NE(host.observe(1, handler, nullptr), 0);  // no event layer supplied
    // This layer accepts everything, so the refusal of a null handler below has to come from the
    // host itself.
    ModuleHost::SetObserve([](std::uint32_t, void (*)(void*), void*) { return 0; });
    EXPECT_EQ(host.observe(1, handler, nullptr), 0);
    EXPECT_NE(host.observe(1, nullptr, nullptr), 0);
    ModuleHost::SetObserve({});
}

TEST(GameModuleTest, TheBuildSignsTheDemoCodeWithItsOwnKey) {
    auto publicKey = Files::ReadAllText(HOTBOOT_DEMO_CODE_DIR "/demo_code_key.pub.pem");
    ASSERT_TRUE(publicKey);
    // The key comes from the build's output beside the modules, and the images below are loaded as
    // they were read. The test signs nothing, so a mismatch between the build's key and its
    // signatures shows up here.
    ASSERT_TRUE(CodeRuntime::SetTrustedKey(*publicKey));
    Player player(PlayerOptions{.clock = ClockKind::Manual});
    std::string error;
    for (const char* name : {"PelcarRenderer.dll", "Assembly-Main.dll"}) {
        auto image = Files::ReadAllBytes(std::string(HOTBOOT_DEMO_CODE_DIR "/") + name);
        ASSERT_TRUE(image) << name;
        EXPECT_NE(CodeRuntime::Load(name, *image, &error), nullptr) << error;
    }
    CodeRuntime::ClearTrustedKey();
    // Nothing in this test registers the type, so it has to come from the modules loaded above.
    ASSERT_TRUE(ComponentTypes::Contains("DemoEntry"));
    // Capture starts after loading, because the comparison below is exact and any output from the
    // load itself would break it.
    testing::internal::CaptureStdout();
    ObjectTemplate::Parse(R"({"name": "Entry", "components": [{"type": "DemoEntry"}]})")->Instantiate();
    player.RunFrame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Assembly-Main: the game code is running in the entry scene\n");
    EXPECT_TRUE(player.quitRequested());
    EXPECT_EQ(player.exitCode(), 0);
}

}  // namespace
