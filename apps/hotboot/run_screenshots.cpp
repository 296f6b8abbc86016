/*
 * Writes PNG pictures of the screen at the moments a run's display changes. A frame hook calls
 * Follow, which subscribes to the splash logos and the update controller, and LookAtCanvases,
 * which compares the open canvases with those seen before; the events they and Observe name go to
 * Picture. The destructor looks once more, so the player must outlive this object. Once the
 * directory cannot be created or a file not written, _writing stays false and the run goes on
 * without pictures.
 */
#include "apps/hotboot/run_screenshots.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "apps/hotboot/run_progress.hpp"
#include "engine/game_object.hpp"
#include "engine/platform/files.hpp"
#include "engine/platform/utf8.hpp"
#include "engine/player.hpp"
#include "engine/scene.hpp"
#include "engine/ui/screen_capture.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/world.hpp"

namespace Hotboot {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxNameLength = 64;

// An object's name as part of a file name: one '_' for each character other than an ASCII letter,
// digit, '-', '_' or '.', at most 64 characters.
std::string FileNamePart(const std::string& name) {
    std::string part;
    // Steps by whole characters, not bytes, so "Größe 1" gives "Gr__e_1".
    for (std::size_t at = 0; at < name.size() && part.size() < kMaxNameLength;) {
        const Engine::Utf8Char c = Engine::NextUtf8Char(name, at);
        at += c.bytes;
        const char32_t k = c.codePoint;
        const bool plain = (k >= 'a' && k <= 'z') || (k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9') || k == '-' ||
                           k == '_' || k == '.';
        part += plain ? static_cast<char>(k) : '_';
    }
    return part.empty() ? "_" : part;
}

std::string FileName(long long frame, const std::string& event) {
    char number[32];
    // Padding with zeros keeps the names in frame order when sorted, up to frame 999999: frame 42
    // with "open-Menu" gives "frame-000042-open-Menu.png". A negative frame, as looking back from
    // frame 0 would give, counts as 0.
    std::snprintf(number, sizeof number, "%06lld", std::max(frame, 0LL));
    return std::string("frame-") + number + "-" + event + ".png";
}

}  // namespace

std::shared_ptr<RunScreenshots> RunScreenshots::Start(Engine::Player& player, const std::string& directory,
                                                      std::ostream& err) {
    if (directory.empty()) return nullptr;
    auto screenshots = std::make_shared<RunScreenshots>(player, directory, err);
    std::weak_ptr<RunScreenshots> weak = screenshots;
    // The hook is tied to a weak pointer and captures a plain one: a shared pointer stored in it
    // would keep the object alive, and the destructor's last look would not come when the run lets
    // go.
    screenshots->_hook = player.AddFrameHook(Engine::Delegate<void()>(weak, [raw = screenshots.get()] {
        raw->Follow();
        // The frame before this one has ended: its screen is complete.
        raw->LookAtCanvases(raw->_player.frameCount() - 1);
    }));
    // The controller reports progress through a delegate bound to this object, which the run owns.
    screenshots->_self = weak;
    return screenshots;
}

RunScreenshots::RunScreenshots(Engine::Player& player, std::string directory, std::ostream& err)
    : _player(player), _directory(std::move(directory)), _err(err) {
    std::error_code error;
    fs::create_directories(_directory, error);
    if (error || !fs::is_directory(_directory, error)) {
        _err << "hotboot run: warning: cannot create the screenshot directory " << _directory << ": "
             << (error ? error.message() : "not a directory") << "; no screenshots are written" << std::endl;
        _writing = false;
    }
}

RunScreenshots::~RunScreenshots() {
    // What changed in the run's last frame.
    try {
        // An exception leaving a destructor would end the process, so it becomes a warning here.
        LookAtCanvases(_player.frameCount());
    } catch (const std::exception& e) {
        _err << "hotboot run: warning: no last screenshot: " << e.what() << std::endl;
    }
}

void RunScreenshots::Follow() {
    // The splash is searched for until it is found once; the flag keeps its handler from being
    // added again in later frames.
    if (!_splashSeen)
        if (auto* object = Engine::GameObject::FindByName("Splash"))
            if (auto* splash = object->GetComponent<Splash>()) {
                _splashSeen = true;
                // Pictured at once: a long frame may fade the logo out again before the frame ends.
                splash->LogoShown.Add(MulticastEvent<int>::Handler(_self, [this](int position) {
                    Picture(_player.frameCount(), {"logo-" + std::to_string(position)});
                }));
            }
    auto* controller = FindUpdateController();
    // The same controller is met frame after frame; the comparison lets it be subscribed to once,
    // while a new one starts with phase and tenth reset.
    if (!controller || controller == _followed.Get()) return;
    _followed = controller;
    _phase = AssetsController::Phase::Idle;
    _lastTenth = -1;
    controller->DisplayChanged.Add(Engine::Delegate<void(const AssetsController::Display&)>(
        _self, [this](const AssetsController::Display& display) { Observe(display); }));
}

void RunScreenshots::LookAtCanvases(long long frame) {
    std::vector<OpenCanvas> open;
    auto collect = [&](const Engine::Scene& scene) {
        for (auto* object : scene.GetAllGameObjects())
            for (auto* canvas : object->GetComponents<Engine::Canvas>())
                if (canvas->isActiveAndEnabled()) open.push_back({canvas->GetObjectId(), object->name});
    };
    collect(_player.world().persistentScene());
    for (auto& scene : _player.world().scenes()) collect(*scene);

    const auto among = [](const std::vector<OpenCanvas>& list, Engine::ObjectId id) {
        return std::any_of(list.begin(), list.end(), [&](const OpenCanvas& c) { return c.id == id; });
    };
    std::vector<std::string> events;
    // Matched by id, not by name: if a canvas gives way to another of the same name, both a close
    // and an open event result. The name of a closed one comes from the kept copy, as its object
    // may be gone.
    for (const auto& canvas : _open)
        if (!among(open, canvas.id)) events.push_back("close-" + FileNamePart(canvas.name));
    for (const auto& canvas : open)
        if (!among(_open, canvas.id)) events.push_back("open-" + FileNamePart(canvas.name));
    // Replaced only after both comparisons, which need the old list.
    _open = std::move(open);
    Picture(frame, events);
}

void RunScreenshots::Observe(const AssetsController::Display& display) {
    if (display.phase != _phase) {
        _phase = display.phase;
        _lastTenth = -1;
    }
    const auto step = ProgressOf(display);
    // In the files phase 47% falls in tenth 4 and is named "progress-files-40"; a later 49% gives
    // no further picture.
    if (!step || step->percent / 10 <= _lastTenth) return;
    _lastTenth = step->percent / 10;
    Picture(_player.frameCount(), {std::string("progress-") + step->kind + "-" + std::to_string(_lastTenth * 10)});
}

void RunScreenshots::Picture(long long frame, const std::vector<std::string>& events) {
    if (events.empty() || !_writing) return;
    // Rendered once for all events of the call, so several files may hold the same picture.
    const std::vector<std::uint8_t> png = Engine::ScreenCapture::EncodePng(Engine::ScreenCapture::Render());
    for (const auto& event : events) {
        const std::string path = (fs::path(_directory) / FileName(frame, event)).string();
        std::string error;
        if (Engine::Files::WriteAllBytes(path, png, &error)) continue;
        _err << "hotboot run: warning: cannot write the screenshot " << path << ": " << error
             << "; no further screenshots are written" << std::endl;
        _writing = false;
        return;
    }
}

}  // namespace Hotboot
