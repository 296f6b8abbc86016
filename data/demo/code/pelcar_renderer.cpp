// The demo's first game-code module. It has nothing to draw headless; it says it is ready.
#include "hotboot_module.h"

extern "C" int HotbootModuleInit(const HotbootHost* host) {
    if (!host || host->abiVersion < 1) return 1;
    host->log(HOTBOOT_LOG_INFO, "PelcarRenderer: ready");
    return 0;
}
