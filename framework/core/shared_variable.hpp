#pragma once

#include <string>

#include "engine/object.hpp"
#include "engine/platform/math_types.hpp"
#include "engine/ui/camera.hpp"
#include "framework/core/resetable.hpp"
#include "framework/core/singleton.hpp"

namespace Framework {

// A rotation as a unit quaternion.
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
    friend constexpr bool operator==(const Quaternion&, const Quaternion&) = default;
};

// Values shared by the whole framework: direction constants, the main camera, and the one text
// buffer that all framework text formatting (Strings) writes into.
class SharedVariable : public Singleton<SharedVariable>, public IResetable {
public:
    static constexpr int Capacity = 1024;

    SharedVariable() { sb.reserve(Capacity); }

    Engine::Handle<Engine::Camera> cam;
    const Engine::Vector3 zero{0, 0, 0};
    const Engine::Vector3 one{1, 1, 1};
    const Engine::Vector3 forward{0, 0, 1};
    const Engine::Vector3 back{0, 0, -1};
    const Engine::Vector3 left{-1, 0, 0};
    const Engine::Vector3 right{1, 0, 0};
    const Engine::Vector3 up{0, 1, 0};
    const Engine::Vector3 down{0, -1, 0};
    const Quaternion zeroQuaternion{0, 0, 0, 1};

    Engine::Camera* camera() const { return cam.Get(); }
    void SetCamera(Engine::Camera* value) { cam = value; }

    // Main thread only, and one formatting operation at a time.
    std::string& stringBuilder() { return sb; }

    void Reset() override {}

private:
    std::string sb;
};

}  // namespace Framework
