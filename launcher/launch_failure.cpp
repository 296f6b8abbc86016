/*
 * Holds the latest launcher failure in one process-wide slot. Record overwrites it, Last exposes
 * it by reference, and Clear, also registered as the reset, empties it.
 */
#include "launcher/launch_failure.hpp"

#include <regex>

#include "engine/reset_registry.hpp"

namespace {

std::optional<LaunchFailure>& Slot() {
    static std::optional<LaunchFailure> last;
    return last;
}

const Engine::ResetRegistration kReset{"LaunchFailure", [] { LaunchFailure::Clear(); }};

// "HTTP/1.1 503 Service Unavailable" becomes "HTTP 503"; a reason that is no status line passes
// unchanged.
std::string ShortReason(const std::string& reason) {
    static const std::regex statusLine(R"(^HTTP/[0-9.]+ ([0-9]{3})\b.*)");
    std::smatch match;
    if (std::regex_match(reason, match, statusLine)) return "HTTP " + match[1].str();
    return reason;
}

}  // namespace

void LaunchFailure::Record(const std::string& verb, const std::string& subject, const std::string& where,
                           const std::string& reason) {
    std::string text = "cannot " + verb + " " + subject;
    // An empty place or reason drops its part together with the joining words.
    if (!where.empty()) text += " from " + where;
    if (!reason.empty()) text += ": " + ShortReason(reason);
    Slot() = LaunchFailure{subject, std::move(text)};
}

const std::optional<LaunchFailure>& LaunchFailure::Last() { return Slot(); }

void LaunchFailure::Clear() { Slot().reset(); }
