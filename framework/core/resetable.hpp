#pragma once

namespace Framework {

// Something that can be put back into its initial state (singletons, pooled records).
class IResetable {
public:
    virtual ~IResetable() = default;
    virtual void Reset() = 0;
};

}  // namespace Framework
