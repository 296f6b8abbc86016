#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/callback_list.hpp"
#include "engine/connection.hpp"
#include "engine/delegate.hpp"
#include "engine/player_context.hpp"
#include "engine/wake_handle.hpp"
#include "engine/wake_source.hpp"

namespace Engine {

class World;

enum class ClockKind { Real, Manual };

struct PlayerOptions {
    ClockKind clock = ClockKind::Real;
    // Manual clock: the length of every frame.
    double manualFrameSeconds = 1.0 / 60.0;
    // Frames per second at most; 0 means no cap.
    double frameRateCap = 0.0;
};

// The frame loop. Each frame: clocks -> network poll -> start and update components -> late
// update -> routines -> end of frame -> destruction. Between frames the loop blocks in the wake
// source until something is due (a routine waiting for the next frame, a timer, I/O, a wake-up):
// it never spins. One player is current at a time; the engine's static facades act on it.
//
// Teardown, when the player goes: the world shuts down (routines stop; the objects of the scenes,
// then of the persistent scene, get OnDisable/OnDestroy), then the services of the context go,
// newest first, then the wake handle is detached, so threads that kept it wake nothing.
class Player {
public:
    explicit Player(PlayerOptions options = {});
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    static Player* Current();

    // Runs one frame now.
    void RunFrame();
    // Runs frames until Quit; returns the exit code.
    int Run();
    // Runs frames until the predicate holds, Quit is called, or realTimeoutSeconds of real time
    // pass (manual clock: frames keep their fixed length, I/O is still polled). True when the
    // predicate held.
    bool RunUntil(const std::function<bool()>& predicate, double realTimeoutSeconds = 30.0);
    // Manual clock: runs frames of the fixed length until `seconds` of clock time have passed.
    void Advance(double seconds);
    // Manual clock: runs `count` frames.
    void RunFrames(int count);

    void Quit(int exitCode = 0);
    bool quitRequested() const { return _quitRequested; }
    int exitCode() const { return _exitCode; }

    // Asks for a frame as soon as possible (any thread that knows the player is alive may call it;
    // other threads keep the wake handle instead).
    void RequestFrame();
    std::shared_ptr<WakeHandle> wakeHandle() const { return _wakeHandle; }

    // The player's services, by type (the web layer's transport, tweens, the framework's runtime).
    PlayerContext& context() { return _context; }
    const PlayerContext& context() const { return _context; }

    // Subsystems with their own timers tell the loop when they next need a frame: a source returns
    // the game or real time it is due at, or nullopt for nothing pending. Registered until the
    // connection goes.
    struct DueTime {
        double seconds;
        bool gameClock;  // true: in game time (scaled); false: in real time since start
    };
    using TimerSource = Delegate<std::optional<DueTime>()>;
    Connection AddTimerSource(TimerSource source);

    // Hooks called every frame in the update phase (before component updates), for engine and
    // framework services that are not components; hooks added during the pass wait for the next
    // frame, and a hook may disconnect itself while it runs.
    Connection AddFrameHook(Action hook);

    // The web-request layer installs its own wake source; null restores the default. Once this
    // returns, no thread uses the previous source any more.
    void SetWakeSource(WakeSource* source);
    WakeSource& wakeSource();

    const PlayerOptions& options() const { return _options; }
    void SetFrameRateCap(double framesPerSecond) { _options.frameRateCap = framesPerSecond; }
    World& world() { return *_world; }

    // Clock readings of the current frame.
    double time() const { return _time; }
    double unscaledTime() const { return _unscaledTime; }
    double deltaTime() const { return _deltaTime; }
    double unscaledDeltaTime() const { return _unscaledDeltaTime; }
    double timeScale() const { return _timeScale; }
    void SetTimeScale(double scale);
    long long frameCount() const { return _frameCount; }
    // Real time since start, read now; and as it was read at the start of the current frame.
    double RealtimeNow() const;
    double frameStartRealtime() const { return _lastFrameRealtime; }

private:
    double SecondsUntilNextFrame() const;
    void WaitBetweenFrames(double maxSeconds);
    void RunFrameHooks();

    PlayerOptions _options;
    std::unique_ptr<World> _world;
    std::unique_ptr<WakeSource> _defaultWake;
    WakeSource* _wake = nullptr;  // changed on the main thread only
    // What other threads wake: it follows _wake under its own lock, so a source that has been
    // swapped out can be destroyed once SetWakeSource returns.
    std::shared_ptr<WakeHandle> _wakeHandle;
    PlayerContext _context;
    std::chrono::steady_clock::time_point _start;
    double _manualRealtime = 0.0;
    double _time = 0.0, _unscaledTime = 0.0, _deltaTime = 0.0, _unscaledDeltaTime = 0.0;
    double _timeScale = 1.0;
    double _lastFrameRealtime = 0.0;
    long long _frameCount = 0;
    bool _quitRequested = false;
    int _exitCode = 0;
    bool _inFrame = false;
    bool _requestedInFrame = false;  // by the frame that ran last, from inside it
    CallbackList<std::optional<DueTime>()> _timerSources;
    CallbackList<void()> _frameHooks;
};

}  // namespace Engine
