#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "engine/component.hpp"

namespace Engine {

// A state-machine animator, reduced to what effects drive: boolean parameters by hash, a playback
// speed, and the normalised time of the current state, which advances with game time times `speed`
// while the component is enabled. `stateLength` is the current state's length in seconds.
class Animator : public Component {
public:
    float speed = 1.0f;
    float stateLength = 1.0f;

    // The hash of a parameter name (CRC-32 of its bytes).
    static int StringToHash(std::string_view name);

    void SetBool(int id, bool value) { _bools[id] = value; }
    void SetBool(std::string_view name, bool value) { SetBool(StringToHash(name), value); }
    bool GetBool(int id) const;
    bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }
    float normalizedTime() const { return _normalizedTime; }

protected:
    void Update() override;

private:
    std::unordered_map<int, bool> _bools;
    float _normalizedTime = 0.0f;
};

}  // namespace Engine
