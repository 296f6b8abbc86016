#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/connection.hpp"
#include "engine/object.hpp"
#include "launcher/splash.hpp"
#include "launcher/update/assets_controller.hpp"

namespace Engine {
class Player;
}

namespace Hotboot {

// `hotboot run --screenshots DIR`: a picture of the screen (the engine's screenshot) in DIR each
// time a window or dialog opens or closes and each time the update's progress reaches a further
// tenth, and each splash logo at full alpha, named "frame-FFFFFF-EVENT.png": FFFFFF the six-digit
// number of the frame whose screen it shows, EVENT "open-NAME" or "close-NAME" (a canvas that is
// enabled and active in the hierarchy appeared or went; NAME is its object's name, characters other
// than letters, digits, '-', '_' and '.' as '_'), "progress-KIND-PERCENT" (KIND archive, unpack or
// files, PERCENT 0, 10, ..., 100) or "logo-N" (N the logo's position in the splash's list, from 0).
// Openings and closings are seen at the start of the next frame, and once more when the run ends;
// progress and logos are pictured when the controller or the splash reports them. A picture that cannot be written is
// one warning line on the error stream, and no further pictures are written: the run goes on.
class RunScreenshots {
public:
    // Null when `directory` is empty. The directory is created; when it cannot be, one warning.
    static std::shared_ptr<RunScreenshots> Start(Engine::Player& player, const std::string& directory, std::ostream& err);

    RunScreenshots(Engine::Player& player, std::string directory, std::ostream& err);
    ~RunScreenshots();
    RunScreenshots(const RunScreenshots&) = delete;
    RunScreenshots& operator=(const RunScreenshots&) = delete;

    // Pictures the windows and dialogs that opened or closed since the last look.
    void LookAtCanvases(long long frame);
    // Pictures a further tenth of the update's progress.
    void Observe(const AssetsController::Display& display);

private:
    struct OpenCanvas {
        Engine::ObjectId id;
        std::string name;
    };
    void Follow();
    void Picture(long long frame, const std::vector<std::string>& events);

    Engine::Player& _player;
    std::string _directory;
    std::ostream& _err;
    bool _writing = true;
    std::vector<OpenCanvas> _open;
    Engine::Handle<AssetsController> _followed;
    // The splash is looked for until it has been seen: scene 0 opens once.
    bool _splashSeen = false;
    AssetsController::Phase _phase = AssetsController::Phase::Idle;
    int _lastTenth = -1;
    std::weak_ptr<RunScreenshots> _self;
    Engine::Connection _hook;
};

}  // namespace Hotboot
