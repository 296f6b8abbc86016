#include "engine/player.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/condition_wake_source.hpp"
#include "engine/debug_log.hpp"
#include "engine/platform/input.hpp"
#include "engine/scene.hpp"
#include "engine/world.hpp"

namespace Engine {
namespace {
Player*& CurrentSlot() {
    static Player* current = nullptr;
    return current;
}
// Every live player, newest last; the newest is the current one, whatever order they go in.
std::vector<Player*>& LivePlayers() {
    static std::vector<Player*> players;
    return players;
}
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// On the manual clock, how long the loop may wait for I/O when nothing else is due.
constexpr double kManualIoWaitSeconds = 0.005;
// The player whose frame runs on this thread right now, if any.
thread_local const Player* framePlayer = nullptr;
}  // namespace

Player::Player(PlayerOptions options)
    : _options(options),
      _defaultWake(std::make_unique<ConditionWakeSource>()),
      _wake(_defaultWake.get()),
      _wakeHandle(std::make_shared<WakeHandle>()),
      _start(std::chrono::steady_clock::now()) {
    // Written as a negated comparison so that NaN is refused too.
    if (_options.clock == ClockKind::Manual && !(_options.manualFrameSeconds > 0))
        throw std::invalid_argument("the manual clock needs a frame length above zero");
    _wakeHandle->SetSource(_wake);
    LivePlayers().push_back(this);
    // Set before the World is made, so code run by its constructor that asks Current() gets this
    // player, though world() is not usable yet.
    CurrentSlot() = this;
    _world = std::make_unique<World>();
    // A player starts with one empty scene so that objects always have a home.
    _world->ReplaceScenes(std::make_unique<Scene>("Untitled", "", -1));
}

Player::~Player() {
    // The world's callbacks act on this player even when a newer one is current.
    CurrentSlot() = this;
    // The services are still there while the world's callbacks run, and the World object itself
    // outlives them, so both sides can reach each other during teardown.
    _world->Shutdown();
    _context.Clear();
    _wakeHandle->SetSource(nullptr);
    _world.reset();
    auto& live = LivePlayers();
    std::erase(live, this);
    CurrentSlot() = live.empty() ? nullptr : live.back();
}

Player* Player::Current() { return CurrentSlot(); }

double Player::RealtimeNow() const {
    if (_options.clock == ClockKind::Manual) return _manualRealtime;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
}

void Player::SetTimeScale(double scale) {
    if (!(scale >= 0) || !std::isfinite(scale)) throw std::invalid_argument("time scale must be a finite number >= 0");
    _timeScale = scale;
}

void Player::RunFrameHooks() { _frameHooks.Invoke(); }

void Player::RunFrame() {
    if (_inFrame) throw std::logic_error("RunFrame called from inside a frame");
    _inFrame = true;
    framePlayer = this;
    struct FrameEnd {
        ~FrameEnd() { framePlayer = nullptr; }
    } frameEnd;
    _wakeHandle->frameRequested.store(false, std::memory_order_relaxed);
    _requestedInFrame = false;

    if (_options.clock == ClockKind::Manual) _manualRealtime = (_frameCount + 1) * _options.manualFrameSeconds;
    const double now = RealtimeNow();
    _unscaledDeltaTime = _frameCount == 0 && _options.clock == ClockKind::Real ? 0.0 : now - _lastFrameRealtime;
    _lastFrameRealtime = now;
    _unscaledTime += _unscaledDeltaTime;
    _deltaTime = _unscaledDeltaTime * _timeScale;
    _time += _deltaTime;
    ++_frameCount;
    Input::BeginFrame();

    try {
        _wake->Process();
    } catch (...) {
        Debug::LogException(std::current_exception());
    }
    RunFrameHooks();
    _world->StartAndUpdate();
    _world->LateUpdate();
    _world->routines().ResumeFramePass();
    _world->routines().ResumeEndOfFramePass();
    _world->ProcessDestroyed();
    _inFrame = false;
}

double Player::SecondsUntilNextFrame() const {
    if (_quitRequested || _wakeHandle->frameRequested.load(std::memory_order_relaxed)) return 0.0;
    auto& routines = _world->routines();
    if (routines.NeedsNextFrame() || _world->HasPendingStarts()) return 0.0;
    double wait = kInfinity;
    const double now = RealtimeNow();
    auto consider = [&](double seconds, bool gameClock) {
        if (gameClock) {
            if (_timeScale <= 0) return;  // game time stands still
            wait = std::min(wait, std::max(0.0, (seconds - _time) / _timeScale));
        } else {
            wait = std::min(wait, std::max(0.0, seconds - now));
        }
    };
    if (auto due = routines.NextGameDeadline()) consider(*due, true);
    if (auto due = routines.NextRealDeadline()) consider(*due, false);
    _timerSources.ForEach([&](const TimerSource& source) {
        if (auto due = source.InvokeUnchecked()) consider(due->seconds, due->gameClock);
    });
    return wait;
}

void Player::WaitBetweenFrames(double maxSeconds) {
    double wait = SecondsUntilNextFrame();
    if (_options.clock == ClockKind::Manual) {
        // Clock time only moves with frames: wait for I/O only when nothing at all is due.
        if (std::isinf(wait)) _wake->Wait(std::min(kManualIoWaitSeconds, maxSeconds));
        return;
    }
    // Asked for by the last frame itself: it follows at once, whatever the frame rate cap, as it
    // would after a wake-up.
    if (_requestedInFrame) return;
    if (_options.frameRateCap > 0) {
        const double earliest = _lastFrameRealtime + 1.0 / _options.frameRateCap - RealtimeNow();
        wait = std::max(wait, earliest);
    }
    wait = std::min(wait, maxSeconds);
    if (wait > 0) _wake->Wait(std::isinf(wait) ? -1.0 : wait);
}

int Player::Run() {
    while (!_quitRequested) {
        RunFrame();
        // A Quit during the frame must not be followed by a wait that could have no end.
        if (_quitRequested) break;
        WaitBetweenFrames(kInfinity);
    }
    return _exitCode;
}

bool Player::RunUntil(const std::function<bool()>& predicate, double realTimeoutSeconds) {
    // Measured on the steady clock rather than RealtimeNow, which on the manual clock moves only
    // with frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realTimeoutSeconds);
    while (!_quitRequested) {
        if (predicate()) return true;
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        RunFrame();
        // Tested again before waiting, so a condition the frame has just met returns without
        // blocking.
        if (predicate()) return true;
        WaitBetweenFrames(std::max(0.0, std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count()));
    }
    return predicate();
}

void Player::Advance(double seconds) {
    if (_options.clock != ClockKind::Manual) throw std::logic_error("Advance needs the manual clock");
    // Rounds to the nearest whole frame: 1 second of 1/60 s frames is 60 even if the division
    // comes out slightly off, and less than half a frame runs none.
    const long long frames = std::llround(seconds / _options.manualFrameSeconds);
    for (long long i = 0; i < frames && !_quitRequested; ++i) RunFrame();
}

void Player::RunFrames(int count) {
    for (int i = 0; i < count && !_quitRequested; ++i) RunFrame();
}

void Player::Quit(int exitCode) {
    _quitRequested = true;
    _exitCode = exitCode;
    // Ends a wait in progress so that the loop sees the flag set above.
    _wake->Wakeup();
}

void Player::RequestFrame() {
    // From inside a frame the loop is not waiting: the wait after the frame is skipped instead of
    // woken through the wake source, which saves system calls in every frame that asks (routines
    // and operations do).
    if (framePlayer == this) {
        _wakeHandle->frameRequested.store(true, std::memory_order_relaxed);
        _requestedInFrame = true;
        return;
    }
    _wakeHandle->RequestFrame();
}

Connection Player::AddTimerSource(TimerSource source) { return _timerSources.Connect(std::move(source)); }

Connection Player::AddFrameHook(Action hook) { return _frameHooks.Connect(std::move(hook)); }

void Player::SetWakeSource(WakeSource* source) {
    // The player keeps a plain pointer and does not own the source, which must stay alive until it
    // is replaced or the player is gone.
    _wake = source ? source : _defaultWake.get();
    _wakeHandle->SetSource(_wake);
}

WakeSource& Player::wakeSource() { return *_wake; }

}  // namespace Engine
