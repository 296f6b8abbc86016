#pragma once

namespace Engine {

// Clocks of the current frame, read at frame start. Game time is scaled by timeScale and stands
// still at 0; unscaled and real time are not.
class Time {
public:
    static double time();
    static double unscaledTime();
    static double deltaTime();
    static double unscaledDeltaTime();
    static double timeScale();
    static void SetTimeScale(double scale);
    static long long frameCount();
    // Real seconds since the player started, read now (not at frame start).
    static double realtimeSinceStartup();
};

}  // namespace Engine
