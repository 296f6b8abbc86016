#pragma once

#include <initializer_list>
#include <string>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace Hotboot {

// The usage of a subcommand that was made with allow_extras() and without required() options, so
// that a mistyped option is what gets named: an unknown option or an extra argument first, then a
// missing one of `required`. On a usage error it prints the one line "hotboot COMMAND: PROBLEM
// (see hotboot COMMAND --help)", sets exit code 2 and answers false.
bool CheckUsage(const CLI::App& command, std::initializer_list<const CLI::Option*> required);
// The same line for a problem the command finds in an argument's value; answers false.
bool FailUsage(const CLI::App& command, const std::string& problem);

}  // namespace Hotboot
