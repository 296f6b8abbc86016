/*
 * Keeps started routines in one list and drives them in two passes, one for waits that are over
 * and one for the end of the frame. Launch runs a new routine at once up to its first wait, and
 * the passes carry it on through Resume, which calls Finish when the root frame is done or the
 * routine is no longer alive. A stop during a resume sets a flag and leaves the frame alone, since
 * a running coroutine must not be destroyed. Ended entries stay listed until Compact drops them
 * after a pass. The passes need a current player, which Ready reads without a check.
 */
#include "engine/routine_scheduler.hpp"

#include <algorithm>
#include <limits>

#include "engine/component.hpp"
#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"

namespace Engine {

// Frees a frame that Finish has not destroyed. Sub-routine frames go with it, as each is owned by
// a Routine object inside its parent's frame.
RoutineState::~RoutineState() {
    if (root) root.destroy();
}

RoutineScheduler::~RoutineScheduler() {
    StopAll();
    _routines.clear();
}

namespace {
// The cast is unchecked, so a host id must be that of a Component. An id that resolves to nothing
// counts as inactive.
bool HostActive(ObjectId host) {
    auto* component = static_cast<Component*>(ObjectRegistry::Resolve(host));
    return component && component->gameObject() && component->gameObject()->activeInHierarchy();
}
}  // namespace

RoutineHandle RoutineScheduler::Start(ObjectId host, Routine routine) {
    auto state = std::make_shared<RoutineState>();
    state->host = host;
    return Launch(std::move(state), std::move(routine));
}

RoutineHandle RoutineScheduler::Start(ObjectId host, Routine routine, Lifetime::Token owner) {
    auto state = std::make_shared<RoutineState>();
    state->host = host;
    state->hasOwner = true;
    state->owner = std::move(owner);
    return Launch(std::move(state), std::move(routine));
}

// Takes the frame over from `routine`, so from here on the state destroys it. Ids start at 1,
// which leaves 0 to handles of no routine. An exception thrown before the first wait leaves
// through Resume to the caller of Start, who then gets no handle.
RoutineHandle RoutineScheduler::Launch(std::shared_ptr<RoutineState> state, Routine routine) {
    state->outcome->id = _nextId++;
    state->root = routine.Release();
    RoutineHandle handle(state, state->outcome);
    if (!state->root) {
        Finish(*state);  // nothing to run: it has succeeded
        return handle;
    }
    if (!state->Alive()) {
        StopState(*state);  // its owner has gone already: it never starts
        return handle;
    }
    state->root.promise().state = state.get();
    state->current = state->root;
    // Listed before it runs, so that a StopAllOf or StopAll made during its first step reaches it.
    _routines.push_back(state);
    Resume(*state);
    return handle;
}

// Resumes the innermost frame but tests the root, since the routine has ended only when the
// outermost body has. An exception in a body is caught into its promise, so resume() returns
// normally and the flag is cleared.
void RoutineScheduler::Resume(RoutineState& state) {
    state.wait = RoutineWait::Running;
    state.resuming = true;
    state.current.resume();
    state.resuming = false;
    if (state.root.done()) {
        // Copied out first, because Finish destroys the frame that holds the promise.
        auto exception = state.root.promise().exception;
        Finish(state, exception);
        if (exception) std::rethrow_exception(exception);
    } else if (!state.Alive()) {
        // Stopped while it ran, or its owner went during a call out.
        state.stopped = true;
        Finish(state);
    }
}

// The first recorded outcome stands. A routine stopped during its last run counts as Stopped even
// if it reached its end in that run.
void RoutineScheduler::Finish(RoutineState& state, std::exception_ptr failure) {
    if (!state.stopped) state.finished = true;
    if (state.outcome->status == RoutineStatus::Running) {
        state.outcome->status = state.stopped ? RoutineStatus::Stopped
                                : failure     ? RoutineStatus::Failed
                                              : RoutineStatus::Succeeded;
        state.outcome->exception = failure;
    }
    state.operation.reset();
    state.predicate = nullptr;
    // Clearing root keeps the destructor from destroying the same frame twice.
    if (state.root && !state.resuming) {
        state.root.destroy();
        state.root = {};
    }
    // A routine waiting for this one resumes on the next frame.
    if (auto* player = Player::Current()) player->RequestFrame();
}

void RoutineScheduler::StopState(RoutineState& state) {
    if (state.finished || state.stopped) return;
    state.stopped = true;
    // One that runs right now ends when control comes back to Resume.
    if (!state.resuming) Finish(state);
}

void RoutineScheduler::Stop(const RoutineHandle& handle) {
    if (auto state = handle._state.lock()) StopState(*state);
}

// Leaves the ended entries in the list, since erasing them here would shift the indices of a pass
// that is under way.
void RoutineScheduler::StopAllOf(ObjectId host) {
    for (auto& state : _routines)
        if (state->host == host) StopState(*state);
}

void RoutineScheduler::StopAll() {
    for (auto& state : _routines) StopState(*state);
}

namespace {
// Clock sums of frame lengths carry rounding error; a deadline within a nanosecond counts as reached.
constexpr double kClockTolerance = 1e-9;
}  // namespace

bool RoutineScheduler::Ready(const RoutineState& state) const {
    const Player* player = Player::Current();
    switch (state.wait) {
        case RoutineWait::NextFrame:
            return player->frameCount() >= state.readyFrame;
        case RoutineWait::GameTime:
            // Ten frames of 0.1 add up to slightly less than 1.0, so without the tolerance a
            // one-second wait would end a frame late.
            return player->frameCount() >= state.readyFrame && player->time() + kClockTolerance >= state.until;
        case RoutineWait::RealTime:
            return player->frameCount() >= state.readyFrame && player->RealtimeNow() + kClockTolerance >= state.until;
        case RoutineWait::Until:
            return state.predicate();
        case RoutineWait::While:
            return !state.predicate();
        case RoutineWait::Operation:
            return state.operation->isDone();
        // If the other routine ended earlier in this same pass, the waiting one resumes in it too;
        // if it comes later in the list, the wait ends a frame later.
        case RoutineWait::Routine: {
            auto other = state.other.lock();
            return !other || !other->Alive();
        }
        case RoutineWait::Running:
        case RoutineWait::EndOfFrame:
            return false;
    }
    return false;
}

void RoutineScheduler::ResumeFramePass() {
    _inPass = true;
    // Routines started during the pass have already run up to their first wait: only the ones
    // present when the pass began are looked at.
    const std::size_t count = _routines.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Refers to the state itself and not to the list's slot, so it stays valid when a routine
        // started during the pass makes the vector grow.
        RoutineState& state = *_routines[i];
        if (state.finished || state.stopped) continue;
        // An inactive host ends the routine for good; activating the host again does not bring it
        // back.
        if (!state.Alive() || !HostActive(state.host)) {
            StopState(state);
            continue;
        }
        // A throwing predicate is logged here as well, and its routine keeps its wait and is
        // tested again in the next pass.
        try {
            if (Ready(state)) Resume(state);
        } catch (...) {
            Debug::LogException(std::current_exception());
        }
    }
    _inPass = false;
    Compact();
}

// Each entry is visited once, so a routine that waits for the end of the frame again inside this
// pass resumes in the next one.
void RoutineScheduler::ResumeEndOfFramePass() {
    _inPass = true;
    const std::size_t count = _routines.size();
    for (std::size_t i = 0; i < count; ++i) {
        RoutineState& state = *_routines[i];
        if (state.finished || state.stopped || state.wait != RoutineWait::EndOfFrame) continue;
        if (!state.Alive() || !HostActive(state.host)) {
            StopState(state);
            continue;
        }
        try {
            Resume(state);
        } catch (...) {
            Debug::LogException(std::current_exception());
        }
    }
    _inPass = false;
    Compact();
}

void RoutineScheduler::Compact() {
    // One whose owner went is ended first, so that its handles tell it was stopped.
    for (auto& state : _routines)
        if (!state->Alive()) StopState(*state);
    std::erase_if(_routines, [](const std::shared_ptr<RoutineState>& s) { return !s->Alive(); });
}

// Predicates have to be polled, so Until and While need every frame. Timed waits are left to the
// two deadline queries, and a wait for a routine relies on the frame that Finish requests.
bool RoutineScheduler::NeedsNextFrame() const {
    for (const auto& state : _routines) {
        if (!state->Alive()) continue;
        switch (state->wait) {
            case RoutineWait::NextFrame:
            case RoutineWait::EndOfFrame:
            case RoutineWait::Until:
            case RoutineWait::While:
                return true;
            default:
                break;
        }
    }
    return false;
}

std::optional<double> RoutineScheduler::NextGameDeadline() const {
    std::optional<double> earliest;
    // Infinity stands in until a first deadline is found: 5.0 and then 3.5 give 3.5, and no timed
    // wait gives an empty result.
    for (const auto& state : _routines)
        if (state->Alive() && state->wait == RoutineWait::GameTime)
            earliest = std::min(earliest.value_or(std::numeric_limits<double>::infinity()), state->until);
    return earliest;
}

std::optional<double> RoutineScheduler::NextRealDeadline() const {
    std::optional<double> earliest;
    for (const auto& state : _routines)
        if (state->Alive() && state->wait == RoutineWait::RealTime)
            earliest = std::min(earliest.value_or(std::numeric_limits<double>::infinity()), state->until);
    return earliest;
}

std::size_t RoutineScheduler::Count() const {
    return std::count_if(_routines.begin(), _routines.end(),
                         [](const std::shared_ptr<RoutineState>& s) { return s->Alive(); });
}

}  // namespace Engine
