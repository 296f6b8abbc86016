#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/object.hpp"
#include "framework/log/d.hpp"

// The parts of one kind that a unit drives: weak handles, so a part destroyed since the effect was
// authored answers null and is skipped.
template <class T>
using UnitList = std::vector<Engine::Handle<T>>;

// Calls `f` on each live entry in order; a missing one writes `error` (when there is one) to the
// developer log and is skipped.
template <class T, class F>
void ForEachLive(const UnitList<T>& list, std::string_view error, F&& f) {
    for (const auto& handle : list) {
        T* part = handle.Get();
        if (!part) {
            if (!error.empty()) Framework::Log::D::LogError(std::string(error));
            continue;
        }
        f(*part);
    }
}
