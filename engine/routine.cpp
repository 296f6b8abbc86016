/*
 * Turns each co_await in a routine into a record in its RoutineState: the kind of wait and the
 * frame, time, predicate, operation or routine that ends it. The scheduler reads that record later
 * and resumes state->current, the innermost suspended frame. A sub-routine shares its parent's
 * state, and current moves down to the child and back up as control is handed between them. A
 * frame gets its state from the scheduler or from its awaiting parent before its body runs.
 */
#include "engine/routine.hpp"

#include "engine/player.hpp"
#include "engine/routine_scheduler.hpp"
#include "engine/world.hpp"

namespace Engine {
namespace {
Player& CurrentPlayer() {
    auto* player = Player::Current();
    if (!player) throw std::logic_error("routines need a running player");
    return *player;
}
}  // namespace

// The child needs the state before it runs, as its own first wait writes to it. Returning the
// child's handle starts it in place of the parent without nesting another resume call.
std::coroutine_handle<> Routine::SubRoutineAwaiter::await_suspend(Handle parent) noexcept {
    auto& promise = child.promise();
    promise.continuation = parent;
    promise.state = parent.promise().state;
    if (promise.state) promise.state->current = child;
    return child;
}

void Routine::SubRoutineAwaiter::await_resume() const {
    if (child && child.promise().exception) std::rethrow_exception(child.promise().exception);
}

// A root frame has no continuation, so the no-op handle gives control back to the scheduler's
// resume call. The frame stays suspended at its end, where done() is true and the promise can
// still be read.
std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(Handle self) noexcept {
    auto& promise = self.promise();
    if (promise.continuation) {
        if (promise.state) promise.state->current = promise.continuation;
        return promise.continuation;
    }
    return std::noop_coroutine();
}

namespace {
using Awaiter = Routine::promise_type::WaitAwaiter;

// Clears what an earlier wait left behind, so that no old predicate or operation is kept alive by
// the new one.
Awaiter Suspend(Routine::promise_type& promise, RoutineWait wait) {
    RoutineState* state = promise.state;
    if (!state) throw std::logic_error("a routine must be started with StartCoroutine before it waits");
    state->current = Routine::Handle::from_promise(promise);
    state->wait = wait;
    state->predicate = nullptr;
    state->operation.reset();
    state->other.reset();
    return Awaiter{false};
}
}  // namespace

Awaiter Routine::promise_type::await_transform(NextFrame) {
    auto a = Suspend(*this, RoutineWait::NextFrame);
    state->readyFrame = CurrentPlayer().frameCount() + 1;
    return a;
}

Awaiter Routine::promise_type::await_transform(EndOfFrame) { return Suspend(*this, RoutineWait::EndOfFrame); }

// Both limits must be met. Half a second asked for at time 2.0 in frame 10 gives until 2.5 and
// readyFrame 11, and a wait of zero seconds still takes one frame.
Awaiter Routine::promise_type::await_transform(WaitForSeconds wait) {
    auto a = Suspend(*this, RoutineWait::GameTime);
    state->until = CurrentPlayer().time() + wait.seconds;
    state->readyFrame = CurrentPlayer().frameCount() + 1;
    return a;
}

Awaiter Routine::promise_type::await_transform(WaitForSecondsRealtime wait) {
    auto a = Suspend(*this, RoutineWait::RealTime);
    state->until = CurrentPlayer().RealtimeNow() + wait.seconds;
    state->readyFrame = CurrentPlayer().frameCount() + 1;
    return a;
}

Awaiter Routine::promise_type::await_transform(WaitUntil wait) {
    if (wait.predicate && wait.predicate()) return Awaiter{true};
    auto a = Suspend(*this, RoutineWait::Until);
    state->predicate = std::move(wait.predicate);
    return a;
}

// An empty predicate counts as false, so the wait is over at once.
Awaiter Routine::promise_type::await_transform(WaitWhile wait) {
    if (!wait.predicate || !wait.predicate()) return Awaiter{true};
    auto a = Suspend(*this, RoutineWait::While);
    state->predicate = std::move(wait.predicate);
    return a;
}

Awaiter Routine::promise_type::await_transform(const std::shared_ptr<AsyncOperation>& operation) {
    if (!operation || operation->isDone()) return Awaiter{true};
    auto a = Suspend(*this, RoutineWait::Operation);
    state->operation = operation;
    return a;
}

// How the other routine ended is not passed on: after a failure the waiting one resumes as after a
// success.
Awaiter Routine::promise_type::await_transform(const RoutineHandle& other) {
    if (!other.IsRunning()) return Awaiter{true};
    auto a = Suspend(*this, RoutineWait::Routine);
    state->other = other._state;
    return a;
}

Routine::promise_type::CalloutAwaiter Routine::promise_type::await_transform(Callout callout) {
    if (!state) throw std::logic_error("a routine must be started with StartCoroutine before it calls out");
    return CalloutAwaiter{state, std::move(callout.call)};
}

// Returning false resumes the routine at once, true leaves it suspended.
bool Routine::promise_type::CalloutAwaiter::await_suspend(Handle self) {
    state->current = self;
    state->wait = RoutineWait::Running;
    if (!state->Alive()) return true;  // stopped already: no more calls out
    // The call may destroy this awaiter's routine frame only by ending the routine, which the
    // scheduler does once control is back with it: until then everything here stays alive.
    const Action running = std::move(call);
    if (running) running();
    return !state->Alive();  // suspended for good: the scheduler ends it
}

RoutineStatus RoutineHandle::Status() const {
    if (!_outcome) return RoutineStatus::Stopped;
    if (_outcome->status != RoutineStatus::Running) return _outcome->status;
    // Its owner may have gone since the scheduler last looked.
    auto state = _state.lock();
    return state && state->Alive() ? RoutineStatus::Running : RoutineStatus::Stopped;
}

void RoutineHandle::Stop() const {
    if (auto* player = Player::Current()) player->world().routines().Stop(*this);
}

}  // namespace Engine
