#pragma once

#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/ui/text.hpp"
#include "launcher/ui/animated_button.hpp"

// The update dialog's elements, set in the scene: title, description, the confirm and cancel
// buttons with their labels, and the close button. Awake calls Initialize and destruction CleanUp;
// every operation is empty here.
class InitUpdateBase : public Engine::Component {
public:
    Engine::Handle<Engine::Text> titleText;
    Engine::Handle<AnimatedButton> closeAnimatedButton;
    Engine::Handle<Engine::Text> descText;
    Engine::Handle<AnimatedButton> confirmAnimatedButton;
    Engine::Handle<Engine::Text> confirmLabelText;
    Engine::Handle<AnimatedButton> cancelAnimatedButton;
    Engine::Handle<Engine::Text> cancelLabelText;

protected:
    void Awake() override { Initialize(); }
    void OnDestroy() override { CleanUp(); }

    virtual void Initialize() {}
    virtual void CleanUp() {}
    virtual void OnClickClose() {}
    virtual void OnClickConfirm() {}
    virtual void OnClickCancel() {}
};
