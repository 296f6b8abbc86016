#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "engine/async_operation.hpp"
#include "engine/delegate.hpp"
#include "engine/object_id.hpp"

namespace Engine {

class Component;
struct RoutineState;

// Waits a routine can co_await.
struct NextFrame {};                    // resume in the next frame's routine pass
struct EndOfFrame {};                   // resume at the end of this frame
struct WaitForSeconds {                 // game time: never ends while the time scale is 0
    double seconds;
};
struct WaitForSecondsRealtime {         // real time
    double seconds;
};
struct WaitUntil {                      // checked once a frame
    std::function<bool()> predicate;
};
struct WaitWhile {
    std::function<bool()> predicate;
};
// Not a wait: runs a call out of the routine (an owner's callback) while the routine is suspended.
// The routine goes on at once after it, unless the call stopped the routine or ended the object it
// was started for; then it never resumes, and its body never sees the object again. A routine
// stopped before it gets here makes no call.
struct Callout {
    Action call;
};

class RoutineHandle;

// A stepwise routine: a C++20 coroutine started on a host component (Component::StartCoroutine).
// Move-only; owns its frame. A routine may co_await another Routine, which runs inline as a
// sub-routine; an exception escaping a sub-routine is rethrown in its caller, one escaping the
// routine reaches the frame loop.
class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            _handle = std::exchange(other._handle, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    explicit operator bool() const { return static_cast<bool>(_handle); }

    // co_await Routine: run as a sub-routine of the awaiting routine.
    struct SubRoutineAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept;
        void await_resume() const;
    };
    SubRoutineAwaiter operator co_await() && noexcept { return SubRoutineAwaiter{_handle}; }

private:
    friend class RoutineScheduler;
    explicit Routine(Handle handle) : _handle(handle) {}
    void Reset() {
        if (_handle) _handle.destroy();
        _handle = {};
    }
    Handle Release() { return std::exchange(_handle, {}); }
    Handle _handle;
};

enum class RoutineStatus {
    Running,
    Succeeded,  // ran to its end
    Failed,     // an exception escaped it
    Stopped,    // stopped by a call, by its host's destruction or deactivation, or by the end of its owner
};

// How a started routine ended, kept for its handles after the scheduler has let go of it.
struct RoutineOutcome {
    std::uint64_t id = 0;
    RoutineStatus status = RoutineStatus::Running;
    std::exception_ptr exception;  // set when it failed
};

// Weak reference to a started routine; it still tells how the routine ended once it has.
class RoutineHandle {
public:
    RoutineHandle() = default;
    RoutineHandle(std::weak_ptr<RoutineState> state, std::shared_ptr<const RoutineOutcome> outcome)
        : _state(std::move(state)), _outcome(std::move(outcome)) {}
    // A handle of no routine answers Stopped.
    RoutineStatus Status() const;
    bool IsRunning() const { return Status() == RoutineStatus::Running; }
    // The exception a failed routine ended with; null otherwise.
    std::exception_ptr Exception() const { return _outcome ? _outcome->exception : nullptr; }
    void Stop() const;
    std::uint64_t Id() const { return _outcome ? _outcome->id : 0; }
    // True for a handle of a started routine, running or ended.
    explicit operator bool() const { return _outcome != nullptr; }
    friend bool operator==(const RoutineHandle& a, const RoutineHandle& b) { return a.Id() == b.Id(); }

private:
    friend class RoutineScheduler;
    friend struct Routine::promise_type;
    std::weak_ptr<RoutineState> _state;
    std::shared_ptr<const RoutineOutcome> _outcome;
};

struct Routine::promise_type {
    RoutineState* state = nullptr;         // the started routine this frame belongs to
    std::coroutine_handle<> continuation;  // the awaiting routine, for sub-routines
    std::exception_ptr exception;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle self) noexcept;
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { exception = std::current_exception(); }

    // Only the engine's waits can be awaited.
    struct WaitAwaiter {
        bool ready;
        bool await_ready() const noexcept { return ready; }
        void await_suspend(Handle) const noexcept {}
        void await_resume() const noexcept {}
    };
    WaitAwaiter await_transform(NextFrame);
    WaitAwaiter await_transform(EndOfFrame);
    WaitAwaiter await_transform(WaitForSeconds wait);
    WaitAwaiter await_transform(WaitForSecondsRealtime wait);
    WaitAwaiter await_transform(WaitUntil wait);
    WaitAwaiter await_transform(WaitWhile wait);
    // An operation is awaited through its shared handle, which the wait holds until it resumes.
    WaitAwaiter await_transform(AsyncOperation& operation) = delete;
    WaitAwaiter await_transform(const std::shared_ptr<AsyncOperation>& operation);
    template <class Op>
        requires std::is_base_of_v<AsyncOperation, Op>
    WaitAwaiter await_transform(const std::shared_ptr<Op>& operation) {
        return await_transform(std::static_pointer_cast<AsyncOperation>(operation));
    }
    WaitAwaiter await_transform(const RoutineHandle& other);
    struct CalloutAwaiter {
        RoutineState* state;
        Action call;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(Handle self);
        void await_resume() const noexcept {}
    };
    CalloutAwaiter await_transform(Callout callout);
    SubRoutineAwaiter await_transform(Routine&& child) noexcept { return std::move(child).operator co_await(); }
};

}  // namespace Engine
