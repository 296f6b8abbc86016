/*
 * Gives the module host a hook that wraps `handler` and its raw `user` pointer in a Callback and
 * always returns 0.
 */
#include "framework/event/module_events.hpp"

#include "engine/code/module_host.hpp"
#include "framework/event/event_center.hpp"

namespace Framework::Event {

void InstallModuleEvents() {
    Engine::ModuleHost::SetObserve([](std::uint32_t eventId, void (*handler)(void*), void* user) {
        EventCenter::Observe(eventId, Callback([handler, user] { handler(user); }));
        return 0;
    });
}

}  // namespace Framework::Event
