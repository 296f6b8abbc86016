/*
 * Implements the host functions that a game-code module calls through a C table, passing each on
 * to the engine's log, application or component registry. Event observation goes through a
 * replaceable function set with SetObserve; while none is set, observing fails with a non-zero
 * answer.
 */
#include "engine/code/module_host.hpp"

#include <string>

#include "engine/bundle/component_types.hpp"
#include "engine/code/native_component.hpp"
#include "engine/debug_log.hpp"
#include "engine/platform/application.hpp"
#include "engine/reset_registry.hpp"

namespace Engine {
namespace {

ModuleHost::ObserveFunction& Observe() {
    static ModuleHost::ObserveFunction observe;
    return observe;
}

// Null text is logged as an empty line. Levels above 2 count as errors, and those below 1 as
// information.
void HostLog(int level, const char* text) {
    const std::string_view line = text ? text : "";
    if (level >= HOTBOOT_LOG_ERROR) {
        Debug::LogError(line);
    } else if (level == HOTBOOT_LOG_WARNING) {
        Debug::LogWarning(line);
    } else {
        Debug::Log(line);
    }
}

void HostQuit(int status) {
    Application::Quit(status);
}

int HostRegisterComponent(const char* typeName, const HotbootComponentType* type) {
    if (!typeName || !*typeName || !type) return 1;
    if (ComponentTypes::Contains(typeName)) {
        Debug::LogWarning(std::string("a game-code module asked for the component type name ") + typeName +
                          ", which is taken");
        return 2;
    }
    // The lambda holds a copy of the struct, so the module may discard its own. The function
    // pointers and `user` inside are copied as they are and must stay valid as long as components
    // use them.
    ComponentTypes::RegisterType(
        typeName, [type = *type](GameObject& g) -> Component* { return g.AddComponent<NativeComponent>(type); },
        {});
    return 0;
}

int HostObserve(std::uint32_t eventId, void (*handler)(void*), void* user) {
    // Calling an empty std::function would throw into the module's C code, so its absence is
    // answered with 1.
    if (!handler || !Observe()) return 1;
    return Observe()(eventId, handler, user);
}

}  // namespace

const HotbootHost& ModuleHost::Table() {
    // Values are matched by position, so their order must follow the fields of HotbootHost.
    static const HotbootHost table{HOTBOOT_ABI_VERSION, HostLog, HostQuit, HostRegisterComponent, HostObserve};
    return table;
}

void ModuleHost::SetObserve(ObserveFunction observe) {
    Observe() = std::move(observe);
}

namespace {
// A reset drops the observe function, after which modules get the non-zero answer until another is
// set.
const ResetRegistration kReset{"ModuleHost", [] { ModuleHost::SetObserve({}); }};
}  // namespace

}  // namespace Engine
