/*
 * Exercises the engine with two small scenes and prints what happens, each line with its frame
 * number. Scene 0 creates two counting components and a countdown coroutine, which loads scene 1
 * when it ends. Scene 1 holds one component whose coroutine waits half a second and quits the
 * player. That ends the player's Run, and its result becomes the exit code.
 */
#include <CLI/CLI.hpp>

#include <iostream>

#include "apps/hotboot/commands.hpp"
#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/scene.hpp"
#include "engine/scene_manager.hpp"
#include "engine/time.hpp"

namespace Hotboot {
namespace {
using namespace Engine;

// Counts its frames and reports its lifecycle.
class Ticker : public Component {
public:
    long long updates = 0;

protected:
    void Awake() override { std::cout << "  [" << Time::frameCount() << "] " << gameObject()->name << ": Awake\n"; }
    void Start() override { std::cout << "  [" << Time::frameCount() << "] " << gameObject()->name << ": Start\n"; }
    void Update() override { ++updates; }
    void OnDestroy() override {
        std::cout << "  [" << Time::frameCount() << "] " << gameObject()->name << ": OnDestroy after " << updates
                  << " updates\n";
    }
};

// Waits three times for a third of `seconds`: the default 1.5 prints 3, 2 and 1 half a second of
// game time apart, then loads the next scene.
Routine Countdown(Component& host, double seconds) {
    for (int i = 3; i > 0; --i) {
        std::cout << "  [" << Time::frameCount() << "] countdown " << i << " at t=" << Time::time() << "s\n";
        co_await WaitForSeconds{seconds / 3};
    }
    std::cout << "  [" << Time::frameCount() << "] countdown done at t=" << Time::time() << "s, loading scene 1\n";
    SceneManager::LoadScene(1);
    (void)host;
}

Routine Finale() {
    // Waits in real time, unlike the countdown, which waits in game time.
    co_await WaitForSecondsRealtime{0.5};
    std::cout << "  [" << Time::frameCount() << "] scene 1 ran half a second; quitting\n";
    Player::Current()->Quit(0);
}

// A coroutine is started through a component, so this one exists only to launch Finale when scene
// 1 starts.
class FinaleHost : public Component {
protected:
    void Start() override { StartCoroutine(Finale()); }
};

int RunSmoke(double seconds) {
    Player player(PlayerOptions{.frameRateCap = 60});
    // `seconds` is captured by value because the lambda is stored and called when the scene loads.
    SceneManager::RegisterBuiltInScene(0, "Assets/Scenes/Smoke.unity", [seconds](Scene& scene) {
        auto* ticker = GameObject::CreateIn(scene, "ticker")->AddComponent<Ticker>();
        auto* keeper = GameObject::CreateIn(scene, "keeper")->AddComponent<Ticker>();
        // Only the keeper is marked to outlive the scene change, so the two OnDestroy lines show
        // the difference: the ticker should go with scene 0, the keeper later and with more
        // updates.
        Object::DontDestroyOnLoad(keeper);
        ticker->StartCoroutine(Countdown(*ticker, seconds));
    });
    SceneManager::RegisterBuiltInScene(1, "Assets/Scenes/Next.unity", [](Scene& scene) {
        GameObject::CreateIn(scene, "finale")->AddComponent<FinaleHost>();
    });
    std::cout << "engine-smoke: loading scene 0\n";
    SceneManager::LoadScene(0);
    const int code = player.Run();
    std::cout << "engine-smoke: " << player.frameCount() << " frames in " << player.RealtimeNow()
              << "s of real time (the loop sleeps while nothing is due)\n";
    // The scenes are registered through static functions, not in the player, so they are removed
    // explicitly at the end.
    SceneManager::ClearBuiltInScenes();
    return code;
}
}  // namespace

void AddEngineSmokeCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand("engine-smoke", "run a built-in scene for a few seconds and print what happened");
    // Static because CLI11 writes to it after this function has returned; it also lets the
    // callback use it without a capture.
    static double seconds = 1.5;
    cmd->add_option("--seconds", seconds, "length of the countdown in game seconds")->capture_default_str();
    cmd->callback([] { SetExitCode(RunSmoke(seconds)); });
}

}  // namespace Hotboot
