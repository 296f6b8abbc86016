// A game-code module whose init never returns: it spins on the main thread, as a module stuck in
// an endless loop does, so only something outside the frame loop can end the run.
#include <atomic>

#include "engine/code/hotboot_module.h"

extern "C" HOTBOOT_MODULE_EXPORT int HotbootModuleInit(const HotbootHost*) {
    std::atomic<bool> forever{true};
    while (forever.load(std::memory_order_relaxed)) {
    }
    return 0;
}
