/*
 * Runs one branch of an effect: a start that may be delayed, an automatic stop in Once mode, and
 * each operation passed on to the units that are present. Play starts at once or arms invokeID;
 * StartNow then clears that id and arms stopInvokeID. Pause and Resume look at invokeID to tell a
 * node still waiting to start from one whose units are running.
 */
#include "effects/particle_system_node.hpp"

#include "framework/core/exec.hpp"

// The callback captures this node's address, and with a host it is bound to the host's life rather
// than the node's, so Detach has to cancel the timers before the node moves.
Engine::Action ParticleSystemNode::Call(void (ParticleSystemNode::*member)()) {
    if (Engine::Component* host = _host.Get()) return Engine::Action(host, [this, member] { (this->*member)(); });
    return Engine::Action(_lifetime.token(), [this, member] { (this->*member)(); });
}

void ParticleSystemNode::Play(ParticleSystemMode mode) {
    particleSystemMode = mode;
    if (delay == 0.0f) {
        StartNow();
        return;
    }
    invokeID.Schedule(Call(&ParticleSystemNode::StartNow), delay, unscaled);
}

void ParticleSystemNode::StartNow() {
    // The start is no longer pending; a leftover id would make Pause hold a finished timer and
    // leave the units running.
    invokeID.id = 0;
    // With delay 0.5 and duration 2, the stop comes 2.5 seconds after Play.
    if (particleSystemMode == ParticleSystemMode::Once)
        stopInvokeID.Schedule(Call(&ParticleSystemNode::Stop), duration, unscaled);
    if (psu) psu->Play();
    if (au) au->Play();
    if (atu) atu->Play();
    if (sau) sau->Play();
    if (ru) ru->Play();
    if (tu) tu->Play();
    if (iu) iu->Play();
    if (pscu) pscu->Play(particleSystemMode);
    if (tlu) tlu->Play();
}

void ParticleSystemNode::Pause() {
    if (invokeID.id != 0) {
        invokeID.Hold();
        return;
    }
    stopInvokeID.Hold();
    if (psu) psu->Pause();
    if (au) au->Pause();
    if (atu) atu->Pause();
    if (sau) sau->Pause();
    if (pscu) pscu->Pause();
    if (tlu) tlu->Pause();
}

void ParticleSystemNode::Resume() {
    // A held start means the units never began, so there is nothing else to resume.
    if (invokeID.held()) {
        invokeID.Release();
        return;
    }
    if (psu) psu->Resume();
    if (au) au->Resume();
    if (atu) atu->Resume();
    if (sau) sau->Resume();
    if (pscu) pscu->Resume();
    if (tlu) tlu->Resume();
    stopInvokeID.Release();
}

void ParticleSystemNode::Seek(float t) {
    if (t < 0.0f) return;
    if (psu) psu->Seek(t);
    if (au) au->Seek(t);
    if (pscu) pscu->Seek(t);
    if (tlu) tlu->Seek(t);
}

void ParticleSystemNode::Stop() {
    invokeID.Cancel();
    stopInvokeID.Cancel();
    if (psu) psu->Stop();
    if (au) au->Stop();
    if (atu) atu->Stop();
    if (sau) sau->Stop();
    if (ru) ru->Stop();
    if (tu) tu->Stop();
    if (iu) iu->Stop();
    if (pscu) pscu->Stop();
    if (tlu) tlu->Stop();
}

void ParticleSystemNode::Prepare() {
    // A repeated call while preparing or once prepared does nothing, and onPrepared is not called
    // again.
    if (!pscu || pscu->isPreparing() || pscu->isPrepared()) return;
    pscu->onPrepared = Engine::Delegate<void(ParticleSystemComponentUnit*)>(
        _lifetime.token(), [this](ParticleSystemComponentUnit* unit) {
            if (unit->isPrepared()) Framework::Exec::Ex(onPrepared, this);
        });
    pscu->Prepare();
}

void ParticleSystemNode::SetSortingOrder(int order) {
    if (psu) psu->SetSortingOrder(order);
    if (ru) ru->SetSortingOrder(order);
}

void ParticleSystemNode::SetFacing(int facing) {
    if (psu) psu->SetFacing(facing);
    if (pscu) pscu->Flip(facing);
}

void ParticleSystemNode::Detach() {
    invokeID.Cancel();
    stopInvokeID.Cancel();
    if (pscu) pscu->Detach();
}
