#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "engine/object.hpp"

namespace Engine {

// A callback: a function, optionally bound to a receiver. Two delegates are equal when they call the
// same function on the same receiver. A receiver is an engine object (game object or component) or
// an object held by a std::shared_ptr, given as a weak pointer; the delegate is dead once it is gone,
// and the framework's dispatchers skip or drop dead delegates instead of calling them. A delegate
// never keeps a bare address of a receiver that it cannot tell is alive.
//
// A lambda gets an identity of its own at construction, shared by its copies, so two separately made
// lambdas are never equal. A lambda whose captures fit in two pointers, copy as bytes and that does
// not change its own captures is stored inside the delegate (no allocation); any other lambda lives
// on the heap, shared by the copies. A delegate takes one cache line.
template <class Signature>
class Delegate;

template <class R, class... Args>
class Delegate<R(Args...)> {
    static constexpr std::size_t kInlineSize = 2 * sizeof(void*);

    // Stored inline: a copy of such a callable is as good as the original, so a call runs on a copy
    // and the delegate's own storage may be overwritten or freed while the call is under way.
    template <class F>
    static constexpr bool kStoredInline = sizeof(F) <= kInlineSize && alignof(F) <= alignof(void*) &&
                                          std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F> &&
                                          std::is_invocable_r_v<R, const F&, Args...>;

public:
    Delegate() = default;
    Delegate(const Delegate& other)
        : _thunk(other._thunk),
          _key(other._key),
          _receiver(other._receiver),
          _receiverKind(other._receiverKind),
          _onHeap(other._onHeap),
          _weakReceiver(other._weakReceiver) {
        if (_onHeap)
            ::new (static_cast<void*>(_storage)) HeapCallable(other.Heap());
        else
            std::memcpy(_storage, other._storage, kInlineSize);
    }
    Delegate& operator=(const Delegate& other) {
        if (this != &other) *this = Delegate(other);
        return *this;
    }
    // A moved-from delegate is empty.
    Delegate(Delegate&& other) noexcept { Take(other); }
    Delegate& operator=(Delegate&& other) noexcept {
        if (this != &other) {
            ReleaseHeap();
            Take(other);
        }
        return *this;
    }
    ~Delegate() { ReleaseHeap(); }

    // A free function, identified by its address.
    Delegate(R (*function)(Args...))  // NOLINT: implicit like a function pointer
        : _thunk(function ? &CallFree : nullptr), _key(reinterpret_cast<std::uintptr_t>(function)) {
        StoreInline(function);
    }

    // A callable object (lambda); gets a fresh identity.
    template <class F>
        requires(std::is_invocable_r_v<R, F&, Args...> && !std::is_pointer_v<std::decay_t<F>> &&
                 !std::is_same_v<std::remove_cvref_t<F>, Delegate>)
    Delegate(F&& callable)  // NOLINT: implicit like std::function
    {
        StoreCallable(std::forward<F>(callable));
    }

    // A lambda whose captured state lives in an engine object: the delegate dies with the object.
    template <class T, class F>
        requires(std::is_base_of_v<Object, T> && std::is_invocable_r_v<R, F&, Args...>)
    Delegate(T* receiver, F&& callable) {
        StoreCallable(std::forward<F>(callable));
        SetObjectReceiver(receiver);
    }

    // A lambda whose captured state lives in an object owned by shared pointers: the delegate holds
    // it weakly and dies with it.
    template <class T, class F>
        requires std::is_invocable_r_v<R, F&, Args...>
    Delegate(std::weak_ptr<T> receiver, F&& callable) {
        StoreCallable(std::forward<F>(callable));
        SetWeakReceiver(std::move(receiver));
    }

    // A member function bound to an engine object; equal to every delegate of the same member and
    // object.
    template <auto Member, class T>
        requires std::is_base_of_v<Object, T>
    static Delegate Bind(T* receiver) {
        Delegate d;
        d._thunk = &CallMember<Member, T>;
        d._key = reinterpret_cast<std::uintptr_t>(&CallMember<Member, T>);
        d.StoreInline(receiver);
        d.SetObjectReceiver(receiver);
        return d;
    }

    // A member function bound to an object owned by shared pointers, held weakly: the object is kept
    // for the length of each call and the delegate is dead once it is gone.
    template <auto Member, class T>
    static Delegate Bind(std::weak_ptr<T> receiver) {
        Delegate d;
        d._thunk = &CallWeakMember<Member, T>;
        d._key = reinterpret_cast<std::uintptr_t>(&CallWeakMember<Member, T>);
        d.StoreInline(receiver.lock().get());
        d.SetWeakReceiver(std::move(receiver));
        return d;
    }
    template <auto Member, class T>
    static Delegate Bind(const std::shared_ptr<T>& receiver) {
        return Bind<Member>(std::weak_ptr<T>(receiver));
    }

    R operator()(Args... args) const {
        if (!_thunk) throw std::bad_function_call();
        if (IsDead()) throw ReceiverGone();
        return _thunk(*this, std::forward<Args>(args)...);
    }

    // Calls without the checks; for dispatch loops that have just checked IsDead().
    R InvokeUnchecked(Args... args) const { return _thunk(*this, std::forward<Args>(args)...); }

    explicit operator bool() const { return _thunk != nullptr; }
    bool IsEmpty() const { return _thunk == nullptr; }
    bool HasReceiver() const { return _receiverKind != ReceiverKind::None; }
    bool IsEngineObjectReceiver() const { return _receiverKind == ReceiverKind::EngineObject; }
    bool IsDead() const { return _receiverKind != ReceiverKind::None && ReceiverIsGone(); }
    ObjectId ReceiverId() const { return IsEngineObjectReceiver() ? _receiver.object : ObjectId{}; }

    friend bool operator==(const Delegate& a, const Delegate& b) {
        if (a._key != b._key || a._receiverKind != b._receiverKind) return false;
        switch (a._receiverKind) {
            case ReceiverKind::EngineObject: return a._receiver.object == b._receiver.object;
            case ReceiverKind::Weak: return a._receiver.address == b._receiver.address;
            case ReceiverKind::None: break;
        }
        return true;
    }

private:
    using Thunk = R (*)(const Delegate&, Args...);
    using HeapCallable = std::shared_ptr<void>;
    enum class ReceiverKind : std::uint8_t { None, EngineObject, Weak };
    // Who the receiver is: the registry's id of an engine object, the address of a weakly held one.
    union ReceiverIdentity {
        ObjectId object;
        std::uintptr_t address;
    };
    static_assert(sizeof(HeapCallable) <= kInlineSize && alignof(HeapCallable) <= alignof(void*));

    static std::logic_error ReceiverGone() {
        return std::logic_error("callback called after its receiver was destroyed");
    }

    // Into a delegate that holds nothing on the heap.
    void Take(Delegate& other) noexcept {
        _thunk = std::exchange(other._thunk, nullptr);
        _onHeap = std::exchange(other._onHeap, false);
        if (_onHeap) {
            ::new (static_cast<void*>(_storage)) HeapCallable(std::move(other.Heap()));
            other.Heap().~HeapCallable();
        } else {
            std::memcpy(_storage, other._storage, kInlineSize);
        }
        _key = std::exchange(other._key, 0);
        _receiver = std::exchange(other._receiver, ReceiverIdentity{});
        _receiverKind = std::exchange(other._receiverKind, ReceiverKind::None);
        _weakReceiver = std::move(other._weakReceiver);
    }
    void ReleaseHeap() noexcept {
        if (!_onHeap) return;
        Heap().~HeapCallable();
        _onHeap = false;
    }
    HeapCallable& Heap() { return *std::launder(reinterpret_cast<HeapCallable*>(_storage)); }
    const HeapCallable& Heap() const { return *std::launder(reinterpret_cast<const HeapCallable*>(_storage)); }

    template <class F>
    void StoreCallable(F&& callable) {
        using Stored = std::remove_cvref_t<F>;
        if constexpr (kStoredInline<Stored>) {
            StoreInline(Stored(std::forward<F>(callable)));
            _thunk = &CallInline<Stored>;
        } else {
            ::new (static_cast<void*>(_storage)) HeapCallable(std::make_shared<Stored>(std::forward<F>(callable)));
            _onHeap = true;
            _thunk = &CallHeap<Stored>;
        }
        _key = NextLambdaKey();
    }

    template <class V>
    void StoreInline(V value) {
        static_assert(sizeof(V) <= kInlineSize && std::is_trivially_copyable_v<V>);
        ::new (static_cast<void*>(_storage)) V(value);
    }
    template <class V>
    const V& Inline() const {
        return *std::launder(reinterpret_cast<const V*>(_storage));
    }

    template <class T>
    void SetObjectReceiver(T* receiver) {
        _receiverKind = ReceiverKind::EngineObject;
        _receiver.object = receiver ? static_cast<const Object*>(receiver)->GetObjectId() : ObjectId{};
    }
    template <class T>
    void SetWeakReceiver(std::weak_ptr<T> receiver) {
        _receiverKind = ReceiverKind::Weak;
        _receiver.address = reinterpret_cast<std::uintptr_t>(receiver.lock().get());
        _weakReceiver = std::move(receiver);
    }
    bool ReceiverIsGone() const {
        return _receiverKind == ReceiverKind::EngineObject ? !ObjectRegistry::IsAlive(_receiver.object)
                                                           : _weakReceiver.expired();
    }

    static std::uintptr_t NextLambdaKey() {
        // Odd numbers never collide with function addresses, which are at least 2-aligned.
        static std::atomic<std::uintptr_t> next{1};
        return next.fetch_add(2, std::memory_order_relaxed);
    }

    static R CallFree(const Delegate& d, Args... args) {
        return d.Inline<R (*)(Args...)>()(std::forward<Args>(args)...);
    }
    template <class F>
    static R CallInline(const Delegate& d, Args... args) {
        const F callable = d.Inline<F>();
        return callable(std::forward<Args>(args)...);
    }
    template <class F>
    static R CallHeap(const Delegate& d, Args... args) {
        // Held for the call: the callable may destroy or overwrite the delegate that runs it.
        const HeapCallable keep = d.Heap();
        return (*static_cast<F*>(keep.get()))(std::forward<Args>(args)...);
    }
    template <auto Member, class T>
    static R CallMember(const Delegate& d, Args... args) {
        return (d.Inline<T*>()->*Member)(std::forward<Args>(args)...);
    }
    template <auto Member, class T>
    static R CallWeakMember(const Delegate& d, Args... args) {
        const std::shared_ptr<const void> keep = d._weakReceiver.lock();
        if (!keep) throw ReceiverGone();
        return (d.Inline<T*>()->*Member)(std::forward<Args>(args)...);
    }

    Thunk _thunk = nullptr;
    // A small callable, a function or a receiver; or the heap callable's owner when _onHeap.
    alignas(void*) std::byte _storage[kInlineSize] = {};
    std::uintptr_t _key = 0;  // function identity
    ReceiverIdentity _receiver{.address = 0};
    ReceiverKind _receiverKind = ReceiverKind::None;
    bool _onHeap = false;
    std::weak_ptr<const void> _weakReceiver;  // set when the receiver is held weakly
};

static_assert(sizeof(Delegate<void()>) == 64);

using Action = Delegate<void()>;

}  // namespace Engine
