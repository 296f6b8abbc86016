#include "apps/hotboot/dialog_press.hpp"

#include <ostream>

#include "apps/hotboot/run_command.hpp"
#include "engine/game_object.hpp"
#include "engine/platform/input.hpp"
#include "engine/player.hpp"
#include "engine/scene.hpp"
#include "engine/scene_manager.hpp"
#include "engine/trace.hpp"
#include "engine/ui/rect_layout.hpp"
#include "engine/ui/rect_transform.hpp"
#include "framework/core/exec.hpp"
#include "framework/event/event_center.hpp"
#include "launcher/download_language.hpp"
#include "launcher/launch_failure.hpp"
#include "launcher/ui/init_update_controller.hpp"

namespace Hotboot {
namespace {

using Framework::Event::EventCenter;

std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c != '\r')
            line += c;
    }
    return line;
}

std::string TextOf(const Engine::Handle<Engine::Text>& text) { return text ? text->text : std::string(); }

InitUpdateController* FindDialog() {
    for (Engine::Scene* scene : Engine::SceneManager::GetLoadedScenes())
        for (Engine::GameObject* root : scene->GetRootGameObjects())
            if (auto* dialog = root->GetComponentInChildren<InitUpdateController>(true)) return dialog;
    return nullptr;
}

// A question with its answer, as an instant on the run's trace.
void TraceAnswer(const std::string& description, const std::string& confirmLabel, bool confirm) {
    Engine::Trace::Instant("question", "question",
                           {{"text", description}, {"confirm", confirmLabel}, {"answer", confirm ? "confirm" : "close"}});
}

}  // namespace

std::string QuestionLine(const std::string& description, const std::string& confirmLabel) {
    return "question: " + OneLine(description) + " [" + OneLine(confirmLabel) + "]";
}

std::string DialogLine(const std::string& title, const std::string& description, const std::string& confirmLabel,
                       const std::string& cancelLabel) {
    return "dialog: " + OneLine(title) + " | " + OneLine(description) + " | " + OneLine(confirmLabel) + " | " +
           OneLine(cancelLabel);
}

DialogPress::DialogPress(Engine::Player& player, std::function<Answer()> nextAnswer, int retries, std::ostream& out,
                         std::ostream& err)
    : _player(player), _nextAnswer(std::move(nextAnswer)), _retries(retries), _out(out), _err(err),
      _onQuestion(_lifetime.token(), [this](const std::vector<std::any>& args) { OnQuestion(args); }),
      _clickReport(_lifetime.token(), [this] { OnClick(); }),
      _hook(player.AddFrameHook(Engine::Action(_lifetime.token(), [this] { OnFrame(); }))) {
    for (std::uint32_t id : DialogQuestion::Events) EventCenter::Observe(id, _onQuestion);
    _wakeAtDue = player.AddTimerSource(
        Engine::Player::TimerSource(_lifetime.token(), [this]() -> std::optional<Engine::Player::DueTime> {
            if (!_waiting) return std::nullopt;
            return Engine::Player::DueTime{_waiting->dueAt, false};
        }));
}

DialogPress::~DialogPress() {
    for (std::uint32_t id : DialogQuestion::Events) EventCenter::Ignore(id, _onQuestion);
}

void DialogPress::OnQuestion(const std::vector<std::any>& args) {
    _askedFrame = _player.frameCount();
    _asked = true;
    if (auto question = DialogQuestion::FromArgs(args))
        _pending.push_back(*question);
    else
        _err << "hotboot run: a question without its four arguments is ignored" << std::endl;
}

// Runs at the start of each frame, so a question asked in the frame before (or in this frame's
// network poll, whose completions run before it) is answered once the dialog has been shown.
void DialogPress::OnFrame() {
    if (_player.quitRequested()) return;
    if (_waiting) {
        if (_player.RealtimeNow() < _waiting->dueAt) return;
        const Waiting waiting = std::move(*_waiting);
        _waiting.reset();
        if (waiting.direct) {
            AnswerDirectly(*waiting.direct, true);
            AnswerDirectly();  // what came meanwhile
        } else if (auto* dialog = waiting.dialog.Get()) {
            Tap(*dialog, true);
        }
        return;
    }
    if (!_asked || _player.frameCount() <= _askedFrame) return;
    _asked = false;
    InitUpdateController* dialog = FindDialog();
    if (!dialog) {
        AnswerDirectly();
        return;
    }
    _pending.clear();
    if (dialog == _handledDialog.Get() && dialog->openings() == _handledOpenings) return;
    if (dialog->openings() == 0) return;  // not opened yet
    _handledDialog = dialog;
    _handledOpenings = dialog->openings();
    Press(*dialog);
}

bool DialogPress::Admit(const std::string& description, const std::string& confirmLabel, const Answer& answer) {
    if (!answer.confirm || answer.byPerson || confirmLabel != DownloadLanguage::Retry) return true;
    const auto& failure = LaunchFailure::Last();
    const auto decision = _retries.Failed(description + '\n' + (failure ? failure->subject : std::string()));
    const std::string cause = failure ? failure->text : "the question \"" + OneLine(description) + "\" came back";
    if (!decision.retry) {
        _gaveUp = cause + " (" + std::to_string(decision.tries) + (decision.tries == 1 ? " try)" : " tries)");
        _player.Quit(kRunFailed);
        return false;
    }
    _err << "hotboot run: retry " << decision.tries << " of " << _retries.limit() << " in " << decision.waitSeconds
         << " s: " << cause << std::endl;
    _waiting.emplace();
    _waiting->dueAt = _player.RealtimeNow() + decision.waitSeconds;
    return false;
}

void DialogPress::Press(InitUpdateController& dialog) {
    const std::string description = TextOf(dialog.descText), confirmLabel = TextOf(dialog.confirmLabelText);
    if (_makeRoom) _makeRoom();
    _out << DialogLine(TextOf(dialog.titleText), description, confirmLabel, TextOf(dialog.cancelLabelText)) << '\n'
         << QuestionLine(description, confirmLabel) << std::endl;
    const Answer answer = _nextAnswer();
    if (!Admit(description, confirmLabel, answer)) {
        if (_waiting) {
            _out << "answer: confirm" << std::endl;
            TraceAnswer(description, confirmLabel, true);
            _waiting->dialog = &dialog;
        }
        return;
    }
    _out << (answer.confirm ? "answer: confirm" : "answer: close") << std::endl;
    TraceAnswer(description, confirmLabel, answer.confirm);
    if (!answer.confirm) _closedQuestion = description;
    Tap(dialog, answer.confirm);
}

void DialogPress::Tap(InitUpdateController& dialog, bool confirm) {
    AnimatedButton* button = (confirm ? dialog.confirmAnimatedButton : dialog.closeAnimatedButton).Get();
    auto* transform = button ? button->GetComponent<Engine::RectTransform>() : nullptr;
    const auto place = transform ? Engine::RectLayout::ScreenRect(*transform) : std::nullopt;
    if (!place) {
        _err << "hotboot run: the dialog has no " << (confirm ? "confirm" : "close") << " button on the screen to tap"
             << std::endl;
        return;
    }
    _tapped = {button, confirm, place->center()};
    button->onClick.RemoveListener(_clickReport);
    button->onClick.AddListener(_clickReport);
    Engine::Input::InjectClick(place->center());
}

// Runs after the dialog's own listener has run the answer.
void DialogPress::OnClick() {
    AnimatedButton* button = _tapped.button.Get();
    if (!button) return;
    button->onClick.RemoveListener(_clickReport);
    _err << "hotboot run: the dialog's " << (_tapped.confirm ? "confirm" : "close") << " button was clicked at "
         << _tapped.at.x << "," << _tapped.at.y << std::endl;
    if (!_tapped.confirm && _player.quitRequested()) _answerQuit = true;
}

void DialogPress::AnswerDirectly() {
    while (!_pending.empty() && !_player.quitRequested() && !_waiting) {
        const DialogQuestion question = _pending.front();
        _pending.pop_front();
        if (_makeRoom) _makeRoom();
        _err << "hotboot run: warning: no update dialog is open; the question is answered directly" << std::endl;
        _out << QuestionLine(question.description, question.confirmLabel) << std::endl;
        const Answer answer = _nextAnswer();
        if (!Admit(question.description, question.confirmLabel, answer)) {
            if (_waiting) {
                _out << "answer: confirm" << std::endl;
                TraceAnswer(question.description, question.confirmLabel, true);
                _waiting->direct = question;
            }
            return;
        }
        _out << (answer.confirm ? "answer: confirm" : "answer: close") << std::endl;
        TraceAnswer(question.description, question.confirmLabel, answer.confirm);
        if (!answer.confirm) _closedQuestion = question.description;
        AnswerDirectly(question, answer.confirm);
    }
}

void DialogPress::AnswerDirectly(const DialogQuestion& question, bool confirm) {
    if (confirm) {
        Framework::Exec::Ex(question.confirm);
        return;
    }
    Framework::Exec::Ex(question.close);
    if (_player.quitRequested()) _answerQuit = true;
}

}  // namespace Hotboot
