/*
 * Stateless helpers that test before they act: a list or map pointer is checked first, a delegate
 * goes through Callable, and only then is the element touched or InvokeUnchecked called. Reads
 * return copies, so a stored default value looks the same as a missing one, while writes and calls
 * report the outcome as a bool. Misuse beyond mere absence, such as a null text key in Set or
 * wrong arguments in CallD, throws std::invalid_argument.
 */
#pragma once

#include <any>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/delegate.hpp"
#include "engine/object.hpp"

namespace Framework {

// Guarded collection access and calls: a missing collection, an index out of range, a missing key,
// a missing callback or one whose receiver was destroyed answer a default or false instead of
// failing. What the called function raises passes through.
class Safe {
public:
    template <class T>
    static bool IsOutOfRange(const std::vector<T>* list, int index) {
        // The null test has to come first because size() is read through the pointer. For a list
        // of three, 0 to 2 pass while -1 and 3 are out of range.
        return !list || index < 0 || static_cast<std::size_t>(index) >= list->size();
    }
    template <class T>
    static T Get(const std::vector<T>* list, int index) {
        return IsOutOfRange(list, index) ? T{} : (*list)[static_cast<std::size_t>(index)];
    }
    template <class T, class V>
    static bool Set(std::vector<T>* list, int index, V&& val) {
        // The list never grows: an index equal to its size is refused. val is forwarded only after
        // this test, so a refused call leaves it unmoved.
        if (IsOutOfRange(list, index)) return false;
        (*list)[static_cast<std::size_t>(index)] = std::forward<V>(val);
        return true;
    }

    // Maps (std::map, std::unordered_map, ...). A string-keyed map answers the default for an empty
    // key even when one is stored.
    template <class Map, class K>
        requires requires { typename Map::mapped_type; }
    static typename Map::mapped_type Get(const Map* map, const K& key) {
        using Key = typename Map::key_type;
        // This branch discards the lookup at compile time, so the map's key type need not accept
        // nullptr.
        if constexpr (std::is_same_v<K, std::nullptr_t>) {
            return {};
        } else {
            if constexpr (std::is_same_v<Key, std::string>) {
                // The null test precedes the string_view, since building one from a null character
                // pointer is undefined.
                if (IsNullText(key) || std::string_view(key).empty()) return {};
            }
            if (!map) return {};
            // find is used because operator[] would insert the missing key.
            auto it = map->find(key);
            return it == map->end() ? typename Map::mapped_type{} : it->second;
        }
    }
    template <class Map, class K, class V>
        requires requires { typename Map::mapped_type; }
    static bool Set(Map* map, K&& key, V&& val) {
        // A null map answers false even with a null key, as the key is checked only afterwards.
        // Otherwise the value is inserted or overwritten, and both answer true.
        if (!map) return false;
        if constexpr (std::is_same_v<typename Map::key_type, std::string>) {
            if (IsNullText(key)) throw std::invalid_argument("Safe::Set: null text key");
        }
        (*map)[std::forward<K>(key)] = std::forward<V>(val);
        return true;
    }

    static bool CallA(const Engine::Action& action) {
        if (!Callable(action)) return false;
        action.InvokeUnchecked();
        return true;
    }
    // P1 is deduced from the delegate and T1 from the argument, so the two may differ, as when an
    // int is passed to a delegate taking long.
    template <class P1, class T1>
    static bool CallAT(const Engine::Delegate<void(P1)>& action, T1&& t1) {
        if (!Callable(action)) return false;
        action.InvokeUnchecked(std::forward<T1>(t1));
        return true;
    }
    template <class P1, class P2, class T1, class T2>
    static bool CallATT(const Engine::Delegate<void(P1, P2)>& action, T1&& t1, T2&& t2) {
        if (!Callable(action)) return false;
        action.InvokeUnchecked(std::forward<T1>(t1), std::forward<T2>(t2));
        return true;
    }
    template <class P1, class P2, class P3, class T1, class T2, class T3>
    static bool CallATTT(const Engine::Delegate<void(P1, P2, P3)>& action, T1&& t1, T2&& t2, T3&& t3) {
        if (!Callable(action)) return false;
        action.InvokeUnchecked(std::forward<T1>(t1), std::forward<T2>(t2), std::forward<T3>(t3));
        return true;
    }
    // Calls any delegate with an array of values, one per parameter. A wrong count or a value of the
    // wrong type throws std::invalid_argument.
    template <class R, class... P>
    static bool CallD(const Engine::Delegate<R(P...)>& action, std::span<const std::any> args) {
        // An empty or dead delegate answers false before the arguments are looked at, so a wrong
        // count or type goes unreported then. The delegate's own result is discarded.
        if (!Callable(action)) return false;
        if (args.size() != sizeof...(P))
            throw std::invalid_argument("Safe::CallD: " + std::to_string(args.size()) + " argument(s) for " +
                                        std::to_string(sizeof...(P)) + " parameter(s)");
        CallWith(action, args, std::index_sequence_for<P...>{});
        return true;
    }

    // This form reads the object itself, so the pointer must still refer to existing memory; the
    // form taking an id asks the registry instead.
    static bool IsNull(const Engine::Object* obj) { return !obj || obj->IsDestroyed(); }
    static bool IsNull(Engine::ObjectId id) { return !Engine::ObjectRegistry::IsAlive(id); }
    template <class T>
    static bool IsNull(const Engine::Handle<T>& handle) {
        return !handle;
    }

private:
    // A null C string standing for a text key.
    template <class K>
    static bool IsNullText(const K& key) {
        // The comparison with nullptr is compiled only for pointer keys. A string literal is
        // deduced as an array and so counts as not null.
        if constexpr (std::is_same_v<std::decay_t<K>, std::nullptr_t>)
            return true;
        else if constexpr (std::is_pointer_v<std::remove_cvref_t<K>>)
            return key == nullptr;
        else
            return false;
    }
    template <class Signature>
    static bool Callable(const Engine::Delegate<Signature>& action) {
        return action && !action.IsDead();
    }
    template <class R, class... P, std::size_t... I>
    static void CallWith(const Engine::Delegate<R(P...)>& action, std::span<const std::any> args,
                         std::index_sequence<I...>) {
        // Types and indexes expand together: parameters int and const std::string& become
        // Cast<int>(args[0], 0) and Cast<std::string>(args[1], 1). A mismatch throws before the
        // delegate is entered.
        action.InvokeUnchecked(Cast<std::remove_cvref_t<P>>(args[I], I)...);
    }
    template <class T>
    static const T& Cast(const std::any& value, std::size_t index) {
        // The stored type must match exactly, so an int is not accepted for a long parameter. The
        // pointer form of any_cast answers null on a mismatch, which allows an error naming the
        // argument's index.
        const T* p = std::any_cast<T>(&value);
        if (!p) throw std::invalid_argument("Safe::CallD: argument " + std::to_string(index) + " has the wrong type");
        return *p;
    }
};

}  // namespace Framework
