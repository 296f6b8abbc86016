/*
 * Passes the component lifecycle on to a module type's callbacks, skipping null ones; start,
 * update and destroy receive the pointer Awake stored.
 */
#include "engine/code/native_component.hpp"

#include "engine/time.hpp"

namespace Engine {

void NativeComponent::Awake() {
    _self = _type.create ? _type.create(_type.user) : _type.user;
    _created = true;
}

void NativeComponent::Start() {
    if (_type.start) _type.start(_self);
}

void NativeComponent::Update() {
    if (_type.update) _type.update(_self, Time::deltaTime());
}

void NativeComponent::OnDestroy() {
    // Without create, _self is the type's own user pointer, so destroy is not called.
    if (_created && _type.create && _type.destroy) _type.destroy(_self);
    _created = false;
}

}  // namespace Engine
