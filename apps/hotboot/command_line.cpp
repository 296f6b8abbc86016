#include "apps/hotboot/command_line.hpp"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/hotboot/commands.hpp"
#include "apps/hotboot/printable.hpp"

namespace Hotboot {
namespace {

// What an option takes, by its name, for options that do not say it themselves.
const std::map<std::string, std::string>& Metavars() {
    static const std::map<std::string, std::string> metavars = {
        {"--build", "FILE"},      {"--run-log", "FILE"},     {"--log-file", "FILE"},  {"--list", "FILE"},
        {"--key", "FILE"},        {"--output", "FILE"},      {"--access-log", "FILE|-"}, {"--device", "NAME|FILE"},
        {"--package", "DIR"},     {"--data", "DIR"},         {"--dest", "DIR"},       {"--out", "DIR"},
        {"--previous", "DIR"},    {"--screenshots", "DIR"},  {"--bundles", "DIR"},    {"--base", "URL"},
        {"--bind", "ADDRESS"},    {"--answer", "LIST"},      {"--port", "N"},         {"--max-seconds", "N"},
        {"--retries", "N"},       {"--resv", "N"},           {"--zip", "N"},          {"--seconds", "N"},
        {"--offset", "BYTES"},    {"--max-size", "BYTES"},   {"--version-code", "N"}, {"--name", "NAME"},
        {"--version", "VERSION"}, {"--type", "TYPE"},        {"--optional", "LIST"},  {"--trace", "FILE"},
        // Positionals.
        {"ROOT", "DIR"},          {"DIR", "DIR"},            {"CONTENT", "DIR"},      {"FILE", "FILE"},
        {"SPEC", "FILE"},         {"LOCAL", "FILE"},         {"REMOTE", "FILE"},
    };
    return metavars;
}

const char* const kExitStatuses =
    "Exit status: 0 done; 1 failed (the last line on standard error says why); 2 a usage error\n";
const char* const kRunExitStatuses =
    "Exit status: 0 the entry scene was reached; 1 the run failed (its last line on standard error says why); "
    "2 a usage error, or a question was answered with close; 130 interrupted\n";

void Apply(CLI::App& command, bool top) {
    for (CLI::Option* option : command.get_options()) {
        const std::string name = option->get_lnames().empty() ? option->get_name() : "--" + option->get_lnames()[0];
        const auto metavar = Metavars().find(name);
        if (metavar == Metavars().end() || option->get_type_size() == 0) continue;
        // The top-level --version is a flag, not publish's --version VERSION.
        if (top) continue;
        option->type_name(metavar->second);
    }
    if (command.get_footer().empty())
        command.footer(command.get_name() == "run" ? kRunExitStatuses : kExitStatuses);
    for (CLI::App* sub : command.get_subcommands({})) Apply(*sub, false);
}

bool IsNumber(const std::string& text) {
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end && *end == '\0' && end != text.c_str();
}

// The (sub)command the arguments name, as "run" or "manifest build", and the first option it does
// not know; CLI11 would report a missing required option first, which hides a mistyped name.
struct Named {
    std::string command;
    std::optional<std::string> unknownOption;
    std::optional<std::string> unknownCommand;  // a word where a command was expected
};

Named NamedBy(CLI::App& app, int argc, char** argv) {
    Named named;
    CLI::App* current = &app;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded) continue;
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-' && !IsNumber(arg)) {
            const std::string name = arg.substr(0, arg.find('='));
            if (name == "-h" || name == "--help") continue;
            if (!current->get_option_no_throw(name) && !named.unknownOption) named.unknownOption = name;
            continue;
        }
        bool matched = false;
        for (CLI::App* sub : current->get_subcommands({})) {
            if (sub->get_name() != arg) continue;
            current = sub;
            named.command += (named.command.empty() ? "" : " ") + arg;
            matched = true;
            break;
        }
        if (!matched && current == &app && !named.unknownCommand) named.unknownCommand = arg;
    }
    return named;
}

int UsageError(const Named& named, const std::string& problem) {
    std::cerr << "hotboot" << (named.command.empty() ? "" : " " + named.command) << ": " << Printable(problem)
              << " (see hotboot" << (named.command.empty() ? "" : " " + named.command) << " --help)\n";
    return kUsageError;
}

}  // namespace

void ApplyConventions(CLI::App& app) { Apply(app, true); }

int RunCommandLine(CLI::App& app, int argc, char** argv) {
    const Named named = NamedBy(app, argc, argv);
    if (named.command.empty() && named.unknownCommand) return UsageError(named, "unknown command " + *named.unknownCommand);
    if (named.unknownOption) {
        // Help asked for alongside still shows the help.
        bool help = false;
        for (int i = 1; i < argc; ++i) help = help || std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h";
        if (!help) return UsageError(named, "unknown option " + *named.unknownOption);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::RequiredError& e) {
        if (named.command.empty())
            return UsageError(named, "a command is required");
        return UsageError(named, e.what());
    } catch (const CLI::ParseError& e) {
        return UsageError(named, e.what());
    }
    return ExitCode();
}

}  // namespace Hotboot
