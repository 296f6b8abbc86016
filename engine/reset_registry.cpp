/*
 * Keeps one process-wide list of named reset callbacks behind a mutex and runs them on request.
 * The duplicate check and the append share one lock, so two threads cannot both add a name.
 * Entries stay registered after a run, so a later run repeats them.
 */
#include "engine/reset_registry.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "engine/debug_log.hpp"

namespace Engine {
namespace {
struct Entry {
    std::string name;
    std::function<void()> reset;
};
struct Registry {
    std::mutex mutex;
    std::vector<Entry> entries;
};
// A function static: facades register from their static initialisers, in any order.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}
}  // namespace

void ResetRegistry::Add(std::string name, std::function<void()> reset) {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto sameName = [&](const Entry& e) { return e.name == name; };
    if (std::any_of(registry.entries.begin(), registry.entries.end(), sameName))
        throw std::logic_error("a reset named \"" + name + "\" is registered already; each needs a name of its own");
    registry.entries.push_back({std::move(name), std::move(reset)});
}

void ResetRegistry::ResetAll() {
    std::vector<Entry> entries;
    {
        auto& registry = TheRegistry();
        // The lock ends with this block, before any callback runs: std::mutex is not recursive, so
        // a reset that calls Add would otherwise deadlock. Resets added during the run wait for
        // the next ResetAll.
        std::lock_guard lock(registry.mutex);
        entries = registry.entries;  // a reset may register more (a singleton made again)
    }
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        try {
            it->reset();
        } catch (...) {
            Debug::LogException(std::current_exception());
        }
    }
}

std::vector<std::string> ResetRegistry::names() {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::vector<std::string> out;
    for (const auto& entry : registry.entries) out.push_back(entry.name);
    return out;
}

}  // namespace Engine
