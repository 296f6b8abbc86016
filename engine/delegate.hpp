#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "engine/object.hpp"

namespace Engine {

// A callback: a function, optionally bound to a receiver. Two delegates are equal when they call the
// same function on the same receiver. A delegate bound to an engine object (game object or
// component) is dead once that object is destroyed; the framework's dispatchers skip or drop dead
// delegates instead of calling them. A lambda gets an identity of its own at construction, shared by
// its copies, so two separately made lambdas are never equal.
template <class Signature>
class Delegate;

template <class R, class... Args>
class Delegate<R(Args...)> {
public:
    Delegate() = default;

    // A free function, identified by its address.
    Delegate(R (*function)(Args...))  // NOLINT: implicit like a function pointer
        : _thunk(function ? &CallFree : nullptr),
          _key(reinterpret_cast<std::uintptr_t>(function)),
          _target(reinterpret_cast<void*>(function)) {}

    // A callable object (lambda); gets a fresh identity.
    template <class F>
        requires(std::is_invocable_r_v<R, F&, Args...> && !std::is_pointer_v<std::decay_t<F>> &&
                 !std::is_same_v<std::remove_cvref_t<F>, Delegate>)
    Delegate(F&& callable)  // NOLINT: implicit like std::function
        : Delegate(NoReceiver{}, std::forward<F>(callable)) {}

    // A lambda whose captured state lives in `receiver`: the delegate dies with the receiver.
    template <class T, class F>
        requires std::is_invocable_r_v<R, F&, Args...>
    Delegate(T* receiver, F&& callable) : Delegate(NoReceiver{}, std::forward<F>(callable)) {
        SetReceiver(receiver);
    }

    // A member function bound to its object; equal to every delegate of the same member and object.
    template <auto Member, class T>
    static Delegate Bind(T* receiver) {
        Delegate d;
        d._thunk = &CallMember<Member, T>;
        d._key = reinterpret_cast<std::uintptr_t>(&CallMember<Member, T>);
        d._target = receiver;
        d.SetReceiver(receiver);
        return d;
    }

    R operator()(Args... args) const {
        if (!_thunk) throw std::bad_function_call();
        if (IsDead()) throw std::logic_error("callback called after its receiver was destroyed");
        return _thunk(*this, std::forward<Args>(args)...);
    }

    // Calls without the checks; for dispatch loops that have just checked IsDead().
    R InvokeUnchecked(Args... args) const { return _thunk(*this, std::forward<Args>(args)...); }

    explicit operator bool() const { return _thunk != nullptr; }
    bool IsEmpty() const { return _thunk == nullptr; }
    bool HasReceiver() const { return _receiverKey != 0; }
    bool IsEngineObjectReceiver() const { return !_receiver.IsNull(); }
    bool IsDead() const { return !_receiver.IsNull() && !ObjectRegistry::IsAlive(_receiver); }
    ObjectId ReceiverId() const { return _receiver; }

    friend bool operator==(const Delegate& a, const Delegate& b) {
        return a._key == b._key && a._receiverKey == b._receiverKey && a._receiver == b._receiver;
    }

private:
    struct NoReceiver {};
    using Thunk = R (*)(const Delegate&, Args...);

    template <class F>
    Delegate(NoReceiver, F&& callable) {
        using Stored = std::remove_cvref_t<F>;
        auto stored = std::make_shared<Stored>(std::forward<F>(callable));
        _target = stored.get();
        _storage = std::move(stored);
        _thunk = &CallStored<Stored>;
        _key = NextLambdaKey();
    }

    template <class T>
    void SetReceiver(T* receiver) {
        _receiverKey = reinterpret_cast<std::uintptr_t>(receiver);
        if constexpr (std::is_base_of_v<Object, T>) {
            if (receiver) _receiver = static_cast<const Object*>(receiver)->GetObjectId();
        }
    }

    static std::uintptr_t NextLambdaKey() {
        // Odd numbers never collide with function addresses, which are at least 2-aligned.
        static std::atomic<std::uintptr_t> next{1};
        return next.fetch_add(2, std::memory_order_relaxed);
    }

    static R CallFree(const Delegate& d, Args... args) {
        return reinterpret_cast<R (*)(Args...)>(d._target)(std::forward<Args>(args)...);
    }
    template <class Stored>
    static R CallStored(const Delegate& d, Args... args) {
        return (*static_cast<Stored*>(d._target))(std::forward<Args>(args)...);
    }
    template <auto Member, class T>
    static R CallMember(const Delegate& d, Args... args) {
        return (static_cast<T*>(d._target)->*Member)(std::forward<Args>(args)...);
    }

    Thunk _thunk = nullptr;
    std::uintptr_t _key = 0;          // function identity
    std::uintptr_t _receiverKey = 0;  // receiver identity (its address), 0 for none
    ObjectId _receiver;               // set when the receiver is an engine object
    void* _target = nullptr;
    std::shared_ptr<void> _storage;
};

using Action = Delegate<void()>;

}  // namespace Engine
