// The game's first code module, in C++; the client loads it before "Assembly-Main.dll". It has
// nothing to draw headless, so it only says that it is ready.
#include "hotboot_module.h"

extern "C" int HotbootModuleInit(const HotbootHost* host) {
    if (!host || host->abiVersion < 1) return 1;
    host->log(HOTBOOT_LOG_INFO, "PelcarRenderer: ready");
    return 0;
}
