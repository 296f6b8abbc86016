#pragma once

#include <any>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "engine/component.hpp"
#include "engine/connection.hpp"
#include "engine/delegate.hpp"
#include "framework/core/new_pool.hpp"

namespace Framework {

// A link of a call chain (Invocation::Chain). Chains are built but never run by this system.
struct InvocationNode {
    Engine::Action action;
    float delay = 0.0f;
    std::unique_ptr<InvocationNode> next;

    InvocationNode& Schedule(const Engine::Action& a, float d);
    InvocationNode& Before(const Engine::Action& a, float d);
    void Invoke() {}
};

// Delayed and repeated calls on the main thread, examined once per frame. Every scheduling call
// answers an id for cancelling it (0 while no instance is awake). Records follow the real-time
// clock (unscaled) or the game clock; both are read at frame start. A record makes at most one call
// per tick: one that fell behind catches up one call per tick.
class Invocation : public Engine::Component {
public:
    static constexpr int CAPACITY = 8;
    static constexpr std::uint32_t LastId = 4294967294u;
    static constexpr float NextFrameDelay = 0.1f;
    using ObjectArray = std::vector<std::any>;

    // One pending call; exactly one callback is set. The fields the tick reads come first, so that
    // a walk over records that are not due touches one cache line per record.
    struct InvokeInfo {
        bool dirty = false;     // finished or cancelled: removed at the end of the current tick
        bool unscaled = true;   // real-time clock (true) or game clock
        std::int32_t loop = 1;  // calls still to make; 0 or below: without end
        std::uint32_t id = 0;
        float interval = 0.0f;
        // Clock times are kept in double: a float loses milliseconds after a few hours of play.
        double firstInvokeTime = 0.0;
        double nextInvokeTime = 0.0;
        std::int32_t processID = 0;  // step held busy while pending; 0 or -1 for none

        Engine::Action invoke;
        Engine::Delegate<void(std::int32_t)> invokeWithInt;
        std::int32_t intParam = 0;
        Engine::Delegate<void(std::uint32_t)> invokeWithUint;
        std::uint32_t uintParam = 0;
        Engine::Delegate<void(float)> invokeWithFloat;
        float floatParam = 0.0f;
        Engine::Delegate<void(const std::any&)> invokeWithParam;
        std::any param;
        Engine::Delegate<void(const ObjectArray&)> invokeWithParams;
        ObjectArray args;

        void Clear();
        bool IsDead() const;
        void Call() const;
    };

    using Node = InvocationNode;

    static bool active() { return _active; }
    static Invocation* instance() { return _instance.Get(); }

    // Single calls; `unscaled` true follows the real-time clock.
    static std::uint32_t Invoke(const Engine::Action& invoke, float delay, bool unscaled = true);
    static std::uint32_t Invoke(const Engine::Delegate<void(std::int32_t)>& invoke, std::int32_t arg, float delay,
                                bool unscaled = true);
    static std::uint32_t Invoke(const Engine::Delegate<void(std::uint32_t)>& invoke, std::uint32_t arg, float delay,
                                bool unscaled = true);
    static std::uint32_t Invoke(const Engine::Delegate<void(float)>& invoke, float arg, float delay,
                                bool unscaled = true);
    static std::uint32_t Invoke(const Engine::Delegate<void(const std::any&)>& invoke, std::any param, float delay,
                                bool unscaled = true);
    static std::uint32_t Invoke(const Engine::Delegate<void(const ObjectArray&)>& invoke, float delay, bool unscaled,
                                ObjectArray args);
    static std::uint32_t Invoke(const Engine::Delegate<void(const ObjectArray&)>& invoke, float delay,
                                ObjectArray args = {});
    // Step `processID` counts as busy while the call is pending.
    static std::uint32_t InvokeAndProcess(const Engine::Action& invoke, float delay, int processID,
                                          bool unscaled = true);

    // Single calls 0.1 seconds ahead. The no-argument forms always use the real-time clock.
    static std::uint32_t InvokeNextFrame(const Engine::Delegate<void(const ObjectArray&)>& invoke, bool unscaled,
                                         ObjectArray args);
    static std::uint32_t InvokeNextFrame(const Engine::Delegate<void(const ObjectArray&)>& invoke,
                                         ObjectArray args = {});
    static std::uint32_t InvokeNextFrame(const Engine::Action& invoke, bool unscaled = false);
    static std::uint32_t InvokeNextFrameAndProcess(const Engine::Action& invoke, int processID, bool unscaled = false);

    // Repeated calls: `loop` calls (0 or below: without end).
    static std::uint32_t InvokeRepeating(const Engine::Action& invoke, float delay, float interval, int loop = -1,
                                         bool unscaled = true);
    static std::uint32_t InvokeRepeating(const Engine::Delegate<void(std::int32_t)>& invoke, std::int32_t arg,
                                         float delay, float interval, int loop = -1, bool unscaled = true);
    static std::uint32_t InvokeRepeating(const Engine::Delegate<void(std::uint32_t)>& invoke, std::uint32_t arg,
                                         float delay, float interval, int loop = -1, bool unscaled = true);
    static std::uint32_t InvokeRepeating(const Engine::Delegate<void(float)>& invoke, float arg, float delay,
                                         float interval, int loop = -1, bool unscaled = true);
    static std::uint32_t InvokeRepeating(const Engine::Delegate<void(const std::any&)>& invoke, std::any arg,
                                         float delay, float interval, int loop = -1, bool unscaled = true);
    static std::uint32_t InvokeRepeating(const Engine::Delegate<void(const ObjectArray&)>& invoke, float delay,
                                         float interval, int loop, bool unscaled, ObjectArray args);
    static std::uint32_t InvokeRepeating(const Engine::Delegate<void(const ObjectArray&)>& invoke, float delay,
                                         float interval, ObjectArray args = {});

    // Cancels the first pending record with that id (0: nothing) and sets `id` to 0.
    static void Cancel(std::uint32_t& id);
    // Cancels every id of the list and zeroes its entries; a missing list does nothing.
    static void Cancel(std::vector<std::uint32_t>* ids);
    // Cancels everything pending.
    static void Cancel();

    static std::unique_ptr<Node> Chain();

    // Per-frame tick; public for the frame loop's benchmark.
    void Tick();

    std::uint32_t id = 0;  // the last id given out
    std::size_t pendingCount() const { return invokeInfoList.size(); }
    std::size_t poolCount() const { return infoPool.size(); }
    bool ticking() const { return _tickOn; }

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    template <class Set>
    static std::uint32_t Schedule(float delay, bool unscaled, int loop, float interval, int processID, Set&& set);
    std::optional<double> NextDue(bool unscaled) const;
    void RemoveFinished();

    static inline bool _active = false;
    static inline Engine::Handle<Invocation> _instance;

    std::vector<std::unique_ptr<InvokeInfo>> invokeInfoList;
    std::deque<std::unique_ptr<InvokeInfo>> infoPool;
    NewPool<Node> nodePools{0};
    bool _tickOn = false;
    bool _anyDirty = false;
    double _realOffset = 0.0;  // player real time minus unscaled time, for waking the frame loop
    bool _realOffsetKnown = false;
    std::vector<std::unique_ptr<InvokeInfo>> _finished;  // scratch of the removal step
    std::vector<int> _finishedSteps;
    Engine::Connection _realTimer;
    Engine::Connection _gameTimer;
};

}  // namespace Framework
