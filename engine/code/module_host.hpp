#pragma once

#include <cstdint>
#include <functional>

#include "engine/code/hotboot_module.h"

namespace Engine {

// The host table every game-code module gets in HotbootModuleInit: the platform log, quit, and
// component types by name come from the engine. Events belong to a layer above the engine, which
// supplies them with SetObserve; until it does, observe answers non-zero. Main thread.
class ModuleHost {
public:
    using ObserveFunction = std::function<int(std::uint32_t eventId, void (*handler)(void*), void* user)>;

    static const HotbootHost& Table();
    static void SetObserve(ObserveFunction observe);
};

}  // namespace Engine
