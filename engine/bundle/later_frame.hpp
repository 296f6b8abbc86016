#pragma once

#include <functional>

namespace Engine {

class Player;

// Work that completes an asynchronous operation at the start of a later frame of the current
// player (in the frame-hook phase), in the order it was queued. Work queued while queued work runs
// waits for the next frame. Throws std::logic_error when no player is running.
class LaterFrame {
public:
    // Makes the player's queue (a service of its context) unless it has one; Run makes it too.
    static void Install(Player& player);
    static void Run(std::function<void()> work);
};

}  // namespace Engine
