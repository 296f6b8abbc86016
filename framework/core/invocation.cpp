/*
 * Runs callbacks after a delay, once or repeatedly, on the real-time or the game clock. The Invoke
 * forms all lead to Schedule, which fills a record, appends it to `invokeInfoList` and returns its
 * id. Tick, called from Update, runs the records that are due and marks the spent ones dirty;
 * Cancel only sets the same mark. RemoveFinished then clears the marked records, returns them to
 * the pool and ends their process steps. Without an active instance nothing is scheduled and the
 * id is 0.
 */
#include "framework/core/invocation.hpp"

#include <algorithm>
#include <limits>

#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/time.hpp"
#include "framework/core/process.hpp"

namespace Framework {

// Readies a record for reuse and lets go of what its callback and arguments hold. Every delegate
// must be emptied: IsDead and Call take the first one that is set, so a leftover `invoke` would
// run in place of a newly stored `invokeWithInt`. The id, times, interval and loop are left, since
// Schedule overwrites them.
void Invocation::InvokeInfo::Clear() {
    invoke = {};
    invokeWithInt = {};
    intParam = 0;
    invokeWithUint = {};
    uintParam = 0;
    invokeWithFloat = {};
    floatParam = 0.0f;
    invokeWithParam = {};
    param.reset();
    invokeWithParams = {};
    args.clear();
    dirty = false;
    unscaled = true;
}

// Must test the delegates in the same order as Call, so that both speak of the same one. A record
// with no delegate set is not dead: Call does nothing for it and its runs are still counted down.
bool Invocation::InvokeInfo::IsDead() const {
    if (invoke) return invoke.IsDead();
    if (invokeWithInt) return invokeWithInt.IsDead();
    if (invokeWithUint) return invokeWithUint.IsDead();
    if (invokeWithFloat) return invokeWithFloat.IsDead();
    if (invokeWithParam) return invokeWithParam.IsDead();
    if (invokeWithParams) return invokeWithParams.IsDead();
    return false;
}

// The delegate runs in place, inside the record. That holds even if the callback cancels its own
// id, because Cancel only marks the record and Clear waits until Tick has finished its walk.
void Invocation::InvokeInfo::Call() const {
    if (invoke)
        invoke.InvokeUnchecked();
    else if (invokeWithInt)
        invokeWithInt.InvokeUnchecked(intParam);
    else if (invokeWithUint)
        invokeWithUint.InvokeUnchecked(uintParam);
    else if (invokeWithFloat)
        invokeWithFloat.InvokeUnchecked(floatParam);
    else if (invokeWithParam)
        invokeWithParam.InvokeUnchecked(param);
    else if (invokeWithParams)
        invokeWithParams.InvokeUnchecked(args);
}

// Only stores the callback and its delay in this node; nothing is queued or started here.
InvocationNode& InvocationNode::Schedule(const Engine::Action& a, float d) {
    action = a;
    delay = d;
    return *this;
}

// Links a new node behind this one, in place of any earlier `next`, and returns the new node
// rather than this one, so that chained calls extend the chain at its end.
InvocationNode& InvocationNode::Before(const Engine::Action& a, float d) {
    next = Invocation::Chain();
    return next->Schedule(a, d);
}

// Takes a node from the instance's pool, or allocates one when there is no instance, so a chain
// can be built in either case.
std::unique_ptr<Invocation::Node> Invocation::Chain() {
    if (Invocation* self = instance()) return self->nodePools.Get();
    return std::make_unique<Node>();
}

// The common path of all the scheduling forms. `set` stores the one delegate and its argument in a
// cleared record; everything else is filled in here. A `loop` of 1 runs once and 3 runs three
// times, while zero or a negative number repeats until cancelled or until the receiver is dead.
template <class Set>
std::uint32_t Invocation::Schedule(float delay, bool unscaled, int loop, float interval, int processID, Set&& set) {
    Invocation* self = instance();
    if (!_active || !self) return 0;
    std::unique_ptr<InvokeInfo> record;
    if (self->infoPool.empty()) {
        record = std::make_unique<InvokeInfo>();
    } else {
        record = std::move(self->infoPool.front());
        self->infoPool.pop_front();
    }
    // Ids start again at 1 after LastId, so 0 stays free to mean "no call".
    self->id = self->id >= LastId ? 1 : self->id + 1;
    record->id = self->id;
    set(*record);
    const double now = unscaled ? Engine::Time::unscaledTime() : Engine::Time::time();
    // Both times start out equal and only the second moves on: scheduled at 10 with delay 0.5 and
    // interval 0.25, the call is due at 10.5, then 10.75, then 11.
    record->firstInvokeTime = now + delay;
    record->nextInvokeTime = now + delay;
    record->interval = interval;
    record->loop = loop;
    record->unscaled = unscaled;
    if (processID != 0) record->processID = processID;
    // Read now, because `record` is empty once it has been moved into the list.
    const std::uint32_t given = record->id;
    self->invokeInfoList.push_back(std::move(record));
    // Follows the push, so the call is already queued when the step is reported as under way.
    if (processID > 0) Process::Processing(processID);
    // Tick switches itself off when the list runs empty; each new record switches it on again.
    self->_tickOn = true;
    return given;
}

std::uint32_t Invocation::Invoke(const Engine::Action& invoke, float delay, bool unscaled) {
    return Schedule(delay, unscaled, 1, 0.0f, 0, [&](InvokeInfo& r) { r.invoke = invoke; });
}
std::uint32_t Invocation::Invoke(const Engine::Delegate<void(std::int32_t)>& invoke, std::int32_t arg, float delay,
                                 bool unscaled) {
    return Schedule(delay, unscaled, 1, 0.0f, 0, [&](InvokeInfo& r) {
        r.invokeWithInt = invoke;
        r.intParam = arg;
    });
}
std::uint32_t Invocation::Invoke(const Engine::Delegate<void(std::uint32_t)>& invoke, std::uint32_t arg, float delay,
                                 bool unscaled) {
    return Schedule(delay, unscaled, 1, 0.0f, 0, [&](InvokeInfo& r) {
        r.invokeWithUint = invoke;
        r.uintParam = arg;
    });
}
std::uint32_t Invocation::Invoke(const Engine::Delegate<void(float)>& invoke, float arg, float delay, bool unscaled) {
    return Schedule(delay, unscaled, 1, 0.0f, 0, [&](InvokeInfo& r) {
        r.invokeWithFloat = invoke;
        r.floatParam = arg;
    });
}
// `param` is taken by value and moved into the record, which keeps it until the call has finished
// or been cancelled.
std::uint32_t Invocation::Invoke(const Engine::Delegate<void(const std::any&)>& invoke, std::any param, float delay,
                                 bool unscaled) {
    return Schedule(delay, unscaled, 1, 0.0f, 0, [&](InvokeInfo& r) {
        r.invokeWithParam = invoke;
        r.param = std::move(param);
    });
}
std::uint32_t Invocation::Invoke(const Engine::Delegate<void(const ObjectArray&)>& invoke, float delay, bool unscaled,
                                 ObjectArray args) {
    return Schedule(delay, unscaled, 1, 0.0f, 0, [&](InvokeInfo& r) {
        r.invokeWithParams = invoke;
        r.args = std::move(args);
    });
}
// Without a clock flag the call follows real time.
std::uint32_t Invocation::Invoke(const Engine::Delegate<void(const ObjectArray&)>& invoke, float delay,
                                 ObjectArray args) {
    return Invoke(invoke, delay, true, std::move(args));
}
// Ties the call to a process step: Schedule reports the step as under way when `processID` is
// positive, and RemoveFinished reports it done once the record is removed.
std::uint32_t Invocation::InvokeAndProcess(const Engine::Action& invoke, float delay, int processID, bool unscaled) {
    return Schedule(delay, unscaled, 1, 0.0f, processID, [&](InvokeInfo& r) { r.invoke = invoke; });
}

std::uint32_t Invocation::InvokeNextFrame(const Engine::Delegate<void(const ObjectArray&)>& invoke, bool unscaled,
                                          ObjectArray args) {
    return Invoke(invoke, NextFrameDelay, unscaled, std::move(args));
}
std::uint32_t Invocation::InvokeNextFrame(const Engine::Delegate<void(const ObjectArray&)>& invoke, ObjectArray args) {
    return Invoke(invoke, NextFrameDelay, true, std::move(args));
}
// The flag of the no-argument next-frame forms is accepted but these calls always follow the
// real-time clock, so they come also while the game is paused.
std::uint32_t Invocation::InvokeNextFrame(const Engine::Action& invoke, bool) {
    return Invoke(invoke, NextFrameDelay, true);
}
std::uint32_t Invocation::InvokeNextFrameAndProcess(const Engine::Action& invoke, int processID, bool) {
    return InvokeAndProcess(invoke, NextFrameDelay, processID, true);
}

std::uint32_t Invocation::InvokeRepeating(const Engine::Action& invoke, float delay, float interval, int loop,
                                          bool unscaled) {
    return Schedule(delay, unscaled, loop, interval, 0, [&](InvokeInfo& r) { r.invoke = invoke; });
}
// The argument is stored once and handed over unchanged at each run, as in the other repeating
// forms.
std::uint32_t Invocation::InvokeRepeating(const Engine::Delegate<void(std::int32_t)>& invoke, std::int32_t arg,
                                          float delay, float interval, int loop, bool unscaled) {
    return Schedule(delay, unscaled, loop, interval, 0, [&](InvokeInfo& r) {
        r.invokeWithInt = invoke;
        r.intParam = arg;
    });
}
std::uint32_t Invocation::InvokeRepeating(const Engine::Delegate<void(std::uint32_t)>& invoke, std::uint32_t arg,
                                          float delay, float interval, int loop, bool unscaled) {
    return Schedule(delay, unscaled, loop, interval, 0, [&](InvokeInfo& r) {
        r.invokeWithUint = invoke;
        r.uintParam = arg;
    });
}
std::uint32_t Invocation::InvokeRepeating(const Engine::Delegate<void(float)>& invoke, float arg, float delay,
                                          float interval, int loop, bool unscaled) {
    return Schedule(delay, unscaled, loop, interval, 0, [&](InvokeInfo& r) {
        r.invokeWithFloat = invoke;
        r.floatParam = arg;
    });
}
std::uint32_t Invocation::InvokeRepeating(const Engine::Delegate<void(const std::any&)>& invoke, std::any arg,
                                          float delay, float interval, int loop, bool unscaled) {
    return Schedule(delay, unscaled, loop, interval, 0, [&](InvokeInfo& r) {
        r.invokeWithParam = invoke;
        r.param = std::move(arg);
    });
}
std::uint32_t Invocation::InvokeRepeating(const Engine::Delegate<void(const ObjectArray&)>& invoke, float delay,
                                          float interval, int loop, bool unscaled, ObjectArray args) {
    return Schedule(delay, unscaled, loop, interval, 0, [&](InvokeInfo& r) {
        r.invokeWithParams = invoke;
        r.args = std::move(args);
    });
}
// The short form repeats without end, on real time.
std::uint32_t Invocation::InvokeRepeating(const Engine::Delegate<void(const ObjectArray&)>& invoke, float delay,
                                          float interval, ObjectArray args) {
    return InvokeRepeating(invoke, delay, interval, -1, true, std::move(args));
}

// Marks the record instead of erasing it, because the caller may be a callback running inside
// Tick's walk over the list. A marked record is not run again, and the next sweep removes it. If
// it carried a process step, that sweep ends the step just as a completed call would.
void Invocation::Cancel(std::uint32_t& id) {
    if (id == 0) return;
    if (Invocation* self = instance()) {
        for (auto& record : self->invokeInfoList) {
            if (record->id == id) {
                record->dirty = true;
                self->_anyDirty = true;
                break;
            }
        }
    }
    // Cleared even when no record was found, so a second Cancel does nothing and cannot strike a
    // later call that was given the same number after the ids started over.
    id = 0;
}

// The vector keeps its length; its entries become 0.
void Invocation::Cancel(std::vector<std::uint32_t>* ids) {
    if (!ids) return;
    for (std::uint32_t& id : *ids) Cancel(id);
}

// Marks every pending call, whoever scheduled it; the ids held by callers are not reset.
void Invocation::Cancel() {
    Invocation* self = instance();
    if (!self) return;
    for (auto& record : self->invokeInfoList) record->dirty = true;
    self->_anyDirty = !self->invokeInfoList.empty();
}

// Makes one pass over the records in the order they were scheduled, not by due time. Each record
// runs at most once per pass, however late it is.
void Invocation::Tick() {
    if (!_active || !_tickOn) return;
    // Both clocks are read once, so every record in the pass is measured against the same moment.
    const double realNow = Engine::Time::unscaledTime();
    const double gameNow = Engine::Time::time();
    // The length is read at every step: calls scheduled by callbacks run later in this same tick.
    for (std::size_t i = 0; i < invokeInfoList.size(); ++i) {
        InvokeInfo& record = *invokeInfoList[i];  // records stay put while callbacks add more
        if (record.dirty) continue;
        const double now = record.unscaled ? realNow : gameNow;
        if (now < record.firstInvokeTime || now < record.nextInvokeTime) continue;
        // Counted from the due time, not from now, so late frames do not shift the rhythm. A call
        // due at 1.0 with interval 0.1 that first gets its turn at 1.35 runs once in that tick,
        // then again in the following ticks until its due time has caught up. Moved on before the
        // call, so the callback already finds the next time in place.
        record.nextInvokeTime += record.interval;
        if (record.IsDead()) {
            // A receiver that has been destroyed ends the call for good, even with runs left.
            record.dirty = true;
            _anyDirty = true;
        } else {
            record.Call();
        }
        // Counts down after the run: 3 becomes 2, 1 and then 0, which ends the record. Numbers
        // below 1 are never counted.
        if (record.loop > 0 && --record.loop == 0) {
            record.dirty = true;
            _anyDirty = true;
        }
    }
    // Left until the walk is over, since removal moves records to other positions.
    if (_anyDirty) RemoveFinished();
    // Tested after the removal, whose step events may have scheduled new calls; those must keep
    // the ticking on.
    if (invokeInfoList.empty()) _tickOn = false;
}

// Closes the gaps in the list while keeping the order of the remaining records, then recycles the
// marked ones.
void Invocation::RemoveFinished() {
    // Reset first, so that a Cancel made by a listener further down sets it again for the next
    // tick.
    _anyDirty = false;
    std::size_t kept = 0;
    // With A, B and C where B is marked, A stays, B goes to `_finished`, C moves to position 1 and
    // the list is cut to 2.
    for (std::size_t i = 0; i < invokeInfoList.size(); ++i) {
        if (invokeInfoList[i]->dirty)
            _finished.push_back(std::move(invokeInfoList[i]));
        else if (kept != i)
            invokeInfoList[kept++] = std::move(invokeInfoList[i]);
        else
            ++kept;
    }
    invokeInfoList.resize(kept);
    for (auto& record : _finished) {
        record->Clear();
        // The step is noted and taken off the record before pooling; otherwise the record's next
        // use, if scheduled without a step, would end the old one again.
        if (record->processID > 0) {
            _finishedSteps.push_back(record->processID);
            record->processID = -1;
        }
        infoPool.push_back(std::move(record));
    }
    _finished.clear();
    // Ending a step raises an event whose listeners may schedule again: done after the list is settled.
    if (_finishedSteps.empty()) return;
    // Moved to a local list, so the loop does not depend on a member that code run from
    // Process::Done could change.
    std::vector<int> steps = std::move(_finishedSteps);
    _finishedSteps.clear();
    for (int step : steps) Process::Done(step);
}

// Gives the earliest due time on one clock, or nothing when no live record uses it. The later of a
// record's two times counts, because Tick waits for both.
std::optional<double> Invocation::NextDue(bool unscaled) const {
    if (!_tickOn) return std::nullopt;
    double due = std::numeric_limits<double>::infinity();
    for (const auto& record : invokeInfoList)
        if (!record->dirty && record->unscaled == unscaled)
            due = std::min(due, std::max(record->firstInvokeTime, record->nextInvokeTime));
    if (due == std::numeric_limits<double>::infinity()) return std::nullopt;
    return due;
}

// A second instance is reported but still takes over: calls scheduled from then on go to the
// newest one.
void Invocation::Awake() {
    if (Invocation* existing = _instance.Get(); existing && existing != this)
        Engine::Debug::LogAssertion("Invocation: an instance exists already on " + existing->gameObject()->name);
    _instance = this;
    _active = true;
    invokeInfoList.reserve(CAPACITY);
    _finished.reserve(CAPACITY);
    if (Engine::Player* player = Engine::Player::Current()) {
        // Tell an idle frame loop when the next call is due, on either clock.
        _realTimer = player->AddTimerSource([handle = Engine::Handle<Invocation>(this)]() -> std::optional<Engine::Player::DueTime> {
            Invocation* self = handle.Get();
            // The source keeps a handle rather than a bare pointer and reports nothing when it no
            // longer resolves.
            if (!self) return std::nullopt;
            auto due = self->NextDue(true);
            if (!due) return std::nullopt;
            // Unscaled time counts from the first frame; the loop waits in player real time.
            const double offset = Engine::Time::realtimeSinceStartup() - Engine::Time::unscaledTime();
            // Keeps the smallest offset seen, which gives the earliest wake-up. After offsets of
            // 0.52, 0.50 and 0.53, a call due at 3.0 is reported as 3.5. Waking early only means
            // that Tick finds nothing due, while waking late would delay the call.
            if (!self->_realOffsetKnown || offset < self->_realOffset) {
                self->_realOffset = offset;
                self->_realOffsetKnown = true;
            }
            return Engine::Player::DueTime{*due + self->_realOffset, false};
        });
        _gameTimer = player->AddTimerSource([handle = Engine::Handle<Invocation>(this)]() -> std::optional<Engine::Player::DueTime> {
            Invocation* self = handle.Get();
            if (!self) return std::nullopt;
            auto due = self->NextDue(false);
            if (!due) return std::nullopt;
            // Game time needs no offset; the flag is true here and false for the real-time source.
            return Engine::Player::DueTime{*due, true};
        });
    }
}

void Invocation::Update() { Tick(); }

void Invocation::OnDestroy() {
    _realTimer.Disconnect();
    _gameTimer.Disconnect();
    // Only the current instance switches scheduling off. When a newer one has taken over,
    // destroying the older leaves `_instance` and `_active` as they are.
    if (!_instance || _instance.Id() == GetObjectId()) {
        _instance = nullptr;
        _active = false;
    }
}

}  // namespace Framework
