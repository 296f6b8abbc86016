/*
 * Runs a list of nodes as one effect. Play attaches the nodes to this component, then starts them
 * now or, when already playing, stops them and starts again after a short wait. One timer,
 * invokeID, serves both for that restart and for the automatic stop, so StartNow clears it before
 * arming it again. Preparation travels the other way: each node reports to OnNodePrepared, which
 * passes on the news once the whole list is ready.
 */
#include "effects/particle_system_player.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/game_object.hpp"
#include "framework/core/exec.hpp"

namespace {

// The engine's approximate float comparison, against the smallest positive float.
bool ApproximatelyZeroDuration(float duration) {
    const float tiny = std::numeric_limits<float>::denorm_min();
    // For 0 the difference is one `tiny`, below the tolerance of eight, so it matches; for 0.001
    // the tolerance is about 1e-9, so it does not.
    const float tolerance = std::max(1e-6f * std::fabs(duration), 8.0f * tiny);
    return std::fabs(duration - tiny) < tolerance;
}

}  // namespace

void ParticleSystemPlayer::Awake() {
    _facing = 1;
    for (const AuthoredNode& authored : authoredNodes) nodes.push_back(authored.Resolve(*gameObject()));
    authoredNodes.clear();
    AttachNodes();
}

void ParticleSystemPlayer::OnDestroy() {
    Stop();
    DetachNodes();
}

void ParticleSystemPlayer::AttachNodes() {
    for (ParticleSystemNode& node : nodes) {
        node.SetHost(this);
        node.unscaled = _unscaled;
    }
}

void ParticleSystemPlayer::DetachNodes() {
    for (ParticleSystemNode& node : nodes) node.Detach();
}

void ParticleSystemPlayer::Play(ParticleSystemMode mode) {
    AttachNodes();
    if (_isPlaying) {
        Stop();
        // Scheduled after Stop, which would cancel it, and in real time even for an effect that
        // follows game time.
        invokeID.Schedule(Engine::Action(this, [this, mode] { StartNow(mode); }), kRestartDelay, true);
    } else {
        StartNow(mode);
    }
    // Set for the waiting restart too, since Stop has just cleared it; Pause and Resume act only
    // while it is set.
    _isPlaying = true;
}

void ParticleSystemPlayer::StartNow(ParticleSystemMode mode) {
    for (ParticleSystemNode& node : nodes) node.Play(mode);
    invokeID.Cancel();
    if (mode == ParticleSystemMode::Once)
        invokeID.Schedule(Engine::Action::Bind<&ParticleSystemPlayer::Stop>(this), duration, _unscaled);
}

void ParticleSystemPlayer::Pause() {
    if (!_isPlaying || _isPaused) return;
    invokeID.Hold();
    _isPaused = true;
    for (ParticleSystemNode& node : nodes) node.Pause();
}

void ParticleSystemPlayer::Resume() {
    if (!_isPlaying || !_isPaused) return;
    _isPaused = false;
    for (ParticleSystemNode& node : nodes) node.Resume();
    invokeID.Release();
}

void ParticleSystemPlayer::Seek(float offset) {
    // Each node counts from its own start, so an offset of 2 s is 1.5 s for a node delayed by 0.5
    // s.
    for (ParticleSystemNode& node : nodes) node.Seek(offset - node.delay);
}

void ParticleSystemPlayer::Stop() {
    // Must run before the flags are cleared, because Resume returns early unless the effect is
    // playing and paused.
    if (_isPaused) Resume();
    for (ParticleSystemNode& node : nodes) node.Stop();
    invokeID.Cancel();
    _isPlaying = false;
    _isPaused = false;
}

void ParticleSystemPlayer::Prepare() {
    // An effect that is already prepared returns without calling onPrepared. That includes an
    // empty list and one whose nodes have no component unit.
    if (isPreparing() || isPrepared()) return;
    AttachNodes();
    for (ParticleSystemNode& node : nodes) {
        node.onPrepared = Engine::Delegate<void(ParticleSystemNode*)>::Bind<&ParticleSystemPlayer::OnNodePrepared>(this);
        node.Prepare();
    }
}

void ParticleSystemPlayer::OnNodePrepared(ParticleSystemNode*) {
    // With two nodes to wait for, the first report finds the other unprepared and does nothing;
    // the second one fires the callback.
    if (isPrepared()) Framework::Exec::Ex(onPrepared, this);
}

bool ParticleSystemPlayer::isPreparing() const {
    return std::any_of(nodes.begin(), nodes.end(), [](const ParticleSystemNode& n) { return n.isPreparing(); });
}

bool ParticleSystemPlayer::isPrepared() const {
    return std::all_of(nodes.begin(), nodes.end(), [](const ParticleSystemNode& n) { return n.isPrepared(); });
}

void ParticleSystemPlayer::SetUnscaled(bool value) {
    _unscaled = value;
    for (ParticleSystemNode& node : nodes) node.unscaled = value;
}

void ParticleSystemPlayer::SetSortingOrder(int value) {
    if (value == _sortingOrder) return;
    _sortingOrder = value;
    for (ParticleSystemNode& node : nodes) node.SetSortingOrder(value);
}

void ParticleSystemPlayer::SetFacing(int value) {
    if (value == _facing) return;
    _facing = value;
    for (ParticleSystemNode& node : nodes) node.SetFacing(value);
}

void ParticleSystemPlayer::Init() {
    DetachNodes();
    nodes.clear();
}

void ParticleSystemPlayer::Optimize() {
    // Erasing moves the nodes that stay, while their timers and callbacks hold the old addresses,
    // so these are dropped first.
    DetachNodes();
    std::erase_if(nodes, [](const ParticleSystemNode& n) { return ApproximatelyZeroDuration(n.duration); });
    AttachNodes();
}

void ParticleSystemPlayer::Commit() {
    // Starts from the present value, so it only grows: a duration of 1 with a node of delay 0.5
    // and duration 2 becomes 2.5.
    for (const ParticleSystemNode& node : nodes) duration = std::max(duration, node.delay + node.duration);
}
