#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/time.hpp"
#include "framework/log/d.hpp"
#include "framework/runtime/runtime.hpp"

namespace EffectFixture {

// A manual clock of 1/64 s frames (exact in binary), a scheduler, and the developer log's errors.
class EffectTest : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 64.0;

    void SetUp() override {
        Framework::InstallRuntime(player);
        Framework::Log::D::enable = true;
        Framework::Log::D::logHandler = [this](Framework::Log::LogType, const std::optional<std::string>& text) {
            errors.push_back(text.value_or(""));
        };
    }
    void TearDown() override {
        Framework::Log::D::logHandler = {};
        Framework::Log::D::enable = false;
        Engine::Time::SetTimeScale(1.0);
        for (Engine::GameObject* root : roots) Engine::Object::DestroyImmediate(root);
    }
    Engine::GameObject* Root(const std::string& name) {
        roots.push_back(Engine::GameObject::Create(name));
        return roots.back();
    }
    // Runs frames until `seconds` more of real time have passed.
    void Run(double seconds) { player.Advance(seconds); }

    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual, .manualFrameSeconds = kFrame}};
    std::vector<Engine::GameObject*> roots;
    std::vector<std::string> errors;
};

}  // namespace EffectFixture
