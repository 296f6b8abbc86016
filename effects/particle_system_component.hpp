#pragma once

#include <cstdint>

#include "engine/component.hpp"
#include "engine/delegate.hpp"

enum class ParticleSystemMode : std::int32_t { Once = 0, Loop = 1 };

// Base of the scripted parts of an effect (a video, say). The default preparation is immediate;
// the default play answers a run time of 0 and the other operations do nothing.
class ParticleSystemComponent : public Engine::Component {
public:
    float delay = 0.0f;
    float duration = 0.0f;
    // Called with the component once it is prepared; written by its unit.
    Engine::Delegate<void(ParticleSystemComponent*)> onPrepared;

    bool isPreparing() const { return _isPreparing; }
    bool isPrepared() const { return _isPrepared; }

    virtual void Prepare();
    virtual float Play(ParticleSystemMode mode);
    virtual void Pause() {}
    virtual void Resume() {}
    virtual void Seek(float offset) { (void)offset; }
    virtual void Stop() {}
    virtual void Flip(int dir) { (void)dir; }

protected:
    // Marks the component prepared and tells `onPrepared`.
    void NotifyPrepared();

    bool _isPreparing = false;
    bool _isPrepared = false;
};
