/*
 * Passes developer-log messages to the platform log and then to an optional handler, and builds
 * hierarchy paths. The enable check sits in the header's templates, so Write itself does not test
 * it.
 */
#include "framework/log/d.hpp"

#include <vector>

#include "engine/game_object.hpp"
#include "engine/reset_registry.hpp"

namespace Framework::Log {

void D::Write(LogType type, const std::optional<std::string>& text) {
    // The platform log shows null as the word Null, while the handler below still gets nullopt and
    // can tell it from real text.
    const std::string_view shown = text ? std::string_view(*text) : std::string_view("Null");
    switch (type) {
        case LogType::Warning: Engine::Debug::LogWarning(shown); break;
        case LogType::Error: Engine::Debug::LogError(shown); break;
        default: Engine::Debug::Log(shown); break;
    }
    // Called on a copy: a handler that replaces itself keeps running on a live closure.
    if (const LogHandler handler = logHandler; handler && !handler.IsDead()) handler.InvokeUnchecked(type, text);
}

std::optional<std::string> D::FullPath(const Engine::GameObject* t) {
    if (!t) return std::nullopt;
    std::vector<const Engine::GameObject*> chain;
    // Collected from the object up to its root, then joined in reverse: Button under Panel under
    // Canvas gives Canvas/Panel/Button.
    for (const Engine::GameObject* g = t; g; g = g->parent()) chain.push_back(g);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin()) path += '/';
        path += (*it)->name;
    }
    return path;
}

std::optional<std::string> D::FullPath(const Engine::Component* t) {
    return t ? FullPath(t->gameObject()) : std::nullopt;
}

namespace {
const Engine::ResetRegistration kReset{"D", [] {
    D::enable = false;
    D::logHandler = {};
}};
}  // namespace

}  // namespace Framework::Log
