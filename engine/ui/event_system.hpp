#pragma once

#include "engine/platform/math_types.hpp"

namespace Engine {

class Component;
class Player;

// Turns the frame's pointer input into presses and clicks, as a player's tap reaches the UI: a press
// (primary mouse button down or a touch beginning) goes to the graphic that the raycasters find on
// top at that point (GraphicRaycaster::RaycastAll: only enabled raycasters on enabled canvases, only
// their active, enabled raycast targets), and from it to the nearest receiver on its object or
// above: a button, when it is interactable (one that is not takes the press and does nothing), or a
// PointerClickHandler. A button gets OnPointerDown at once; when the same pointer is released over
// the same receiver, a button gets OnPointerUp and its click, a handler OnPointerClick; released
// elsewhere, a button only gets OnPointerUp. A graphic on top that belongs to no receiver swallows
// the press. Runs in the frame-hook phase of the player whose context holds it
// (Engine::InstallRuntime adds it).
class EventSystem {
public:
    // Makes the player's event system unless it has one.
    static void Install(Player& player);

    // The receiver that a press at `screenPoint` would reach now, or null.
    static Component* ReceiverAt(Vector2 screenPoint);
};

}  // namespace Engine
