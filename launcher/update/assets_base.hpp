#pragma once

#include "engine/component.hpp"
#include "engine/game_object.hpp"
#include "engine/object.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"

// The update scene's display: references to the progress panel and its elements, set in the scene,
// and the full-screen button whose tap the controller takes.
class AssetsBase : public Engine::Component {
public:
    Engine::Handle<Engine::RawImage> bgRawImage;
    Engine::Handle<Engine::GameObject> progressPanelObj;
    Engine::Handle<Engine::Image> progressImage;
    Engine::Handle<Engine::Text> progressLabelText;
    Engine::Handle<Engine::Text> percentText;
    Engine::Handle<Engine::Text> sizeText;
    Engine::Handle<Engine::Button> fullScreenButton;

protected:
    void Start() override { Initialize(); }
    void OnDestroy() override { CleanUp(); }

    virtual void Initialize();
    virtual void CleanUp();
    virtual void OnClickFullScreen() {}

private:
    void ClickFullScreen() { OnClickFullScreen(); }
};
