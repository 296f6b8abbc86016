#pragma once

#include <string>

#include "effects/particle_system_component.hpp"
#include "engine/bundle/video_clip.hpp"
#include "engine/fx/audio_source.hpp"
#include "engine/fx/video_player.hpp"
#include "engine/ui/camera.hpp"

namespace Framework::ParticleSystem {

// A video as a part of an effect, drawn on the near plane of a camera of its own. Preparing leaves
// the first frame decoded and on screen, paused. A video that cannot be opened ends its preparation
// with a run-log line and counts as prepared, so the effect waiting for it goes on.
class VideoPlayer : public ParticleSystemComponent {
public:
    int id = 0;
    int depth = 0;
    Engine::VideoAspectRatio aspectRatio = Engine::VideoAspectRatio::FitHorizontally;
    std::shared_ptr<Engine::VideoClip> clip;
    bool initOnAwake = true;
    bool playOnAwake = true;
    bool loop = false;
    Engine::VideoSource source = Engine::VideoSource::VideoClip;
    std::string url;
    Engine::Delegate<void(VideoPlayer*)> onPlayed;        // a play ended, by stop or destruction
    Engine::Delegate<void(VideoPlayer*)> onNormalPlayed;  // a play ended by stop

    void Init();
    void Prepare() override;
    float Play(ParticleSystemMode mode) override;
    void Stop() override;

    bool muted() const { return _mute; }
    void SetMuted(bool value);
    void SetVolume(float value);
    Engine::VideoPlayer* vp() const { return _vp.Get(); }
    Engine::AudioSource* audioSource() const { return _audioSource.Get(); }
    Engine::Camera* cam() const { return _cam.Get(); }
    bool isPlaying() const { return _isPlaying; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    static constexpr float kSettleDelay = 0.01f;
    static void RunLog(const std::string& line);
    void OnEnginePrepared(Engine::VideoPlayer& player);
    void OnEngineStarted(Engine::VideoPlayer& player);
    void OnEngineError(Engine::VideoPlayer& player, const std::string& message);
    void OnLoopPointReached(Engine::VideoPlayer& player);
    void PauseFirstFrame();
    void FinishPreparing();

    bool _mute = false;
    bool _isPlaying = false;
    Engine::Handle<Engine::VideoPlayer> _vp;
    Engine::Handle<Engine::AudioSource> _audioSource;
    Engine::Handle<Engine::Camera> _cam;
};

}  // namespace Framework::ParticleSystem
