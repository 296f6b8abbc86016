#pragma once

#include <any>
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

    std::vector<std::any> ToArgs() const;
    // Nullopt when the arguments are not the four of a question.
    static std::optional<DialogQuestion> FromArgs(const std::vector<std::any>& args);
};

// Raises ShowDownloadDiolag with the question; answers the number of listeners that got it.
int AskUser(const DialogQuestion& question);
