#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace Hotboot {

struct DownloadOptions {
    std::vector<std::string> bases;
    std::string dest;
    std::string listFile;
    std::vector<std::string> files;  // "NAME:VERSION:MD5" ("-" or empty MD5: unverified)
    // Progress redraws in place on a terminal, plain lines otherwise.
    std::optional<bool> terminal;
};

struct DownloadEntry {
    std::string name;
    std::string version;
    std::optional<std::string> md5;
};

// Parses "NAME VERSION MD5" lines (blank lines and "#" comments skipped) or "NAME:VERSION:MD5"
// arguments; throws std::invalid_argument naming the bad line.
std::vector<DownloadEntry> ParseDownloadList(const std::string& text, const std::string& sourceName);
DownloadEntry ParseDownloadArgument(const std::string& argument);

// Downloads every file with an HttpDownloader in a headless player: 0 once all are stored, 1 with
// the error text on `err` when the downloader reports an error (or the input is unusable).
int RunDownload(const DownloadOptions& options, std::ostream& out, std::ostream& err);

}  // namespace Hotboot
