#pragma once

#include <string>

#include "engine/delegate.hpp"
#include "engine/object.hpp"
#include "engine/ui/text.hpp"
#include "launcher/ui/animated_button.hpp"

// What the launcher's screens do to the elements the scene gives them, each unset one skipped.
namespace ScreenElements {

// Adds `action` to the button's click listeners, or removes it.
inline void HookClick(const Engine::Handle<AnimatedButton>& button, const Engine::Action& action, bool add) {
    if (AnimatedButton* b = button.Get()) {
        if (add)
            b->onClick.AddListener(action);
        else
            b->onClick.RemoveListener(action);
    }
}

// Shows `text` on the element and marks it for its next mesh.
inline void SetText(const Engine::Handle<Engine::Text>& element, std::string text) {
    if (Engine::Text* t = element.Get()) {
        t->text = std::move(text);
        t->SetVerticesDirty();
    }
}

}  // namespace ScreenElements
