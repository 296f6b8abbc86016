#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/math_types.hpp"

namespace Engine {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
};

// Pointer, touch and key input of the frame. The host (or a test) injects events from any thread;
// BeginFrame, called by the frame loop at the start of every frame, makes them the frame's state.
// A press or release is seen in exactly one frame (GetMouseButtonDown / GetMouseButtonUp, a touch
// in phase Began / Ended); a touch that did not move since the last frame is Stationary. When one
// frame's events would press and release the same button or finger, the later ones wait for the
// next frame, so a quick click is seen as down in one frame and up in the next. Moves in one frame
// are merged. Reading is for the main thread; a host injecting from another thread also calls
// Player::RequestFrame so that a loop waiting for I/O picks the events up at once.
class Input {
public:
    static void BeginFrame();

    static int touchCount();
    // Throws std::out_of_range for an index outside [0, touchCount()).
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches();
    static bool touchSupported();

    // Buttons: 0 primary, 1 secondary, 2 middle.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vector3 mousePosition();

    // Keys by name ("escape", "space", "a", ...), case-insensitive.
    static bool GetKey(std::string_view name);
    static bool GetKeyDown(std::string_view name);
    static bool GetKeyUp(std::string_view name);
    // Any key or mouse button held, or pressed in this frame.
    static bool anyKey();
    static bool anyKeyDown();

    static void InjectTouch(int fingerId, TouchPhase phase, Vector2 position);
    static void InjectMouseButton(int button, bool down);
    static void InjectMousePosition(Vector2 position);
    static void InjectKey(std::string_view name, bool down);
    // A click at `position`: move there, press, release (seen over two frames).
    static void InjectClick(Vector2 position, int button = 0);

    // Forgets all state and pending events.
    static void Reset();
};

}  // namespace Engine
