/*
 * Drives an engine video player, together with the camera and audio source on the same object, as
 * one part of an effect. Preparing is a chain: the engine prepares, playback starts, and after a
 * short wait it is paused on an early frame and reported as prepared; an engine error during that
 * chain jumps to its end. Handlers subscribe for one step and remove themselves when it arrives,
 * so a later play does not set off preparation again. Playing switches the camera on, and stopping
 * switches it off and tells the listeners. The component handles are weak, so they are checked at
 * each use.
 */
#include "effects/video_player.hpp"

#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/platform/application.hpp"
#include "framework/core/exec.hpp"
#include "framework/core/invocation.hpp"
#include "framework/log/rd.hpp"

namespace Framework::ParticleSystem {
namespace {

// A component already on the object is reused, so one set up there beforehand is not doubled.
template <class T>
T* FindOrAdd(Engine::GameObject& object) {
    if (T* found = object.GetComponent<T>()) return found;
    return object.AddComponent<T>();
}

using PlayerEvent = Engine::Delegate<void(Engine::VideoPlayer&)>;

}  // namespace

void VideoPlayer::RunLog(const std::string& line) {
    Log::RD::Log(line);
    Log::RD::Log(Engine::Debug::CaptureStackTrace(2));
}

// The three components must be in place before Init, which wires them together. With initOnAwake
// off, the owner calls Init itself.
void VideoPlayer::Awake() {
    _cam = FindOrAdd<Engine::Camera>(*gameObject());
    _audioSource = FindOrAdd<Engine::AudioSource>(*gameObject());
    _vp = FindOrAdd<Engine::VideoPlayer>(*gameObject());
    if (initOnAwake) Init();
}

void VideoPlayer::Init() {
    RunLog("vp.Init");
    // A culling mask of 0 draws no scene layer, and clearing only depth keeps the picture of the
    // cameras below. The camera stays off until Play.
    if (Engine::Camera* camera = cam()) {
        camera->clearFlags = Engine::Camera::ClearFlags::Depth;
        camera->depth = static_cast<float>(depth);
        camera->cullingMask = 0;
        camera->useOcclusionCulling = false;
        camera->allowHDR = false;
        camera->allowMSAA = false;
        camera->SetEnabled(false);
    }
    if (Engine::AudioSource* audio = audioSource()) {
        audio->loop = loop;
        audio->playOnAwake = playOnAwake;
        // Reads the stored flag, so a mute set before Init still takes effect.
        audio->SetEnabled(!_mute);
    }
    if (Engine::VideoPlayer* player = vp()) {
        player->targetCamera = cam();
        player->renderMode = Engine::VideoRenderMode::CameraNearPlane;
        player->aspectRatio = aspectRatio;
        player->playOnAwake = playOnAwake;
        player->isLooping = loop;
        player->source = source;
        if (source == Engine::VideoSource::Url) player->url = url;
        player->audioOutputMode = Engine::VideoAudioOutputMode::AudioSource;
        player->controlledAudioTrackCount = 1;
        player->SetTargetAudioSource(0, audioSource());
    }
}

void VideoPlayer::Prepare() {
    RunLog("vp.Prepare");
    _isPreparing = true;
    Engine::VideoPlayer* player = vp();
    if (!player) {
        FinishPreparing();
        return;
    }
    // Subscribed before the platform branch, so that an error on either path can end the
    // preparation.
    player->errorReceived.Add(
        Engine::Delegate<void(Engine::VideoPlayer&, const std::string&)>::Bind<&VideoPlayer::OnEngineError>(this));
    // The Windows player skips the engine's prepare step and goes straight to playing.
    if (Engine::Application::platform() == Engine::RuntimePlatform::WindowsPlayer) {
        OnEnginePrepared(*player);
        return;
    }
    player->prepareCompleted.Add(PlayerEvent::Bind<&VideoPlayer::OnEnginePrepared>(this));
    player->Prepare();
}

void VideoPlayer::OnEnginePrepared(Engine::VideoPlayer& player) {
    RunLog("vp.OnPrepared(engine)");
    // On Windows this handler was never added, and the removal finds nothing.
    player.prepareCompleted.Remove(PlayerEvent::Bind<&VideoPlayer::OnEnginePrepared>(this));
    player.started.Add(PlayerEvent::Bind<&VideoPlayer::OnEngineStarted>(this));
    player.Play();
}

void VideoPlayer::OnEngineStarted(Engine::VideoPlayer& player) {
    RunLog(std::string("vp.OnStarted ") + (_isPlaying ? "True" : "False"));
    // Left subscribed, the start of a real Play would schedule another pause.
    player.started.Remove(PlayerEvent::Bind<&VideoPlayer::OnEngineStarted>(this));
    Invocation::Invoke(Engine::Action::Bind<&VideoPlayer::PauseFirstFrame>(this), kSettleDelay, true);
}

void VideoPlayer::PauseFirstFrame() {
    RunLog("vp.Pause");
    if (Engine::VideoPlayer* player = vp()) player->Pause();
    Invocation::Invoke(Engine::Action::Bind<&VideoPlayer::FinishPreparing>(this), kSettleDelay, true);
}

void VideoPlayer::FinishPreparing() {
    RunLog("vp.OnPrepared(custom)");
    if (Engine::VideoPlayer* player = vp())
        player->errorReceived.Remove(
            Engine::Delegate<void(Engine::VideoPlayer&, const std::string&)>::Bind<&VideoPlayer::OnEngineError>(this));
    NotifyPrepared();
}

void VideoPlayer::OnEngineError(Engine::VideoPlayer& player, const std::string& message) {
    // Errors outside preparation are ignored here; they must not report the component as prepared
    // again.
    if (!_isPreparing) return;
    RunLog("vp.OnError " + message);
    // The error may come before either event, so both handlers go; a late one would otherwise
    // restart the chain.
    player.prepareCompleted.Remove(PlayerEvent::Bind<&VideoPlayer::OnEnginePrepared>(this));
    player.started.Remove(PlayerEvent::Bind<&VideoPlayer::OnEngineStarted>(this));
    FinishPreparing();
}

float VideoPlayer::Play(ParticleSystemMode mode) {
    RunLog("vp.Play");
    // Set even without an engine player, so that Stop still notifies the listeners.
    _isPlaying = true;
    if (Engine::Camera* camera = cam()) camera->SetEnabled(true);
    if (Engine::VideoPlayer* player = vp()) {
        // Once only: a play before may have left its handler (a Once play stopped early, or two).
        player->loopPointReached.Remove(PlayerEvent::Bind<&VideoPlayer::OnLoopPointReached>(this));
        if (mode == ParticleSystemMode::Once)
            player->loopPointReached.Add(PlayerEvent::Bind<&VideoPlayer::OnLoopPointReached>(this));
        player->Play();
    }
    return duration;
}

// Natural end of a Once play: it goes through Stop, so listeners get the same two events as for a
// stop by hand.
void VideoPlayer::OnLoopPointReached(Engine::VideoPlayer& player) {
    RunLog("vp.OnLoopPointReached");
    player.loopPointReached.Remove(PlayerEvent::Bind<&VideoPlayer::OnLoopPointReached>(this));
    Stop();
}

void VideoPlayer::Stop() {
    RunLog("vp.Stop");
    if (Engine::Camera* camera = cam()) camera->SetEnabled(false);
    if (Engine::VideoPlayer* player = vp()) {
        // A Once play's end handler goes with its play: a later Loop play must not end at a loop point.
        player->loopPointReached.Remove(PlayerEvent::Bind<&VideoPlayer::OnLoopPointReached>(this));
        player->Stop();
    }
    // Stopping an idle video still switches the camera and player off, but raises no events. The
    // flag drops before the listeners run, so a Stop called from one of them does not notify
    // twice.
    if (!_isPlaying) return;
    _isPlaying = false;
    Exec::Ex(onNormalPlayed, this);
    Exec::Ex(onPlayed, this);
}

void VideoPlayer::OnDestroy() {
    // Destruction in mid-play raises onPlayed alone; onNormalPlayed is kept for Stop.
    if (_isPlaying) Exec::Ex(onPlayed, this);
}

void VideoPlayer::SetMuted(bool value) {
    if (value == _mute) return;
    _mute = value;
    if (Engine::AudioSource* audio = audioSource()) audio->SetEnabled(!value);
}

void VideoPlayer::SetVolume(float value) {
    if (Engine::AudioSource* audio = audioSource()) audio->volume = value;
}

}  // namespace Framework::ParticleSystem
