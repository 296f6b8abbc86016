#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/video_clip.hpp"
#include "engine/component.hpp"
#include "engine/delegate.hpp"

namespace Engine {

class AudioSource;
class Camera;

enum class VideoSource { VideoClip = 0, Url = 1 };
enum class VideoRenderMode { CameraFarPlane, CameraNearPlane, RenderTexture, MaterialOverride, APIOnly };
enum class VideoAspectRatio { NoScaling, FitVertically, FitHorizontally, FitInside, FitOutside, Stretch };
enum class VideoAudioOutputMode { None, AudioSource, Direct, APIOnly };

// Handlers added and removed by identity and called in the order they were added; a handler bound
// to a destroyed object is skipped. Handlers may add or remove handlers while it is raised.
template <class... Args>
class VideoEvent {
public:
    using Handler = Delegate<void(Args...)>;

    void Add(const Handler& handler) { _handlers.push_back(handler); }
    void Remove(const Handler& handler) {
        for (auto it = _handlers.begin(); it != _handlers.end(); ++it)
            if (*it == handler) {
                _handlers.erase(it);
                return;
            }
    }
    std::size_t count() const { return _handlers.size(); }
    void Raise(Args... args) const {
        const auto handlers = _handlers;  // handlers may change the list
        for (const Handler& h : handlers)
            if (!h.IsDead()) h(args...);
    }

private:
    std::vector<Handler> _handlers;
};

// A video player. The headless engine opens a clip or a local file (a URL "file://PATH" or a path)
// holding a video description; preparing takes one frame, then `prepareCompleted` is raised, or
// `errorReceived` when the source cannot be opened. While playing, `time` advances with real time;
// `started` is raised in the first frame played and `loopPointReached` at the end of the video.
class VideoPlayer : public Component {
public:
    VideoEvent<VideoPlayer&> prepareCompleted;
    VideoEvent<VideoPlayer&> started;
    VideoEvent<VideoPlayer&> loopPointReached;
    VideoEvent<VideoPlayer&, const std::string&> errorReceived;

    VideoSource source = VideoSource::VideoClip;
    std::string url;
    std::shared_ptr<VideoClip> clip;
    bool playOnAwake = true;
    bool isLooping = false;
    VideoRenderMode renderMode = VideoRenderMode::CameraFarPlane;
    Handle<Camera> targetCamera;
    VideoAspectRatio aspectRatio = VideoAspectRatio::FitHorizontally;
    VideoAudioOutputMode audioOutputMode = VideoAudioOutputMode::AudioSource;
    std::uint16_t controlledAudioTrackCount = 0;
    double time = 0.0;

    void SetTargetAudioSource(std::uint16_t track, AudioSource* audioSource);
    AudioSource* GetTargetAudioSource(std::uint16_t track) const;

    void Prepare();
    // Plays from where it is; an unprepared player prepares first and plays once prepared.
    void Play();
    void Pause();
    void Stop();

    bool isPrepared() const { return _phase == Phase::Prepared; }
    bool isPlaying() const { return _playing && !_paused; }
    bool isPaused() const { return _paused; }
    double length() const { return _length; }
    // Why the last preparation failed (empty when it did not).
    const std::string& lastError() const { return _error; }

protected:
    void Awake() override;
    void Update() override;

private:
    enum class Phase { Idle, Preparing, Prepared };
    bool Open();

    Phase _phase = Phase::Idle;
    bool _playWhenPrepared = false;
    bool _playing = false;
    bool _paused = false;
    bool _startPending = false;
    double _length = 0.0;
    std::string _error;
    std::vector<Handle<AudioSource>> _audioTargets;
};

}  // namespace Engine
