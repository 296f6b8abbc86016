#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Engine {

// The one list of how to put process-wide state back to its start: every static facade registers
// its reset here (ResetRegistration, at namespace scope of the facade's own file), and every
// singleton when it is created. Resets run with no player alive (between tests, or before a host
// starts over); they drop what the facade holds without calling anyone back.
class ResetRegistry {
public:
    // Registers `reset` under `name`, which no other registration may use: a second registration
    // of a name throws std::logic_error (at static initialisation that ends the process at once,
    // before a reset could go missing).
    static void Add(std::string name, std::function<void()> reset);
    // Runs every reset, the latest registered first. A reset that throws is logged; the rest run.
    static void ResetAll();
    static std::vector<std::string> names();
};

// Registers a facade's reset during static initialisation:
//   const Engine::ResetRegistration kReset{"EventCenter", [] { EventCenter::Reset(); }};
struct ResetRegistration {
    ResetRegistration(std::string name, std::function<void()> reset) {
        ResetRegistry::Add(std::move(name), std::move(reset));
    }
};

}  // namespace Engine
