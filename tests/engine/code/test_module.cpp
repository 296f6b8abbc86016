// A game-code module: one exported function and a static initialiser that runs when it loads. The
// build makes variants of it: two whose function answers different values (HOTBOOT_TEST_ANSWER),
// one without an entry point and one whose entry point answers that it is not ready.
#include "engine/code/hotboot_module.h"

namespace {
int loadedValue = 0;
struct OnLoad {
    OnLoad() { loadedValue = HOTBOOT_TEST_ANSWER - 1; }
} onLoad;
}  // namespace

extern "C" int hotboot_module_answer() {
    return loadedValue + 1;
}

#ifndef HOTBOOT_TEST_NO_INIT
extern "C" int HotbootModuleInit(const HotbootHost* host) {
    return host && host->abiVersion == HOTBOOT_ABI_VERSION ? HOTBOOT_TEST_INIT_RESULT : 1;
}
#endif
