/* A game-code module whose component "NullStart" writes through a null pointer when it starts. */
#include <stddef.h>

#include "hotboot_module.h"

/* Built with the sanitizers like everything here, but unchecked, as a faulty module of a game is. */
__attribute__((noinline, no_sanitize_undefined)) static void Start(void* self) {
    volatile int* nowhere = NULL;
    (void)self;
    *nowhere = 1;
}

int HotbootModuleInit(const HotbootHost* host) {
    static const HotbootComponentType type = {NULL, Start, NULL, NULL, NULL};
    return host->registerComponent("NullStart", &type);
}
