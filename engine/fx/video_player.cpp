/*
 * Drives a small state machine from Update: a request to prepare or play only sets flags, and the
 * next frames open the source, announce it, start and advance the clock. Play therefore works in
 * any phase, and Stop returns to Idle so that the source must be opened again. Events are raised
 * after the state they report has been set.
 */
#include "engine/fx/video_player.hpp"

#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/fx/audio_source.hpp"
#include "engine/time.hpp"

namespace Engine {
namespace {

// Video descriptions are a few hundred bytes; anything much larger is not one.
constexpr std::streamsize kMaxDescriptionBytes = 1 << 20;

}  // namespace

void VideoPlayer::SetTargetAudioSource(std::uint16_t track, AudioSource* audioSource) {
    // Setting track 2 on an empty list grows it to three entries, leaving 0 and 1 as null handles.
    if (track >= _audioTargets.size()) _audioTargets.resize(track + 1u);
    _audioTargets[track] = audioSource;
}

AudioSource* VideoPlayer::GetTargetAudioSource(std::uint16_t track) const {
    return track < _audioTargets.size() ? _audioTargets[track].Get() : nullptr;
}

void VideoPlayer::Prepare() {
    if (_phase == Phase::Idle) _phase = Phase::Preparing;
}

void VideoPlayer::Play() {
    if (_phase != Phase::Prepared) {
        _playWhenPrepared = true;
        Prepare();
        return;
    }
    // Resuming only lifts the pause, so `started` is not raised a second time.
    if (_paused) {
        _paused = false;
        return;
    }
    if (_playing) return;
    _playing = true;
    _startPending = true;
}

void VideoPlayer::Pause() {
    if (_playing) _paused = true;
}

void VideoPlayer::Stop() {
    _playing = false;
    _paused = false;
    _startPending = false;
    _playWhenPrepared = false;
    _phase = Phase::Idle;
    time = 0.0;
}

void VideoPlayer::Awake() {
    if (playOnAwake) Play();
}

bool VideoPlayer::Open() {
    _error.clear();
    std::shared_ptr<VideoClip> opened;
    if (source == VideoSource::VideoClip) {
        opened = clip;
        if (!opened) _error = "no video clip is set";
    } else {
        std::string path = url;
        if (path.rfind("file://", 0) == 0) path.erase(0, 7);
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes;
        if (in) {
            bytes.resize(static_cast<std::size_t>(kMaxDescriptionBytes));
            in.read(reinterpret_cast<char*>(bytes.data()), kMaxDescriptionBytes);
            bytes.resize(static_cast<std::size_t>(in.gcount()));
        }
        // A file shorter than the limit sets the fail and end-of-file bits together, so only a
        // failure without end-of-file counts as an open or read error.
        if (!in && !in.eof())
            _error = "cannot open the video at \"" + url + "\"";
        else if (!(opened = VideoClip::Decode(bytes, &_error)))
            _error = "cannot read the video at \"" + url + "\": " + _error;
    }
    if (!opened) return false;
    _length = opened->length();
    return true;
}

void VideoPlayer::Update() {
    if (_phase == Phase::Preparing) {
        if (!Open()) {
            _phase = Phase::Idle;
            _playWhenPrepared = false;
            errorReceived.Raise(*this, _error);
            return;
        }
        _phase = Phase::Prepared;
        prepareCompleted.Raise(*this);
        // Tested after the handlers ran, so a handler that calls Stop cancels the pending start.
        if (_playWhenPrepared) {
            _playWhenPrepared = false;
            Play();
        }
        return;
    }
    if (!_playing || _paused) return;
    // The first frame only announces the start; time begins to advance in the next one.
    if (_startPending) {
        _startPending = false;
        started.Raise(*this);
        return;
    }
    time += Time::unscaledDeltaTime();
    if (time < _length) return;
    if (isLooping && _length > 0.0) {
        // The overshoot is kept: length 10 and time 10.25 continue at 0.25.
        time = std::fmod(time, _length);
    } else {
        time = _length;
        _playing = false;
    }
    loopPointReached.Raise(*this);
}

}  // namespace Engine
