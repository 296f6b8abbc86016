/*
 * Builds the command line and runs it; PrepareProcess comes first, ApplyConventions needs the
 * commands already registered, and FinishProcess turns the run's result into the exit status.
 */
#include <CLI/CLI.hpp>

#include "apps/hotboot/command_line.hpp"
#include "apps/hotboot/commands.hpp"
#include "apps/hotboot/process_rules.hpp"

int main(int argc, char** argv) {
    Hotboot::PrepareProcess();
    CLI::App app{"hotboot: the resident client of the game and its publishing tools"};
    app.set_version_flag("-V,--version", std::string("hotboot ") + HOTBOOT_VERSION);
    app.require_subcommand(1);
    Hotboot::RegisterCommands(app);
    Hotboot::ApplyConventions(app);
    return Hotboot::FinishProcess(Hotboot::RunCommandLine(app, argc, argv));
}
