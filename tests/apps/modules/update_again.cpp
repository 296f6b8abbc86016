// A game-code module for the run command's tests whose entry component sends the running game back
// through the update scene, as a game does when it learns of a new release while it runs.
//
// The component "UpdateAgain" prints a line on standard output each time it starts. On its first
// start it waits for the file "update-again" in the persistent data directory (looking every 50 ms
// of real time), deletes it and opens the update scene. On a later start in the same process (the
// update scene came back to the entry scene) it ends the run with status 0. UPDATE_AGAIN_RELEASE
// tells the builds of two releases apart.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/code/hotboot_module.h"
#include "engine/platform/application.hpp"
#include "framework/core/invocation.hpp"
#include "launcher/scene_manager.hpp"

namespace {

const HotbootHost* host = nullptr;
int starts = 0;
std::uint32_t watchId = 0;

void Say(const char* text) {
    std::printf("UpdateAgain %d: %s\n", UPDATE_AGAIN_RELEASE, text);
    std::fflush(stdout);
}

void LookForRequest() {
    std::error_code error;
    const auto request = std::filesystem::path(Engine::Application::persistentDataPath()) / "update-again";
    if (!std::filesystem::remove(request, error)) return;
    Framework::Invocation::Cancel(watchId);
    Say("back to the update scene");
    ::SceneManager::OpenLauncher();
}

void StartEntry(void*) {
    ++starts;
    if (starts > 1) {
        Say("entry scene again");
        host->quit(0);
        return;
    }
    Say("entry scene");
    watchId = Framework::Invocation::InvokeRepeating(Engine::Action(&LookForRequest), 0.05f, 0.05f);
}

}  // namespace

extern "C" int HotbootModuleInit(const HotbootHost* h) {
    if (!h || h->abiVersion < 1) return 1;
    host = h;
    const HotbootComponentType entry = {nullptr, StartEntry, nullptr, nullptr, nullptr};
    return h->registerComponent("UpdateAgain", &entry) == 0 ? 0 : 2;
}
