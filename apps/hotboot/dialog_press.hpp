#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <string>

#include "engine/connection.hpp"
#include "engine/delegate.hpp"
#include "engine/object.hpp"
#include "engine/platform/math_types.hpp"
#include "framework/event/event_info.hpp"
#include "launcher/dialog_question.hpp"

namespace Engine {
class Player;
}
class AnimatedButton;
class InitUpdateController;

namespace Hotboot {

// Answers the questions of a run as a player does: on the frame after the update dialog opened it
// prints the dialog's title, text and labels, read from its text elements ("dialog: ..." and
// "question: ..." lines), takes the answer and taps the dialog's confirm or close button through
// the engine's input at the button's place on the screen; the button's click runs the answer
// ("hotboot run: ... button was clicked" on `err`). A question while no dialog is in the loaded
// scenes is printed from its arguments and answered directly, with a warning.
class DialogPress {
public:
    DialogPress(Engine::Player& player, std::function<bool()> nextIsConfirm, std::ostream& out, std::ostream& err);
    ~DialogPress();
    DialogPress(const DialogPress&) = delete;
    DialogPress& operator=(const DialogPress&) = delete;

    // True once a close answer quit the application.
    bool answerQuit() const { return _answerQuit; }

private:
    void OnQuestion(const std::vector<std::any>& args);
    void OnFrame();
    void Press(InitUpdateController& dialog);
    void OnClick();
    void AnswerDirectly();

    // The button tapped last, whose click is reported.
    struct Tapped {
        Engine::Handle<AnimatedButton> button;
        bool confirm = false;
        Engine::Vector2 at;
    };

    Engine::Player& _player;
    std::function<bool()> _nextIsConfirm;
    std::ostream& _out;
    std::ostream& _err;
    Framework::Event::CallbackWithParams _onQuestion;
    Engine::Action _clickReport;
    Engine::Connection _hook;
    Tapped _tapped;
    std::deque<DialogQuestion> _pending;
    long long _askedFrame = -1;
    bool _asked = false;  // a question came since the last frame that answered
    Engine::Handle<InitUpdateController> _handledDialog;
    std::uint64_t _handledOpenings = 0;
    bool _answerQuit = false;
};

}  // namespace Hotboot
