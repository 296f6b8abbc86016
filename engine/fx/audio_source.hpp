/*
 * Holds a sound's settings and a playing flag that Play, Stop and Awake switch; no timer here ends
 * the sound.
 */
#pragma once

#include <memory>

#include "engine/bundle/audio_clip.hpp"
#include "engine/component.hpp"

namespace Engine {

// A sound emitter's state.
class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;
    float volume = 1.0f;

    void Play() { _playing = true; }
    void Stop() { _playing = false; }
    // Disabling the component makes this false but keeps the flag, so it can read true again after
    // enabling.
    bool isPlaying() const { return _playing && enabled(); }

protected:
    void Awake() override {
        if (playOnAwake && clip) Play();
    }

private:
    bool _playing = false;
};

}  // namespace Engine
