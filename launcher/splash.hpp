#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/component.hpp"
#include "engine/object.hpp"
#include "launcher/update/multicast_event.hpp"

namespace Engine {
class RawImage;
class Texture2D;
}  // namespace Engine
class UIFit;
class UserPrivateController;

// Scene 0's start-up: starts the analytics, initialises the distribution platform, asks for the
// permissions, and once they are granted brings up the network lines, the run-log header and the
// singleton registry, shows the logos one after the other (fade in, stay, fade out on the image's
// alpha), starts the crash reports, records the usable screen area and opens scene 1 by index.
// Without an answer of the platform it waits: there is no time-out.
class Splash : public Engine::Component {
public:
    // Shown in this order; builds of the maker's own channels skip the first one.
    std::vector<std::shared_ptr<Engine::Texture2D>> logos;
    float fadeInDuration = 0.5f;
    float stayDuration = 1.0f;
    float fadeOutDuration = 0.5f;
    bool notch = false;  // carried for the scene; not read
    // Re-fits the image to the screen after each logo change.
    Engine::Handle<UIFit> fit;
    // The image that shows the logos; taken from this object once the permissions are granted.
    Engine::Handle<Engine::RawImage> image;
    // The next logo's position in `logos`.
    std::int32_t index = 0;
    // The scene's consent screen; the splash does not read it.
    Engine::Handle<UserPrivateController> userPrivate;

    // Raised with the logo's position in `logos` when a logo has faded in and stays fully visible.
    MulticastEvent<int> LogoShown;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void Observe(bool add);
    void OnSDKInitComplete();
    void OnPermissionGranted();
    void ShowNextLogo();
    void Finish();

    // A platform that answers twice starts the sequence once.
    bool _permissionAsked = false;
    bool _permissionGranted = false;
};
