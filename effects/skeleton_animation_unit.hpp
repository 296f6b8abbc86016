#pragma once

#include <string>

#include "effects/unit_list.hpp"
#include "engine/fx/bonework/skeleton_animation.hpp"
#include "engine/fx/renderer.hpp"

// The skeletal animations of an effect node and the mesh renderers that draw them.
struct SkeletonAnimationUnit {
    static constexpr std::string_view kMissingSkeleton = "特效SkeletonAnimation异常";
    static constexpr std::string_view kMissingRenderer = "特效MeshRenderer异常";

    UnitList<Engine::Bonework::SkeletonAnimation> sas;
    UnitList<Engine::MeshRenderer> smrs;

    // Each skeleton plays, on track 0, the animation named like its object (when it has one), then
    // the renderers are enabled.
    void Play();
    void Pause();   // disable each skeleton
    void Resume();  // enable each skeleton
    void Stop();    // disable each skeleton, then each renderer

    static bool HasAnimation(Engine::Bonework::SkeletonAnimation* skeleton, const std::string& name);
    static bool TryPlayAnimation(Engine::Bonework::SkeletonAnimation* skeleton, const std::string& name, bool loop);
};
