// A game-code module for the run command's tests that shows the launcher's consent screen the way
// game code does and answers it with taps through the engine's input, at the laid-out places of the
// screen's elements, as a player's fingers would.
//
// The entry component "ConsentDriver" reads the file "consent-taps" in the persistent data
// directory: its first line is a word of the link to tap ("用户协议"), its second the last button
// ("agree", "refuse" or "close"). It instantiates the template "UserPrivate" of the launcher bundle,
// sets `define` to print a line, then taps the link, the document panel's back button and the last
// button, printing what the screen shows after each tap ("ConsentDriver: ..." lines). After agreeing
// it ends the run with status 0; refusing or closing is left to the screen, which quits. A step the
// screen does not answer within a second of frames ends the run with status 3.
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/game_object_template.hpp"
#include "engine/code/hotboot_module.h"
#include "engine/game_object.hpp"
#include "engine/platform/application.hpp"
#include "engine/platform/input.hpp"
#include "engine/ui/rect_layout.hpp"
#include "engine/ui/rect_transform.hpp"
#include "launcher/ui/launcher_bundle.hpp"
#include "launcher/ui/user_private_controller.hpp"

namespace {

constexpr int kFramesPerStep = 60;

const HotbootHost* host = nullptr;

void Say(const std::string& text) {
    std::printf("ConsentDriver: %s\n", text.c_str());
    std::fflush(stdout);
}

std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) line += c == '\n' ? std::string("\\n") : std::string(1, c);
    return line;
}

// A tap, then the state the screen must reach and what to print once it has.
struct Step {
    std::string name;
    std::function<std::optional<Engine::Vector2>()> where;
    std::function<bool()> reached;
    std::function<void()> report;
};

struct Driver {
    Engine::Handle<UserPrivateController> screen;
    std::vector<Step> steps;
    std::size_t next = 0;
    int idle = 2;     // frames to let pass before the first tap
    int waited = -1;  // frames since the current step's tap; -1 before the tap
};

std::unique_ptr<Driver> driver;

// Ends the run with status 3 and taps no more.
void Fail(const std::string& why) {
    Say("failed: " + why);
    driver.reset();
    host->quit(3);
}

// Where the run host taps a button: the middle of its laid-out rect.
std::optional<Engine::Vector2> ButtonCentre(const Engine::Handle<AnimatedButton>& button) {
    auto* transform = button ? button->GetComponent<Engine::RectTransform>() : nullptr;
    const auto place = transform ? Engine::RectLayout::ScreenRect(*transform) : std::nullopt;
    if (!place) return std::nullopt;
    return place->center();
}

// The middle of the first character of the link whose label holds `word`, on the screen: the
// character's box in the text's local rect, mapped onto the text's screen rect.
std::optional<Engine::Vector2> LinkCentre(const HyperlinkText* text, const std::string& word) {
    if (!text) return std::nullopt;
    const Engine::Rect screen = text->screenRect(), local = text->localRect();
    if (local.width <= 0 || local.height <= 0) return std::nullopt;
    for (const auto& link : text->links()) {
        if (link.label.find(word) == std::string::npos) continue;
        for (const auto& character : text->CharacterBoxes())
            if (character.offset == link.begin) {
                const Engine::Vector2 at = character.box.center();
                return Engine::Vector2{screen.x + (at.x - local.x) / local.width * screen.width,
                                       screen.y + (at.y - local.y) / local.height * screen.height};
            }
    }
    return std::nullopt;
}

bool DocumentShown(const UserPrivateController& c) {
    return c.privateContentCanvasRenderer->activeSelf() && !c.usercenterCanvasRenderer->activeSelf();
}

std::vector<std::string> ReadTaps() {
    std::ifstream file(Engine::Application::persistentDataPath() + "/consent-taps");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

void StartEntry(void*) {
    const auto taps = ReadTaps();
    if (taps.size() < 2) return Fail("consent-taps needs the link word and the last button");
    const std::string word = taps[0], last = taps[1];
    if (last != "agree" && last != "refuse" && last != "close")
        return Fail("the last button is agree, refuse or close, not " + last);
    std::string error;
    auto bundle = LauncherBundle::Open(&error);
    if (!bundle) return Fail(error);
    auto made = bundle->Template("UserPrivate");
    Engine::GameObject* object = made ? made->Instantiate() : nullptr;
    auto* screen = object ? object->GetComponent<UserPrivateController>() : nullptr;
    if (!screen || !screen->descHyperlinkText || !screen->privateContentCanvasRenderer ||
        !screen->usercenterCanvasRenderer || !screen->titleText || !screen->contentText)
        return Fail("the launcher bundle has no complete consent screen \"UserPrivate\"");
    screen->define = Engine::Action([] { Say("define ran"); });
    Say("consent screen shown");

    driver = std::make_unique<Driver>();
    driver->screen = screen;
    UserPrivateController* c = screen;
    driver->steps.push_back({"link " + word, [c, word] { return LinkCentre(c->descHyperlinkText.Get(), word); },
                             [c] { return DocumentShown(*c); },
                             [c] { Say("document " + c->titleText->text + " | " + OneLine(c->contentText->text)); }});
    driver->steps.push_back({"back", [c] { return ButtonCentre(c->confirmAnimatedButton); },
                             [c] { return !DocumentShown(*c) && c->usercenterCanvasRenderer->activeSelf(); },
                             [c] { Say("back to " + c->titleText->text); }});
    const Engine::Handle<AnimatedButton>* button = last == "agree"   ? &c->agreeAnimatedButton
                                                   : last == "close" ? &c->closeAnimatedButton
                                                                     : &c->refuseAnimatedButton;
    driver->steps.push_back({last, [button] { return ButtonCentre(*button); },
                             [object] { return !object->activeSelf(); },
                             [] {
                                 Say("screen hidden");
                                 host->quit(0);
                             }});
}

// The tap of a step, then the wait for its answer. The first tap waits until the screen, made in
// this frame, has started and hooked its buttons.
void UpdateEntry(void*, double) {
    if (!driver || driver->next >= driver->steps.size()) return;
    if (!driver->screen) return Fail("the consent screen was destroyed");
    if (driver->idle > 0) {
        --driver->idle;
        return;
    }
    Step& step = driver->steps[driver->next];
    if (driver->waited < 0) {
        const auto at = step.where();
        if (!at) return Fail("no place on the screen to tap for " + step.name);
        Engine::Input::InjectClick(*at);
        driver->waited = 0;
        return;
    }
    if (step.reached()) {
        step.report();
        ++driver->next;
        driver->waited = -1;
        return;
    }
    if (++driver->waited > kFramesPerStep) Fail("the tap on " + step.name + " changed nothing");
}

// The component's state is the module's; create only makes the host call destroy.
void* CreateEntry(void* user) { return user; }
void DestroyEntry(void*) { driver.reset(); }

}  // namespace

extern "C" int HotbootModuleInit(const HotbootHost* h) {
    if (!h || h->abiVersion < 1) return 1;
    host = h;
    static int state = 0;
    const HotbootComponentType entry = {CreateEntry, StartEntry, UpdateEntry, DestroyEntry, &state};
    return h->registerComponent("ConsentDriver", &entry) == 0 ? 0 : 2;
}
