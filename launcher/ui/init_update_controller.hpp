#pragma once

#include <any>
#include <cstdint>
#include <vector>

#include "engine/delegate.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic_raycaster.hpp"
#include "launcher/ui/init_update_base.hpp"

// The update dialog: every question of the launcher (ShowDownloadDiolag) and the game code's retry
// questions (OpenRetryDialog, OpenNetworkRetry) open it with their text, confirm label and actions;
// confirm runs the confirm action, close and cancel the close action, and each hides the dialog
// (its canvas and its input receiver). A second question while one is open replaces the first.
class InitUpdateController : public InitUpdateBase {
public:
    Engine::Handle<Engine::Canvas> popupCanvas;
    Engine::Handle<Engine::GraphicRaycaster> popupRaycaster;
    Engine::Action defineDialog;
    Engine::Action closeDialog;

    // The observer of 10002, 10004 and 10005: description, confirm label, confirm action, close
    // action; elements of another type count as absent.
    void SetDefineDialog(const std::vector<std::any>& arg);
    // Whether the dialog is shown: its canvas and its raycaster enabled.
    bool shown() const;
    // How many questions have opened it, for hosts that follow it.
    std::uint64_t openings() const { return _openings; }

protected:
    void Initialize() override;
    void CleanUp() override;
    void OnClickClose() override;
    void OnClickConfirm() override;
    void OnClickCancel() override;

private:
    void ClickClose() { OnClickClose(); }
    void ClickConfirm() { OnClickConfirm(); }
    void ClickCancel() { OnClickCancel(); }
    void Hook(bool add);
    void Show(bool shown);
    void Answer(const Engine::Action& action);
    std::uint64_t _openings = 0;
};
