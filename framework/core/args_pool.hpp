#pragma once

#include <memory>
#include <vector>

#include "framework/core/args.hpp"

namespace Framework {

// Free argument bags for reuse. Main thread only.
class ArgsPool {
public:
    // The most recently released bag, or a new one.
    static std::shared_ptr<Args> Get();
    // Resets the bag and keeps it; a missing bag, or one already in the pool, is ignored.
    static void Release(const std::shared_ptr<Args>& args);
    static std::size_t count() { return argsPool().size(); }

private:
    static std::vector<std::shared_ptr<Args>>& argsPool();
};

}  // namespace Framework
