#pragma once

// Makes the effect player's types available to templates, with the engine's effect elements:
// "ParticleSystemPlayer" (duration, unscaled, nodes [{"delay", "duration", and per unit a list of
// object paths relative to the player's object: "psu", "au", "atu", "sas", "smrs", "iu", "ru", "tu",
// "pscu", "tlu"}]), "VideoPlayer" (id, depth, aspectRatio by number, initOnAwake, playOnAwake, loop,
// source 0 clip / 1 URL, url, mute, delay, duration), "Delay" (delayTime), "Duration" (duration),
// "FlipableCamera", "ParticleSystemNodeSkeletonAnimation".
void RegisterEffectTypes();
