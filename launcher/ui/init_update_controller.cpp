/*
 * Shows launcher questions in one dialog and runs the action that belongs to the button pressed.
 * An event reaches SetDefineDialog, which fills the texts, stores both actions and shows the
 * dialog; a click then goes through Answer, which hides it and executes the stored action.
 * Initialize and CleanUp share Hook, so what is hooked at the start is unhooked at the end.
 */
#include "launcher/ui/init_update_controller.hpp"

#include <string>
#include <utility>

#include "framework/core/exec.hpp"
#include "framework/event/event_center.hpp"
#include "launcher/dialog_question.hpp"
#include "launcher/download_language.hpp"
#include "launcher/ui/screen_elements.hpp"

namespace {

using Framework::Event::EventCenter;
using ScreenElements::HookClick;
using ScreenElements::SetText;

}  // namespace

// Hooks the buttons and the question events, or unhooks them.
void InitUpdateController::Hook(bool add) {
    // The bound Click methods forward to the virtual OnClick methods, so a subclass can change
    // what a button does.
    HookClick(closeAnimatedButton, Engine::Action::Bind<&InitUpdateController::ClickClose>(this), add);
    HookClick(confirmAnimatedButton, Engine::Action::Bind<&InitUpdateController::ClickConfirm>(this), add);
    HookClick(cancelAnimatedButton, Engine::Action::Bind<&InitUpdateController::ClickCancel>(this), add);
    const auto observer = Framework::Event::CallbackWithParams::Bind<&InitUpdateController::SetDefineDialog>(this);
    for (std::uint32_t id : DialogQuestion::Events) {
        if (add)
            EventCenter::Observe(id, observer);
        else
            EventCenter::Ignore(id, observer);
    }
}

void InitUpdateController::Initialize() { Hook(true); }
void InitUpdateController::CleanUp() { Hook(false); }

void InitUpdateController::SetDefineDialog(const std::vector<std::any>& arg) {
    SetText(titleText, std::string(DownloadLanguage::Update));
    SetText(cancelLabelText, std::string(DownloadLanguage::Cancel));
    DialogQuestion question = DialogQuestion::Read(arg);
    SetText(descText, question.description);
    SetText(confirmLabelText, question.confirmLabel);
    // Overwrites the actions of a question still open, which then run no more.
    defineDialog = std::move(question.confirm);
    closeDialog = std::move(question.close);
    // Also counts a question that replaces an open one, a change that shown() alone does not
    // reveal.
    ++_openings;
    // Comes last, so that the dialog appears with its texts and actions complete.
    Show(true);
}

bool InitUpdateController::shown() const {
    const Engine::Canvas* canvas = popupCanvas.Get();
    const Engine::GraphicRaycaster* raycaster = popupRaycaster.Get();
    // Both parts must exist and be enabled; if one reference is missing, this stays false even
    // after Show(true), which skips the missing part.
    return canvas && canvas->enabled() && raycaster && raycaster->enabled();
}

void InitUpdateController::Show(bool shown) {
    if (Engine::Canvas* canvas = popupCanvas.Get()) canvas->SetEnabled(shown);
    if (Engine::GraphicRaycaster* raycaster = popupRaycaster.Get()) raycaster->SetEnabled(shown);
}

void InitUpdateController::Answer(const Engine::Action& action) {
    // Hidden first: the action may ask the next question at once.
    Show(false);
    Framework::Exec::Ex(action);
}

void InitUpdateController::OnClickConfirm() { Answer(defineDialog); }
void InitUpdateController::OnClickClose() { Answer(closeDialog); }
void InitUpdateController::OnClickCancel() { Answer(closeDialog); }
