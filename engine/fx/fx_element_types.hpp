#pragma once

namespace Engine {

// Makes the effect element types available to templates and scene descriptions:
// "ParticleSystem" (duration, loop, startLifetime, useUnscaledTime, playOnAwake, rateOverTime,
// emissionEnabled, startRotation3D, and startRotation/startRotationX/Y/Z as {"constant": c} or
// {"min": a, "max": b}, radians), "ParticleSystemRenderer" (renderMode and alignment by number,
// lengthScale, sortingOrder), "MeshRenderer" and "TrailRenderer" (sortingOrder; time), "Animation"
// (clip, playAutomatically, clips [{"name", "length", "loop"}]), "Animator" (speed, stateLength),
// "SkeletonAnimation" (animations [{"name", "duration"}], animationName, loop, timeScale),
// "PlayableDirector" (length, extrapolationMode by number, playOnAwake, unscaled, tracks
// [{"name", "muted", "outputs": ["AudioSource" | "Animator" | "GameObject"]}]) and "AudioSource"
// (loop, playOnAwake, mute, volume).
void RegisterFxElementTypes();

}  // namespace Engine
