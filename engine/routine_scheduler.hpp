#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/lifetime.hpp"
#include "engine/object_id.hpp"
#include "engine/routine.hpp"

namespace Engine {

enum class RoutineWait { Running, NextFrame, EndOfFrame, GameTime, RealTime, Until, While, Operation, Routine };

// One started routine: its frames, its host, the owner it was started for, what it waits for.
struct RoutineState {
    std::shared_ptr<RoutineOutcome> outcome = std::make_shared<RoutineOutcome>();
    Routine::Handle root;
    std::coroutine_handle<> current;
    ObjectId host;
    bool hasOwner = false;
    Lifetime::Token owner;
    RoutineWait wait = RoutineWait::Running;
    long long readyFrame = 0;
    double until = 0.0;
    std::function<bool()> predicate;
    std::shared_ptr<AsyncOperation> operation;
    std::weak_ptr<RoutineState> other;
    bool resuming = false;
    bool finished = false;
    bool stopped = false;

    ~RoutineState();
    bool Alive() const { return !finished && !stopped && !(hasOwner && owner.expired()); }
};

// Resumes routines at their frame phases and keeps them tied to their hosts.
class RoutineScheduler {
public:
    RoutineScheduler() = default;
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Runs the routine at once up to its first wait. With an owner's token, the routine also stops
    // when the owner goes.
    RoutineHandle Start(ObjectId host, Routine routine);
    RoutineHandle Start(ObjectId host, Routine routine, Lifetime::Token owner);
    void Stop(const RoutineHandle& handle);
    void StopAllOf(ObjectId host);
    void StopAll();

    // The routine pass and the end-of-frame pass of a frame.
    void ResumeFramePass();
    void ResumeEndOfFramePass();

    // For the loop's idle decision: true when some routine needs the very next frame; otherwise the
    // earliest game-time and real-time deadlines.
    bool NeedsNextFrame() const;
    std::optional<double> NextGameDeadline() const;
    std::optional<double> NextRealDeadline() const;
    std::size_t Count() const;

private:
    RoutineHandle Launch(std::shared_ptr<RoutineState> state, Routine routine);
    bool Ready(const RoutineState& state) const;
    void Resume(RoutineState& state);
    void Finish(RoutineState& state, std::exception_ptr failure = nullptr);
    void StopState(RoutineState& state);
    void Compact();

    std::vector<std::shared_ptr<RoutineState>> _routines;
    std::uint64_t _nextId = 1;
    bool _inPass = false;
};

}  // namespace Engine
