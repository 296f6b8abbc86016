#pragma once

#include <iosfwd>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Hotboot {

struct DownloadOptions {
    std::vector<std::string> bases;
    std::string dest;
    std::string listFile;
    std::vector<std::string> files;  // "NAME:VERSION:MD5[:SIZE]" ("-" or empty MD5: unverified)
    // The longest body accepted for a file given without a SIZE.
    std::uint64_t maxSize = 4ull << 30;
    // Progress redraws in place on a terminal, plain lines otherwise.
    std::optional<bool> terminal;
};

struct DownloadEntry {
    std::string name;
    std::string version;  // a non-negative decimal number
    std::optional<std::string> md5;
    std::optional<std::uint64_t> size;  // a longer body is refused
};

// Parses "NAME VERSION MD5 [SIZE]" lines (blank lines and "#" comments skipped) or
// "NAME:VERSION:MD5[:SIZE]" arguments; throws std::invalid_argument naming the bad line.
std::vector<DownloadEntry> ParseDownloadList(const std::string& text, const std::string& sourceName);
DownloadEntry ParseDownloadArgument(const std::string& argument);

// Downloads every file with an HttpDownloader in a headless player: 0 once all are stored, 1 with
// the error text on `err` when the downloader reports an error (or the input is unusable).
int RunDownload(const DownloadOptions& options, std::ostream& out, std::ostream& err);

}  // namespace Hotboot
