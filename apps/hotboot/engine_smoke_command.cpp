#include <CLI/CLI.hpp>

#include <iostream>

#include "apps/hotboot/commands.hpp"

namespace Hotboot {

void AddEngineSmokeCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand("engine-smoke", "run a built-in scene for a few seconds and print what happened");
    cmd->callback([] {
        std::cout << "engine-smoke: not built yet\n";
        SetExitCode(0);
    });
}

}  // namespace Hotboot
