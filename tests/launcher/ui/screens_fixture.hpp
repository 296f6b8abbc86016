#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/game_object.hpp"
#include "engine/platform/application.hpp"
#include "engine/platform/input.hpp"
#include "engine/player.hpp"
#include "engine/ui/graphic.hpp"
#include "framework/runtime/runtime.hpp"
#include "launcher/ui/launcher_component_types.hpp"
#include "tests/support/launcher_package.hpp"
#include "tests/support/temp_dir.hpp"

namespace ScreensTest {

// A player on the manual clock (1/60 s frames) with the framework's runtime, and an application
// package that holds the launcher bundle the build made.
class ScreensFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Application::Configure(Engine::ApplicationConfig{.persistentDataPath = (dir.path() / "data").string(),
                                                                 .streamingAssetsPath = (dir.path() / "package").string(),
                                                                 .version = "1.0.0"});
        TestSupport::CopyLauncherBundle(dir.path() / "package");
        Framework::InstallRuntime(player);
        RegisterLauncherComponentTypes();
    }
    void TearDown() override { Engine::Application::ResetConfiguration(); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) player.RunFrame();
    }
    // A tap on the middle of the element, through the input, over the two frames it takes.
    void Tap(const Engine::Component& element) {
        Engine::Input::InjectClick(element.GetComponent<Engine::Graphic>()->screenRect().center());
        Frames(2);
    }

    TestSupport::TempDir dir;
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
};

}  // namespace ScreensTest
