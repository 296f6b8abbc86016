/* The demo's main game-code module, in C. It adds the component "DemoEntry", which the entry
 * scene's bundle names: when the scene starts it prints one line and ends the run with status 0. */
#include <stddef.h>
#include <stdio.h>

#include "hotboot_module.h"

static const HotbootHost* host;

static void StartEntry(void* self) {
    (void)self;
    printf("Assembly-Main: the game code is running in the entry scene\n");
    fflush(stdout);
    host->quit(0);
}

int HotbootModuleInit(const HotbootHost* h) {
    HotbootComponentType entry = {NULL, StartEntry, NULL, NULL, NULL};
    if (!h || h->abiVersion < 1) return 1;
    host = h;
    return h->registerComponent("DemoEntry", &entry) == 0 ? 0 : 2;
}
