/* A game-code module whose init takes the process down. */
#include <stdlib.h>

#include "hotboot_module.h"

int HotbootModuleInit(const HotbootHost* host) {
    (void)host;
    abort();
}
