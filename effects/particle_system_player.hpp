#pragma once

#include <cstdint>
#include <vector>

#include "effects/authored_node.hpp"
#include "effects/held_timer.hpp"
#include "effects/particle_system_node.hpp"
#include "engine/component.hpp"

// Plays an effect's node tree as one thing: starts, pauses, resumes, seeks, stops, mirrors and
// re-sorts every node together. Timers follow game time, or real time with `unscaled`. A pause
// holds every pending timer (the player's automatic stop or restart, the nodes' delayed starts and
// stops) and a resume schedules each again for the time it had left.
class ParticleSystemPlayer : public Engine::Component {
public:
    static constexpr float kRestartDelay = 0.05f;

    Engine::Delegate<void(ParticleSystemPlayer*)> onPrepared;
    float duration = 0.0f;
    // Nodes hold timers and callbacks into themselves: change the list through Init and Optimize,
    // or while the effect is stopped and unprepared.
    std::vector<ParticleSystemNode> nodes;
    HeldTimer invokeID;  // the pending automatic stop or delayed restart
    // Nodes of a template, resolved against the effect's tree and added to `nodes` when it wakes.
    std::vector<AuthoredNode> authoredNodes;

    void Play(ParticleSystemMode particleSystemMode);
    void Pause();
    void Resume();
    void Seek(float offset);
    void Stop();
    void Prepare();

    bool isPreparing() const;
    bool isPrepared() const;
    bool isPlaying() const { return _isPlaying; }
    bool isPaused() const { return _isPaused; }
    bool unscaled() const { return _unscaled; }
    void SetUnscaled(bool value);
    int sortingOrder() const { return _sortingOrder; }
    void SetSortingOrder(int value);
    int facing() const { return _facing; }
    void SetFacing(int value);

    // Authoring: an empty node list; without nodes of zero duration; the run time raised to cover
    // every node.
    void Init();
    void Optimize();
    void Commit();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void StartNow(ParticleSystemMode mode);
    void OnNodePrepared(ParticleSystemNode* node);
    void AttachNodes();
    void DetachNodes();

    bool _unscaled = false;
    bool _isPlaying = false;
    bool _isPaused = false;
    int _sortingOrder = 0;
    int _facing = 1;
};
