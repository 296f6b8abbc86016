#pragma once

namespace CLI {
class App;
}

namespace Hotboot {

// Exit status of a command line that cannot be used.
constexpr int kUsageError = 2;

// The conventions every subcommand follows: options show what they take (FILE, DIR, URL, N...),
// help ends with the exit statuses, and a usage error is one line "hotboot COMMAND: PROBLEM" on
// standard error with status 2, an unknown option named as typed. To be called once every
// subcommand has been added.
void ApplyConventions(CLI::App& app);

// Parses and runs the command line; answers the exit status.
int RunCommandLine(CLI::App& app, int argc, char** argv);

}  // namespace Hotboot
