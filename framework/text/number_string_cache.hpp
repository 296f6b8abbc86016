#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Framework {

// Texts of numbers, kept so that frame-by-frame code does not build the same text again. A kind's
// table is emptied when it would grow past MaxCapacity. The texts are shared: one that has left the
// cache stays valid for whoever still holds it. Main thread only.
class NumberStringCache {
public:
    static constexpr int MaxCapacity = 100;
    using Text = std::shared_ptr<const std::string>;

    static Text Get(std::int32_t value);
    static Text Get(std::uint32_t value);
    static Text Get(float value);
    static Text Get(std::uint64_t value);
    static void Reset();

    enum class Kind { Int, Uint, Float, Ulong };
    static int Count(Kind kind);
};

}  // namespace Framework
