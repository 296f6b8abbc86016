#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Engine {

// Weak identity of an engine object: a slot of the object registry plus the generation the slot had
// when the object took it. A stale id (the object was destroyed) resolves to null.
struct ObjectId {
    std::uint32_t index = 0;  // 0 is the null id
    std::uint32_t generation = 0;

    bool IsNull() const { return index == 0; }
    friend bool operator==(ObjectId, ObjectId) = default;
};

}  // namespace Engine

template <>
struct std::hash<Engine::ObjectId> {
    std::size_t operator()(Engine::ObjectId id) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t(id.generation) << 32) | id.index);
    }
};
