#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "engine/connection.hpp"
#include "engine/delegate.hpp"
#include "engine/lifetime.hpp"
#include "engine/object.hpp"
#include "engine/platform/math_types.hpp"
#include "framework/event/event_info.hpp"
#include "apps/hotboot/retry_budget.hpp"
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
//
// A retry question confirmed by the command line's answers rather than by a person waits 1, 2,
// 4, ... seconds on the engine's clock before the tap ("hotboot run: retry K of N in W s: ...");
// once the same question about the same failure has been retried `retries` times, the next one
// stops the run with status 1 instead (gaveUp()).
class DialogPress {
public:
    struct Answer {
        bool confirm = false;
        bool byPerson = false;  // typed on a terminal: never limited
    };

    DialogPress(Engine::Player& player, std::function<Answer()> nextAnswer, int retries, std::ostream& out,
                std::ostream& err);
    ~DialogPress();
    DialogPress(const DialogPress&) = delete;
    DialogPress& operator=(const DialogPress&) = delete;

    // Called before a question's lines are printed, so that a line redrawn in place (the
    // progress on a terminal) ends first.
    void SetMakeRoom(std::function<void()> makeRoom) { _makeRoom = std::move(makeRoom); }

    // True once a close answer quit the application.
    bool answerQuit() const { return _answerQuit; }
    // The text of the question answered with close last.
    const std::string& closedQuestion() const { return _closedQuestion; }
    // Why the run stopped retrying: "cannot download base/x.bin from URL: HTTP 404 (4 tries)".
    const std::optional<std::string>& gaveUp() const { return _gaveUp; }

private:
    void OnQuestion(const std::vector<std::any>& args);
    void OnFrame();
    void Press(InitUpdateController& dialog);
    void Tap(InitUpdateController& dialog, bool confirm);
    void OnClick();
    void AnswerDirectly();
    void AnswerDirectly(const DialogQuestion& question, bool confirm);
    // Whether the answer goes ahead now; false when it waits (`_waiting`) or the run gave up.
    bool Admit(const std::string& description, const std::string& confirmLabel, const Answer& answer);

    // A confirm answer held back until its retry's wait is over.
    struct Waiting {
        double dueAt = 0;  // on the player's real-time clock
        Engine::Handle<InitUpdateController> dialog;
        std::optional<DialogQuestion> direct;  // answered without a dialog
    };

    // The button tapped last, whose click is reported.
    struct Tapped {
        Engine::Handle<AnimatedButton> button;
        bool confirm = false;
        Engine::Vector2 at;
    };

    Engine::Player& _player;
    std::function<Answer()> _nextAnswer;
    std::function<void()> _makeRoom;
    RetryBudget _retries;
    std::ostream& _out;
    std::ostream& _err;
    Engine::Lifetime _lifetime;  // before the callbacks bound to it
    Framework::Event::CallbackWithParams _onQuestion;
    Engine::Action _clickReport;
    Engine::Connection _hook;
    Engine::Connection _wakeAtDue;
    std::optional<Waiting> _waiting;
    std::optional<std::string> _gaveUp;
    Tapped _tapped;
    std::deque<DialogQuestion> _pending;
    long long _askedFrame = -1;
    bool _asked = false;  // a question came since the last frame that answered
    Engine::Handle<InitUpdateController> _handledDialog;
    std::uint64_t _handledOpenings = 0;
    bool _answerQuit = false;
    std::string _closedQuestion;
};

}  // namespace Hotboot
