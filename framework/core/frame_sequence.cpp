/*
 * Shows pictures in turn by way of a repeating Invocation call that lasts from OnEnable to
 * OnDisable or OnDestroy. Each enabling starts again at the first picture.
 */
#include "framework/core/frame_sequence.hpp"

#include "engine/game_object.hpp"
#include "framework/core/invocation.hpp"

namespace Framework {

void FrameSequence::Start() {
    image = GetComponent<Engine::Image>();
    if (Engine::Image* shown = image.Get()) shown->raycastTarget = false;
}

void FrameSequence::OnEnable() {
    index = 0;
    Invocation::Cancel(invokeID);
    invokeID = Invocation::InvokeRepeating(Engine::Action::Bind<&FrameSequence::Swap>(this), 0.0f, interval, -1, true);
}

void FrameSequence::OnDisable() { Invocation::Cancel(invokeID); }

void FrameSequence::OnDestroy() { Invocation::Cancel(invokeID); }

void FrameSequence::Swap() {
    Engine::Image* shown = image.Get();
    // Leaves `index` alone until there is an image to show it on.
    if (sprites.empty() || !shown) return;
    // `sprites` is public and may have shrunk since the last swap.
    if (index < 0 || static_cast<std::size_t>(index) >= sprites.size()) index = 0;
    shown->sprite = sprites[static_cast<std::size_t>(index)];
    index = (index + 1) % static_cast<int>(sprites.size());
}

}  // namespace Framework
