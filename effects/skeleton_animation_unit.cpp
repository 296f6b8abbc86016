/*
 * Plays skeletal animations by enabling components and choosing an animation by object name.
 * Pausing only disables the skeletons and leaves their renderers enabled, whereas stopping
 * disables both. HasAnimation and TryPlayAnimation accept a null or unfinished skeleton and answer
 * false.
 */
#include "effects/skeleton_animation_unit.hpp"

#include "engine/game_object.hpp"

using Engine::Bonework::SkeletonAnimation;

void SkeletonAnimationUnit::Play() {
    ForEachLive(sas, kMissingSkeleton, [](SkeletonAnimation& sa) {
        // Leaves only this skeleton, before it is enabled; the loop goes on with the next one.
        if (!sa.state()) {
            Framework::Log::D::LogError(std::string(kMissingSkeleton));
            return;
        }
        sa.SetEnabled(true);
        // The result is ignored: a skeleton without an animation of that name stays enabled with
        // whatever it had.
        TryPlayAnimation(&sa, sa.gameObject()->name, sa.loop);
    });
    ForEachLive(smrs, kMissingRenderer, [](Engine::MeshRenderer& r) { r.SetEnabled(true); });
}

void SkeletonAnimationUnit::Pause() {
    ForEachLive(sas, kMissingSkeleton, [](SkeletonAnimation& sa) { sa.SetEnabled(false); });
}

void SkeletonAnimationUnit::Resume() {
    ForEachLive(sas, kMissingSkeleton, [](SkeletonAnimation& sa) { sa.SetEnabled(true); });
}

void SkeletonAnimationUnit::Stop() {
    ForEachLive(sas, kMissingSkeleton, [](SkeletonAnimation& sa) { sa.SetEnabled(false); });
    ForEachLive(smrs, kMissingRenderer, [](Engine::MeshRenderer& r) { r.SetEnabled(false); });
}

bool SkeletonAnimationUnit::HasAnimation(SkeletonAnimation* skeleton, const std::string& name) {
    if (!skeleton || !skeleton->skeleton() || !skeleton->skeleton()->data) return false;
    return skeleton->skeleton()->data->FindAnimation(name) != nullptr;
}

bool SkeletonAnimationUnit::TryPlayAnimation(SkeletonAnimation* skeleton, const std::string& name, bool loop) {
    // Looks the name up first, so SetAnimation is reached only with a name found in the skeleton's
    // data.
    if (!HasAnimation(skeleton, name) || !skeleton->state()) return false;
    skeleton->state()->SetAnimation(0, name, loop);
    return true;
}
