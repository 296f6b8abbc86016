#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace Framework {

// A list of free items that hands out an existing item or nothing (T's default, e.g. null); it
// never creates one. Items are held by value: pool pointers or handles for shared objects.
template <class T>
class DefaultPool {
public:
    using MatchMethod = std::function<bool(const T&)>;

    explicit DefaultPool(int capacity) { pool.reserve(capacity > 0 ? static_cast<std::size_t>(capacity) : 0); }

    int count() const { return static_cast<int>(pool.size()); }
    void Add(T t) { pool.push_back(std::move(t)); }
    template <class Range>
    void Add(Range&& items) {
        for (auto&& item : items) pool.push_back(item);
    }

    // No predicate: the last item. Else the first item that matches; when none does, the last item
    // if `needFallback`, otherwise T's default with the pool unchanged.
    T Get(const MatchMethod& matchMethod, bool needFallback) {
        if (pool.empty()) return T{};
        if (matchMethod) {
            for (auto it = pool.begin(); it != pool.end(); ++it) {
                if (matchMethod(*it)) {
                    T found = std::move(*it);
                    pool.erase(it);
                    return found;
                }
            }
            if (!needFallback) return T{};
        }
        T last = std::move(pool.back());
        pool.pop_back();
        return last;
    }

private:
    std::vector<T> pool;
};

}  // namespace Framework
