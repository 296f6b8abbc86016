/*
 * Hands work from any thread to the main thread through one locked queue. Each Schedule overload
 * fills a record taken from the pool for its signature and Enqueue appends it; Update then calls
 * Drain, which pops the records one by one, invokes them and gives them back to their pools. An
 * atomic count, changed under the queue lock together with the queue, lets the timer source tell
 * without locking whether another frame is needed.
 */
#include "framework/core/run_on_main_thread.hpp"

#include "engine/player.hpp"
#include "engine/reset_registry.hpp"

namespace Framework {

// Function statics: the first producers may race to create them, and their creation is safe.
RunOnMainThread::Queue& RunOnMainThread::running() {
    static Queue queue;
    return queue;
}
RunOnMainThread::LockedPool<RunOnMainThread::RunnableWithNoArgs>& RunOnMainThread::poolWithNoArgs() {
    static LockedPool<RunnableWithNoArgs> pool;
    return pool;
}
RunOnMainThread::LockedPool<RunOnMainThread::RunnableWithT<int>>& RunOnMainThread::poolWithInt() {
    static LockedPool<RunnableWithT<int>> pool;
    return pool;
}
RunOnMainThread::LockedPool<RunOnMainThread::RunnableWithTs<std::any>>& RunOnMainThread::poolWithOjbs() {
    static LockedPool<RunnableWithTs<std::any>> pool;
    return pool;
}

// An empty action, or one whose receiver is gone, is skipped without an error, and Drain still
// recycles the record.
void RunOnMainThread::RunnableWithNoArgs::Invoke() {
    if (action && !action.IsDead()) action.InvokeUnchecked();
}

void RunOnMainThread::RunnableWithNoArgs::Recycle(std::unique_ptr<Runnable> self) {
    RecycleInto(&poolWithNoArgs(), std::move(self));
}

void RunOnMainThread::Enqueue(std::unique_ptr<Runnable> record) {
    std::shared_ptr<Engine::WakeHandle> wake;
    {
        Queue& queue = running();
        std::lock_guard guard(queue.lock);
        // Wake an idle frame loop when work appears; while the queue holds work a drain is coming
        // anyway.
        if (queue.running.empty()) wake = queue.wake;
        queue.running.push_back(std::move(record));
        // Counted before the lock is released; otherwise Drain could pop the record and subtract
        // first, wrapping the unsigned count below zero.
        _pending.fetch_add(1, std::memory_order_release);
    }
    if (wake) wake->RequestFrame();
}

void RunOnMainThread::Schedule(const Engine::Action& action) {
    auto record = Take(poolWithNoArgs());
    record->action = action;
    Enqueue(std::move(record));
}

void RunOnMainThread::Schedule(const Engine::Delegate<void(int)>& action, int arg) {
    auto& pool = poolWithInt();
    auto record = Take(pool);
    // A default-constructed record has a null pool, and RecycleInto would then let it be destroyed
    // instead of returned. Reset leaves this pointer alone.
    record->pool = &pool;
    record->action = action;
    record->arg = arg;
    Enqueue(std::move(record));
}

void RunOnMainThread::Schedule(const Engine::Delegate<void(const ObjectArray&)>& action, ObjectArray args) {
    auto& pool = poolWithOjbs();
    auto record = Take(pool);
    record->pool = &pool;
    record->action = action;
    record->args = std::move(args);
    Enqueue(std::move(record));
}

void RunOnMainThread::Drain() {
    Queue& queue = running();
    while (true) {
        std::unique_ptr<Runnable> record;
        {
            std::lock_guard guard(queue.lock);
            if (queue.running.empty()) return;
            record = std::move(queue.running.front());
            queue.running.pop_front();
            // Subtracted at the pop and not after the action, so an action that throws leaves the
            // count equal to what is still queued.
            _pending.fetch_sub(1, std::memory_order_relaxed);
        }
        record->Invoke();
        // Ownership moves into the argument and leaves record empty, so the call goes through a
        // plain pointer taken beforehand.
        Runnable* raw = record.get();
        raw->Recycle(std::move(record));
    }
}

void RunOnMainThread::Awake() {
    Queue& queue = running();
    poolWithNoArgs();
    poolWithInt();
    poolWithOjbs();
    Engine::Player* player = Engine::Player::Current();
    if (!player) return;
    _wake = player->wakeHandle();
    {
        std::lock_guard guard(queue.lock);
        queue.wake = _wake;
    }
    // Keeps frames coming while work is queued (also after an action failed mid-drain).
    _timerSource = player->AddTimerSource([]() -> std::optional<Engine::Player::DueTime> {
        if (_pending.load(std::memory_order_acquire) == 0) return std::nullopt;
        return Engine::Player::DueTime{0.0, false};
    });
}

void RunOnMainThread::Update() { Drain(); }

void RunOnMainThread::OnDestroy() {
    _timerSource.Disconnect();
    Queue& queue = running();
    std::lock_guard guard(queue.lock);
    // If a later Awake has put a different handle in the queue, that one stays.
    if (queue.wake == _wake) queue.wake = nullptr;
}

void RunOnMainThread::Reset() {
    // Declared outside the locked block so that the records are destroyed after the lock is
    // released: a destructor of a captured object that called Schedule would otherwise lock the
    // same mutex again.
    std::deque<std::unique_ptr<Runnable>> dropped;
    {
        Queue& queue = running();
        std::lock_guard guard(queue.lock);
        dropped.swap(queue.running);
        _pending.store(0, std::memory_order_relaxed);
    }
}

namespace {
const Engine::ResetRegistration kReset{"RunOnMainThread", [] { RunOnMainThread::Reset(); }};
}  // namespace

}  // namespace Framework
