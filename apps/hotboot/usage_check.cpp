/*
 * Turns a subcommand's leftover arguments and absent options into one usage error: CheckUsage
 * looks through the leftovers first and the required options last, and passes the first problem to
 * FailUsage, which prints it, sets the exit code and answers false.
 */
#include "apps/hotboot/usage_check.hpp"

#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "apps/hotboot/commands.hpp"
#include "apps/hotboot/printable.hpp"

namespace Hotboot {

namespace {
constexpr int kUsageError = 2;
}  // namespace

bool FailUsage(const CLI::App& command, const std::string& problem) {
    const std::string name = command.get_name();
    std::cerr << "hotboot " << name << ": " << Printable(problem) << " (see hotboot " << name << " --help)\n";
    SetExitCode(kUsageError);
    return false;
}

bool CheckUsage(const CLI::App& command, std::initializer_list<const CLI::Option*> required) {
    for (const std::string& argument : command.remaining()) {
        // A lone "-" has size 1, so it is reported below as an extra argument, not as an unknown
        // option.
        if (argument.starts_with("-") && argument.size() > 1)
            return FailUsage(command, "unknown option " + argument);
    }
    if (const auto extra = command.remaining(); !extra.empty())
        return FailUsage(command, "unexpected argument " + extra.front());
    for (const CLI::Option* option : required) {
        if (option->count() > 0) continue;
        // An option that is not positional needs a long name here, because front() reads the first
        // one.
        const std::string name = option->get_positional()
                                     ? option->get_name(true)
                                     : "--" + option->get_lnames().front() + " " + option->get_type_name();
        return FailUsage(command, name + " is required");
    }
    return true;
}

}  // namespace Hotboot
