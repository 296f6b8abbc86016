/*
 * Turns parameter names into integer keys, reads boolean parameters by key and advances the
 * normalised time.
 */
#include "engine/fx/animator.hpp"

#include <zlib.h>

#include "engine/time.hpp"

namespace Engine {

int Animator::StringToHash(std::string_view name) {
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size()));
    return static_cast<int>(static_cast<std::uint32_t>(crc));
}

bool Animator::GetBool(int id) const {
    // An id that was never set reads as false, and find adds no entry for it.
    const auto it = _bools.find(id);
    return it != _bools.end() && it->second;
}

void Animator::Update() {
    // A 0.5 s frame at speed 1 and stateLength 2 adds 0.25; the sum keeps growing past 1.
    if (stateLength > 0.0f) _normalizedTime += static_cast<float>(Time::deltaTime()) * speed / stateLength;
}

}  // namespace Engine
