#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/bundle/sprite.hpp"
#include "engine/component.hpp"
#include "engine/ui/image.hpp"

namespace Framework {

// Cycles the image of its object through `sprites`, one every `interval` seconds of real time,
// while enabled. Without pictures it does nothing.
class FrameSequence : public Engine::Component {
public:
    std::vector<std::shared_ptr<Engine::Sprite>> sprites;
    float interval = 0.1f;
    Engine::Handle<Engine::Image> image;
    int index = 0;
    std::uint32_t invokeID = 0;

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Swap();
};

}  // namespace Framework
