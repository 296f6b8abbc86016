#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/delegate.hpp"

// A question to the user as it travels with ShowDownloadDiolag (10002) and the game code's retry
// events: description text, confirm-button label, confirm action, close action.
struct DialogQuestion {
    std::string description;
    std::string confirmLabel;
    Engine::Action confirm;
    Engine::Action close;

    // The events that carry a question: ShowDownloadDiolag, OpenRetryDialog, OpenNetworkRetry.
    static const std::array<std::uint32_t, 3> Events;

    std::vector<std::any> ToArgs() const;
    // Nullopt when the arguments are not the four of a question.
    static std::optional<DialogQuestion> FromArgs(const std::vector<std::any>& args);
    // What the dialog shows: each member read where its argument is present with its type, the
    // others left empty.
    static DialogQuestion Read(const std::vector<std::any>& args);
};

// Raises ShowDownloadDiolag with the question; answers the number of listeners that got it.
int AskUser(const DialogQuestion& question);
