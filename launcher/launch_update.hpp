#pragma once

#include "engine/component.hpp"

// Scene 1 until the update controller exists: reads the bundle information as the update does,
// fetches the remote configuration, and on OnGetRemoteConfiguration (10006) goes on to the code
// loader (scene 2), or to the entry scene when the game code is already loaded.
class LaunchUpdate : public Engine::Component {
protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void OnGetRemoteConfiguration();
    bool _configured = false;
};
