/*
 * Brings up one player's services in a fixed sequence: type registration takes no player, and each
 * call after it is handed the same one.
 */
#include "engine/engine_runtime.hpp"

#include "engine/bundle/later_frame.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/tween.hpp"
#include "engine/ui/ui_element_types.hpp"
#include "engine/web/java_bridge.hpp"
#include "engine/web/web_transport.hpp"

namespace Engine {

void InstallRuntime(Player& player) {
    RegisterUiElementTypes();
    WebTransport::For(player);
    LaterFrame::Install(player);
    Tween::Install(player);
    EventSystem::Install(player);
    JavaBridge::Install(player);
}

}  // namespace Engine
