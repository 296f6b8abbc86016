#pragma once

#include <optional>
#include <vector>

#include "engine/object_id.hpp"
#include "framework/core/resetable.hpp"

// Collects the resettable singletons created once it is initialised, so that the game code can
// reset them all at once.
class SingletonManager {
public:
    struct Entry {
        Framework::IResetable* resetable = nullptr;
        // Set when the singleton is an engine object, whose destruction the entry must notice.
        Engine::ObjectId object{};
    };

    // Creates the list and installs the collecting hook on the singleton base: every resettable
    // singleton created from now on is appended. Nothing is ever removed.
    static void Initialize();
    // Resets every entry in order; one that is absent or destroyed is skipped and kept.
    static void Reset();
    // Null before Initialize.
    static const std::optional<std::vector<Entry>>& resetables();
    // Drops the list and the hook (for hosts and tests that start over).
    static void ResetState();

private:
    static void OnNewEvent(Framework::IResetable& resetable);
};
