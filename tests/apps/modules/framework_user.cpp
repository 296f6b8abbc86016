// A game-code module in C++ that calls the framework's own API as well as the host table: it writes
// to the run log through the framework, which resolves against the hotboot binary it is loaded into.
#include "engine/code/hotboot_module.h"
#include "framework/log/rd.hpp"

extern "C" int HotbootModuleInit(const HotbootHost* host) {
    if (!host || host->abiVersion < 1) return 1;
    Framework::Log::RD::Log(std::string("FrameworkUser: written through the framework's run log"));
    host->log(HOTBOOT_LOG_INFO, "FrameworkUser: ready");
    return 0;
}
