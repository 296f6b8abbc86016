#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/component.hpp"
#include "engine/connection.hpp"
#include "engine/delegate.hpp"
#include "engine/wake_handle.hpp"
#include "framework/core/new_pool.hpp"

namespace Framework {

// The one place where other threads meet the main thread: any thread may queue an action; the
// component runs the queued actions in order in its per-frame update. Two kinds of lock exist, the
// queue's and each record pool's; each is held for one queue or pool operation only, never two at
// once, and never while an action runs (so an action may schedule more).
class RunOnMainThread : public Engine::Component {
public:
    static constexpr int Capacity = 8;
    using ObjectArray = std::vector<std::any>;

    class Runnable {
    public:
        virtual ~Runnable() = default;
        virtual void Invoke() = 0;
        // Resets the record and returns it to its pool under that pool's lock.
        virtual void Recycle(std::unique_ptr<Runnable> self) = 0;
        virtual void Reset() = 0;
    };

    template <class R>
    struct LockedPool {
        std::mutex lock;
        NewPool<R> pool{Capacity};
    };

    class RunnableWithNoArgs final : public Runnable {
    public:
        Engine::Action action;
        void Invoke() override;
        void Recycle(std::unique_ptr<Runnable> self) override;
        void Reset() override { action = {}; }
    };

    template <class T>
    class RunnableWithT final : public Runnable {
    public:
        RunnableWithT() = default;
        explicit RunnableWithT(LockedPool<RunnableWithT>* p) : pool(p) {}
        Engine::Delegate<void(T)> action;
        T arg{};
        LockedPool<RunnableWithT>* pool = nullptr;
        void Invoke() override {
            if (action && !action.IsDead()) action.InvokeUnchecked(arg);
        }
        void Recycle(std::unique_ptr<Runnable> self) override { RecycleInto(pool, std::move(self)); }
        void Reset() override {
            action = {};
            arg = T{};
        }
    };

    template <class T>
    class RunnableWithTs final : public Runnable {
    public:
        RunnableWithTs() = default;
        explicit RunnableWithTs(LockedPool<RunnableWithTs>* p) : pool(p) {}
        Engine::Delegate<void(const std::vector<T>&)> action;
        std::vector<T> args;
        LockedPool<RunnableWithTs>* pool = nullptr;
        void Invoke() override {
            if (action && !action.IsDead()) action.InvokeUnchecked(args);
        }
        void Recycle(std::unique_ptr<Runnable> self) override { RecycleInto(pool, std::move(self)); }
        void Reset() override {
            action = {};
            args.clear();
        }
    };

    // Any thread.
    static void Schedule(const Engine::Action& action);
    static void Schedule(const Engine::Delegate<void(int)>& action, int arg);
    static void Schedule(const Engine::Delegate<void(const ObjectArray&)>& action, ObjectArray args);

    // Main thread: runs queued actions until the queue is empty, including those queued meanwhile.
    // An action that fails ends the drain there (its record is dropped); the rest wait for the next.
    static void Drain();
    // Drops every queued action without running it (the reset registry calls it).
    static void Reset();

    static std::size_t pendingCount() { return _pending.load(std::memory_order_relaxed); }
    static LockedPool<RunnableWithNoArgs>& poolWithNoArgs();
    static LockedPool<RunnableWithT<int>>& poolWithInt();
    static LockedPool<RunnableWithTs<std::any>>& poolWithOjbs();

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct Queue {
        std::mutex lock;
        std::deque<std::unique_ptr<Runnable>> running;
        // The wake handle of the player whose component drains the queue; producers copy it under
        // the lock and wake it after, so a player that goes meanwhile is never touched.
        std::shared_ptr<Engine::WakeHandle> wake;
    };
    static Queue& running();
    static void Enqueue(std::unique_ptr<Runnable> record);

    template <class R>
    static void RecycleInto(LockedPool<R>* pool, std::unique_ptr<Runnable> self) {
        self->Reset();
        if (!pool) return;
        std::unique_ptr<R> record(static_cast<R*>(self.release()));
        std::lock_guard guard(pool->lock);
        pool->pool.Add(std::move(record));
    }
    template <class R>
    static std::unique_ptr<R> Take(LockedPool<R>& pool) {
        std::unique_ptr<R> record;
        {
            std::lock_guard guard(pool.lock);
            record = pool.pool.Get();
        }
        return record;
    }

    static inline std::atomic<std::size_t> _pending{0};
    Engine::Connection _timerSource;
    std::shared_ptr<Engine::WakeHandle> _wake;
};

}  // namespace Framework
