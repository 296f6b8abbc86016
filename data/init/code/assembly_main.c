/* The game's main code module, in C. It adds the component "GameEntry", which the entry scene
 * (bundles/ready.scene.json) holds: when the scene starts it prints one line and ends the run with
 * exit status 0. Edit it, run ./build.sh and publish a new release to ship the change. */
#include <stddef.h>
#include <stdio.h>

#include "hotboot_module.h"

static const HotbootHost* host;

static void StartEntry(void* self) {
    (void)self;
    printf("Assembly-Main: the game is running in its entry scene\n");
    fflush(stdout);
    host->quit(0);
}

int HotbootModuleInit(const HotbootHost* h) {
    HotbootComponentType entry = {NULL, StartEntry, NULL, NULL, NULL};
    if (!h || h->abiVersion < 1) return 1;
    host = h;
    return h->registerComponent("GameEntry", &entry) == 0 ? 0 : 2;
}
