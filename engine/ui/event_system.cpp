/*
 * Follows each pointer from press to release and turns the pair into button state changes and
 * clicks. A frame hook reads the mouse and touches, ReceiverAt finds the component under the
 * point, and the press is remembered by pointer until its release. The release asks ReceiverAt
 * again, and only the same receiver gets the click.
 */
#include "engine/ui/event_system.hpp"

#include <map>
#include <optional>

#include "engine/connection.hpp"
#include "engine/game_object.hpp"
#include "engine/lifetime.hpp"
#include "engine/platform/input.hpp"
#include "engine/player.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/graphic_raycaster.hpp"
#include "engine/ui/pointer_click_handler.hpp"

namespace Engine {
namespace {

// The receiver each pointer pressed: the mouse, and each finger by its id.
class PointerDispatch {
public:
    explicit PointerDispatch(Player& player)
        : _hook(player.AddFrameHook(Action(_lifetime.token(), [this] { Dispatch(); }))) {}
    PointerDispatch(const PointerDispatch&) = delete;
    PointerDispatch& operator=(const PointerDispatch&) = delete;

private:
    // Shares the map's key space with the finger ids, so it must differ from them.
    static constexpr int kMouse = -1;

    void Dispatch() {
        const Vector3 mouse = Input::mousePosition();
        // Down is handled before Up, so a press and release within one frame still click.
        if (Input::GetMouseButtonDown(0)) Down(kMouse, {mouse.x, mouse.y});
        if (Input::GetMouseButtonUp(0)) Up(kMouse, Vector2{mouse.x, mouse.y});
        for (const Touch& touch : Input::touches()) {
            if (touch.phase == TouchPhase::Began) Down(touch.fingerId, touch.position);
            if (touch.phase == TouchPhase::Ended) Up(touch.fingerId, touch.position);
            if (touch.phase == TouchPhase::Canceled) Up(touch.fingerId, std::nullopt);
        }
    }
    void Down(int pointer, Vector2 at) {
        Component* receiver = EventSystem::ReceiverAt(at);
        if (!receiver) return;
        // Kept as a handle, so that Up can notice a receiver destroyed in the meantime.
        _pressed[pointer] = receiver;
        if (auto* button = dynamic_cast<Button*>(receiver)) button->OnPointerDown();
    }
    // `at` is absent for a cancelled touch: no click.
    void Up(int pointer, std::optional<Vector2> at) {
        auto it = _pressed.find(pointer);
        if (it == _pressed.end()) return;
        Component* pressed = it->second.Get();
        _pressed.erase(it);
        if (!pressed) return;  // destroyed while held
        auto* button = dynamic_cast<Button*>(pressed);
        if (button) button->OnPointerUp();
        // A button disabled while held is no longer found by ReceiverAt, so it gets no click.
        if (!at || EventSystem::ReceiverAt(*at) != pressed) return;
        if (button)
            button->Click();
        else if (auto* handler = dynamic_cast<PointerClickHandler*>(pressed))
            handler->OnPointerClick(*at);
    }

    std::map<int, Handle<Component>> _pressed;
    Lifetime _lifetime;
    // Declared after _lifetime because its initialiser takes that member's token; it is also
    // destroyed first.
    Connection _hook;
};

}  // namespace

void EventSystem::Install(Player& player) {
    if (!player.context().Find<PointerDispatch>()) player.context().Emplace<PointerDispatch>(player);
}

Component* EventSystem::ReceiverAt(Vector2 screenPoint) {
    const auto hits = GraphicRaycaster::RaycastAll(screenPoint);
    if (hits.empty()) return nullptr;
    // Only the topmost hit counts. The walk goes from its object up through the parents, and on
    // each object a button takes precedence over a click handler. A button that cannot be used
    // ends the walk with null, so nothing above it receives the press.
    for (const GameObject* g = hits.front()->gameObject(); g; g = g->parent()) {
        if (auto* button = g->GetComponent<Button>())
            return button->interactable() && button->isActiveAndEnabled() ? button : nullptr;
        for (const auto& component : g->components())
            if (!component->IsDestroyed() && dynamic_cast<PointerClickHandler*>(component.get()) &&
                component->isActiveAndEnabled())
                return component.get();
    }
    return nullptr;
}

}  // namespace Engine
