#pragma once

#include "engine/code/hotboot_module.h"
#include "engine/component.hpp"

namespace Engine {

// A component whose behaviour is a game-code module's HotbootComponentType.
class NativeComponent final : public Component {
public:
    explicit NativeComponent(const HotbootComponentType& type) : _type(type) {}

    // What the type's create answered (its user pointer without create); null before Awake.
    void* self() const { return _self; }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    HotbootComponentType _type;
    void* _self = nullptr;
    bool _created = false;
};

}  // namespace Engine
