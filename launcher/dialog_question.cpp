/*
 * Packs a question into the untyped argument list of an event and unpacks it again. ToArgs and
 * FromArgs must agree on order and types.
 */
#include "launcher/dialog_question.hpp"

#include "framework/event/event_center.hpp"
#include "launcher/download_event_definition.hpp"

std::vector<std::any> DialogQuestion::ToArgs() const { return {description, confirmLabel, confirm, close}; }

std::optional<DialogQuestion> DialogQuestion::FromArgs(const std::vector<std::any>& args) {
    if (args.size() != 4) return std::nullopt;
    // The pointer form of any_cast gives null on a mismatch instead of throwing. The type must
    // match exactly, so a string literal held as const char* is refused.
    const auto* description = std::any_cast<std::string>(&args[0]);
    const auto* label = std::any_cast<std::string>(&args[1]);
    const auto* confirm = std::any_cast<Engine::Action>(&args[2]);
    const auto* close = std::any_cast<Engine::Action>(&args[3]);
    if (!description || !label || !confirm || !close) return std::nullopt;
    return DialogQuestion{*description, *label, *confirm, *close};
}

int AskUser(const DialogQuestion& question) {
    return Framework::Event::EventCenter::Dispatch(DownloadEventDefinition::ShowDownloadDiolag, question.ToArgs());
}
