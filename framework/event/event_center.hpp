/*
 * Forwards static calls to one of two dispatchers, picked at compile time by the key's type, so
 * the class holds no data of its own. Listeners are registered with Observe and run inside the
 * Dispatch call itself, in registration order, with the number of calls handed back to the sender.
 * StrictDispatch reaches one listener shape, while the array form of Dispatch goes on to the
 * no-argument listeners. Including the header also registers Reset with the engine's reset
 * registry, which empties both dispatchers.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/reset_registry.hpp"
#include "framework/event/event_dispatcher.hpp"

namespace Framework::Event {

// The process-wide event hub: one dispatcher keyed by string, one keyed by unsigned int. The two
// key spaces are separate. Dispatch is synchronous. Main thread only.
class EventCenter {
public:
    // A function-local static is built on the first call, so code that runs during static
    // initialisation in another source file can already use it.
    static EventDispatcher<std::string>& neded() {
        static EventDispatcher<std::string> dispatcher;
        return dispatcher;
    }
    static EventDispatcher<std::uint32_t>& geded() {
        static EventDispatcher<std::uint32_t> dispatcher;
        return dispatcher;
    }

    // An empty listener is ignored. A new string key is copied into the dispatcher, so the
    // caller's text need not outlive the call.
    static void Observe(std::string_view key, const Callback& listener) { neded().Observe(key, listener); }
    static void Observe(std::uint32_t key, const Callback& listener) { geded().Observe(key, listener); }
    static void Observe(std::string_view key, const CallbackWithParams& listener) { neded().Observe(key, listener); }
    static void Observe(std::uint32_t key, const CallbackWithParams& listener) { geded().Observe(key, listener); }
    static void Observe(std::string_view key, const CallbackWithIntParams& listener) { neded().Observe(key, listener); }
    static void Observe(std::uint32_t key, const CallbackWithIntParams& listener) { geded().Observe(key, listener); }
    static void Observe(std::string_view key, const CallbackWithUintParams& listener) { neded().Observe(key, listener); }
    static void Observe(std::uint32_t key, const CallbackWithUintParams& listener) { geded().Observe(key, listener); }
    static void Observe(std::string_view key, const CallbackWithUlongParams& listener) { neded().Observe(key, listener); }
    static void Observe(std::uint32_t key, const CallbackWithUlongParams& listener) { geded().Observe(key, listener); }
    static void Observe(std::string_view key, const CallbackWithFloatParams& listener) { neded().Observe(key, listener); }
    static void Observe(std::uint32_t key, const CallbackWithFloatParams& listener) { geded().Observe(key, listener); }
    // The key stays known after its last no-argument listener is ignored: Dispatch without
    // arguments then returns 0, where a forgotten key gives -1.
    static void Ignore(std::string_view key, const Callback& listener) { neded().Ignore(key, listener); }
    static void Ignore(std::uint32_t key, const Callback& listener) { geded().Ignore(key, listener); }
    static void Ignore(std::string_view key, const CallbackWithParams& listener) { neded().Ignore(key, listener); }
    static void Ignore(std::uint32_t key, const CallbackWithParams& listener) { geded().Ignore(key, listener); }
    static void Ignore(std::string_view key, const CallbackWithIntParams& listener) { neded().Ignore(key, listener); }
    static void Ignore(std::uint32_t key, const CallbackWithIntParams& listener) { geded().Ignore(key, listener); }
    static void Ignore(std::string_view key, const CallbackWithUintParams& listener) { neded().Ignore(key, listener); }
    static void Ignore(std::uint32_t key, const CallbackWithUintParams& listener) { geded().Ignore(key, listener); }
    static void Ignore(std::string_view key, const CallbackWithUlongParams& listener) { neded().Ignore(key, listener); }
    static void Ignore(std::uint32_t key, const CallbackWithUlongParams& listener) { geded().Ignore(key, listener); }
    static void Ignore(std::string_view key, const CallbackWithFloatParams& listener) { neded().Ignore(key, listener); }
    static void Ignore(std::uint32_t key, const CallbackWithFloatParams& listener) { geded().Ignore(key, listener); }
    static void Ignore(std::string_view key) { neded().Ignore(key); }
    static void Ignore(std::uint32_t key) { geded().Ignore(key); }

    static int Dispatch(std::string_view key) { return neded().Dispatch(key); }
    static int Dispatch(std::uint32_t key) { return geded().Dispatch(key); }

    // Only the listeners of the array's shape.
    template <class Array>
    static int StrictDispatch(std::string_view key, const Array& args) {
        // With two int listeners and three no-argument ones under the key, an IntArray returns 2
        // here and 5 from Dispatch.
        return neded().DispatchWithArgs(key, args);
    }
    template <class Array>
    static int StrictDispatch(std::uint32_t key, const Array& args) {
        return geded().DispatchWithArgs(key, args);
    }
    // The listeners of the array's shape, then the no-argument ones.
    template <class Array>
    static int Dispatch(std::string_view key, const Array& args) {
        // A missing no-argument list does not lower the result: two int listeners alone return 2,
        // not 2 plus the -1 of the second step.
        return neded().Dispatch(key, args);
    }
    template <class Array>
    static int Dispatch(std::uint32_t key, const Array& args) {
        return geded().Dispatch(key, args);
    }

    static void IgnoreStrings() { neded().IgnoreAll(); }
    static void IgnoreUints() { geded().IgnoreAll(); }
    // Empties both key spaces but keeps the dispatcher objects, so references taken earlier from
    // neded() and geded() stay valid.
    static void Reset() {
        IgnoreStrings();
        IgnoreUints();
    }
};

// The hub has no source file of its own: every file that uses it makes sure of its registration.
inline const Engine::ResetRegistration kEventCenterReset{"EventCenter", [] { EventCenter::Reset(); }};

}  // namespace Framework::Event
