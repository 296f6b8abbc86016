#include "launcher/dialog_question.hpp"

#include "framework/event/event_center.hpp"
#include "launcher/definitions/download_event_definition.hpp"

namespace {

template <class T>
const T* At(const std::vector<std::any>& args, std::size_t index) {
    return index < args.size() ? std::any_cast<T>(&args[index]) : nullptr;
}

template <class T>
T ValueAt(const std::vector<std::any>& args, std::size_t index) {
    const T* value = At<T>(args, index);
    return value ? *value : T();
}

}  // namespace

const std::array<std::uint32_t, 3> DialogQuestion::Events = {DownloadEventDefinition::ShowDownloadDiolag,
                                                             DownloadEventDefinition::OpenRetryDialog,
                                                             DownloadEventDefinition::OpenNetworkRetry};

std::vector<std::any> DialogQuestion::ToArgs() const { return {description, confirmLabel, confirm, close}; }

std::optional<DialogQuestion> DialogQuestion::FromArgs(const std::vector<std::any>& args) {
    if (args.size() != 4 || !At<std::string>(args, 0) || !At<std::string>(args, 1) || !At<Engine::Action>(args, 2) ||
        !At<Engine::Action>(args, 3))
        return std::nullopt;
    return Read(args);
}

DialogQuestion DialogQuestion::Read(const std::vector<std::any>& args) {
    return DialogQuestion{ValueAt<std::string>(args, 0), ValueAt<std::string>(args, 1),
                          ValueAt<Engine::Action>(args, 2), ValueAt<Engine::Action>(args, 3)};
}

int AskUser(const DialogQuestion& question) {
    return Framework::Event::EventCenter::Dispatch(DownloadEventDefinition::ShowDownloadDiolag, question.ToArgs());
}
