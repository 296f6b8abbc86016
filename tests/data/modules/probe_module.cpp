// A game-code module whose component "Probe" starts the two launcher services that only game code
// starts, the intranet check and the announcement fetch, and ends the run with 0 once both have
// ended, printing "probe: announcement and intranet check ended".
#include <cstdio>

#include "engine/code/hotboot_module.h"
#include "framework/log/rd.hpp"
#include "launcher/game.hpp"
#include "launcher/intranet_switch.hpp"

namespace {

const HotbootHost* host = nullptr;
int announcements = 0;
bool ended = false;

void OnAnnouncement(void*) { ++announcements; }

void Start(void*) {
    IntranetSwitch::Check();
    Game::GetAnnouncementConfig();
}

void Update(void*, double) {
    // The intranet check tells its end only through the run log.
    const bool intranetDone = Framework::Log::RD::GetLog().value_or("").find("intranet error ") != std::string::npos;
    if (ended || announcements == 0 || !intranetDone) return;
    ended = true;
    std::printf("probe: announcement and intranet check ended\n");
    std::fflush(stdout);
    host->quit(0);
}

}  // namespace

extern "C" int HotbootModuleInit(const HotbootHost* h) {
    if (!h || h->abiVersion < 1) return 1;
    host = h;
    if (h->observe(10007, &OnAnnouncement, nullptr) != 0) return 2;
    const HotbootComponentType probe = {nullptr, &Start, &Update, nullptr, nullptr};
    return h->registerComponent("Probe", &probe);
}
