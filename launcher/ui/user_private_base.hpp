#pragma once

#include "engine/component.hpp"
#include "engine/game_object.hpp"
#include "engine/object.hpp"
#include "engine/ui/text.hpp"
#include "launcher/ui/animated_button.hpp"
#include "launcher/ui/hyperlink_text.hpp"

// The consent screen's elements, set in the scene: the main consent panel with its text of links
// and the agree, refuse and close buttons, and the document panel with its text and back button.
// Start calls Initialize and destruction CleanUp; every operation is empty here.
class UserPrivateBase : public Engine::Component {
public:
    Engine::Handle<Engine::Text> titleText;
    Engine::Handle<AnimatedButton> closeAnimatedButton;
    Engine::Handle<Engine::GameObject> usercenterCanvasRenderer;
    Engine::Handle<HyperlinkText> descHyperlinkText;
    Engine::Handle<AnimatedButton> agreeAnimatedButton;
    Engine::Handle<AnimatedButton> refuseAnimatedButton;
    Engine::Handle<Engine::GameObject> privateContentCanvasRenderer;
    Engine::Handle<Engine::Text> contentText;
    Engine::Handle<AnimatedButton> confirmAnimatedButton;

protected:
    void Start() override { Initialize(); }
    void OnDestroy() override { CleanUp(); }

    virtual void Initialize() {}
    virtual void CleanUp() {}
    virtual void OnClickClose() {}
    virtual void OnClickAgree() {}
    virtual void OnClickRefuse() {}
    virtual void OnClickConfirm() {}
};
