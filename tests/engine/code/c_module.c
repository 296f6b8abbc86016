/* A game-code module written in C against hotboot_module.h alone: it registers a component type,
 * observes an event and logs that it is ready. The exported counters let the tests see what ran. */
#include <stdlib.h>

#include "hotboot_module.h"

typedef struct Counter {
    int number;
} Counter;

static const HotbootHost* host;
static int created, started, updated, destroyed, observed;
static const int eventStep = 3;

static void* Create(void* user) {
    Counter* counter = (Counter*)malloc(sizeof *counter);
    (void)user;
    if (counter) counter->number = ++created;
    return counter;
}

static void Start(void* self) {
    if (self) ++started;
}

static void Update(void* self, double deltaTime) {
    if (self && deltaTime > 0.0) ++updated;
}

static void Destroy(void* self) {
    free(self);
    ++destroyed;
}

static void OnEvent(void* user) {
    observed += *(const int*)user;
}

int HotbootModuleInit(const HotbootHost* h) {
    HotbootComponentType type = {Create, Start, Update, Destroy, NULL};
    if (!h || h->abiVersion < 1) return 1;
    host = h;
    if (h->registerComponent("CCounter", &type) != 0) return 2;
    if (h->observe(9001u, OnEvent, (void*)&eventStep) != 0) return 3;
    h->log(HOTBOOT_LOG_INFO, "c module ready");
    return 0;
}

/* 'c'reated, 's'tarted, 'u'pdated, 'd'estroyed, 'o'bserved. */
HOTBOOT_MODULE_EXPORT int hotboot_c_module_count(char what) {
    switch (what) {
        case 'c': return created;
        case 's': return started;
        case 'u': return updated;
        case 'd': return destroyed;
        case 'o': return observed;
        default: return -1;
    }
}

HOTBOOT_MODULE_EXPORT void hotboot_c_module_quit(int status) {
    host->quit(status);
}
