#include <CLI/CLI.hpp>

#include <iostream>

#include "apps/hotboot/commands.hpp"

int main(int argc, char** argv) {
    CLI::App app{"hotboot: the resident client of the game and its publishing tools"};
    app.set_version_flag("--version", std::string("hotboot ") + HOTBOOT_VERSION);
    app.require_subcommand(1);
    Hotboot::RegisterCommands(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    return Hotboot::ExitCode();
}
