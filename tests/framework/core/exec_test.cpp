#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "framework/core/exec.hpp"
#include "framework/core/empty.hpp"

using Framework::Exec;

TEST(ExecTest, CallsLiveCallbacksOnlyAndSurvivesACallbackThatClearsItself) {
    Engine::Action missing;
    EXPECT_FALSE(Exec::Ex(missing));

    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    auto* receiver = Engine::GameObject::Create("r")->AddComponent<Framework::Empty>();
    int calls = 0;
    Engine::Action bound(receiver, [&] { ++calls; });
    Engine::Object::Destroy(receiver);
    EXPECT_FALSE(Exec::Ex(bound));
    EXPECT_EQ(calls, 0);

    // The callback drops the only other owner of its closure while it runs; the captured text must
    // still be readable afterwards (ASan reports the use after free otherwise).
    Engine::Action onDone;
    std::string seen;
    auto text = std::make_shared<std::string>("still here");
    onDone = [&onDone, &seen, text] {
        onDone = {};
        seen = *text;
    };
    text.reset();
    EXPECT_TRUE(Exec::Ex(onDone));
    EXPECT_EQ(seen, "still here");
    EXPECT_FALSE(onDone);

    Engine::Delegate<void(int)> withArg = [&](int v) { calls += v; };
    EXPECT_TRUE(Exec::Ex(withArg, 5));
    EXPECT_EQ(calls, 5);
}
