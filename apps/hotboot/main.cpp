/*
 * Prepares the process, registers the commands and parses the arguments, which runs the chosen
 * command's callback; each way out passes through FinishProcess, so lost output turns into a
 * failing status.
 */
#include <CLI/CLI.hpp>

#include <iostream>

#include "apps/hotboot/commands.hpp"
#include "apps/hotboot/process_rules.hpp"

int main(int argc, char** argv) {
    Hotboot::PrepareProcess();
    CLI::App app{"hotboot: the resident client of the game and its publishing tools"};
    app.set_version_flag("--version", std::string("hotboot ") + HOTBOOT_VERSION);
    app.require_subcommand(1);
    Hotboot::RegisterCommands(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version requests arrive here too, with exit code 0.
        return Hotboot::FinishProcess(app.exit(e));
    }
    return Hotboot::FinishProcess(Hotboot::ExitCode());
}
