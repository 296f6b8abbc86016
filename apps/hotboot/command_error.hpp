#pragma once

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "apps/hotboot/commands.hpp"
#include "apps/hotboot/printable.hpp"

namespace Hotboot {

// The one-line failure of a command: its text is what the command prints on standard error.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs one subcommand's body: exit code 0 when it returns; an `Error` it raises becomes the one line
// "hotboot COMMAND WHAT: REASON" (or "hotboot COMMAND: REASON" without WHAT) on standard error and
// exit code 1.
template <class Error = CommandError, class Body>
void RunSubcommand(std::string_view command, std::string_view what, Body&& body) {
    try {
        body();
        SetExitCode(0);
    } catch (const Error& e) {
        std::cerr << "hotboot " << command << (what.empty() ? "" : " ") << what << ": " << Printable(e.what())
                  << "\n";
        SetExitCode(1);
    }
}

// The entries of a folder in byte order of their names, whatever the locale.
std::vector<std::filesystem::directory_entry> SortedEntries(const std::filesystem::path& dir);

// The file name of `path` when it can go into a manifest and its listings: UTF-8 without control
// characters (which would split or garble a listing's lines).
std::string CheckedName(const std::filesystem::path& path);

}  // namespace Hotboot
