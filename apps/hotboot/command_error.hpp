#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace Hotboot {

// The one-line failure of a command: its text is what the command prints on standard error.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The entries of a folder in byte order of their names, whatever the locale.
std::vector<std::filesystem::directory_entry> SortedEntries(const std::filesystem::path& dir);

// The file name of `path` when it can go into a manifest and its listings: UTF-8 without control
// characters (which would split or garble a listing's lines).
std::string CheckedName(const std::filesystem::path& path);

}  // namespace Hotboot
