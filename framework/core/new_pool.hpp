#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Framework {

// A list of free objects that hands out an existing one or, when empty, a newly made one. The pool
// owns the free objects; the caller owns what it gets until it adds it back.
template <std::default_initializable T>
class NewPool {
public:
    using MatchMethod = std::function<bool(const T&)>;

    explicit NewPool(int capacity) { pool.reserve(capacity > 0 ? static_cast<std::size_t>(capacity) : 0); }

    int count() const { return static_cast<int>(pool.size()); }
    void Add(std::unique_ptr<T> t) {
        if (t) pool.push_back(std::move(t));
    }
    template <class Range>
    void Add(Range&& items) {
        for (auto&& item : items) Add(std::move(item));
    }

    // Empty pool: a new T. Else the first item that matches, or the last item.
    std::unique_ptr<T> Get(const MatchMethod& matchMethod = {}) {
        if (pool.empty()) return std::make_unique<T>();
        if (matchMethod) {
            for (auto it = pool.begin(); it != pool.end(); ++it) {
                if (matchMethod(**it)) {
                    auto found = std::move(*it);
                    pool.erase(it);
                    return found;
                }
            }
        }
        auto last = std::move(pool.back());
        pool.pop_back();
        return last;
    }

private:
    std::vector<std::unique_ptr<T>> pool;
};

}  // namespace Framework
